/*
 * Checks the reader that turns an Info.plist, in XML or binary form, into a map of its top-level
 * keys, and the bundle class that sits on top of it. Small builders at the top assemble documents
 * byte by byte, so that a test can damage a single field and leave the rest valid. Good documents
 * must give the exact map and malformed ones nullopt, with no partial result. PlistBundle turns
 * the second outcome into an empty set of values and one line on standard error. Very deep nesting
 * runs through several tests, since input depth must not become call depth.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "posix/plist_reader.h"
#include "posix/posix_services.h"

namespace qb::posix {
namespace {

using qb::testing::TempDir;
using Entries = std::map<std::string, PlistValue>;

// A file that cannot be opened reads as an empty string, so callers check for that before they
// parse.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(QB_FIXTURES_DIR) + "/plist/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps the bytes as given, and the temporary stream is closed at the end of the
// statement, so the file is complete for the next reader.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes the low width bytes of value, highest first, as the binary format stores its numbers.
// bigEndian(300, 2) gives 0x01 0x2C. Higher bytes that do not fit are dropped, and a width of 0
// gives an empty string.
std::string bigEndian(std::uint64_t value, unsigned width) {
    std::string out;
    for (unsigned i = width; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A binary property list of the given objects (marker and payload each), with
// every trailer field overridable.
struct Binary {
    // An object's position in this list is the number other objects use to refer to it.
    std::vector<std::string> objects;
    // Index of the root object; a value equal to the number of objects is the first invalid one.
    std::uint64_t top = 0;
    // This goes into the trailer alone. The references inside the objects are written by the
    // caller and must have the same width, or the document is malformed.
    unsigned referenceSize = 1;
    // Width of each entry in the offset table, also recorded in the trailer.
    unsigned offsetSize = 4;
    // When empty, the true number of objects is written; a test sets it to make the trailer lie
    // about the count.
    std::optional<std::uint64_t> count = std::nullopt;
    // When empty, the true position of the table is written; the table itself does not move when
    // this is set.
    std::optional<std::uint64_t> tableOffset = std::nullopt;

    // Lays out the header, the objects, the offset table and a trailer of 32 bytes: 6 zero bytes,
    // 2 width bytes and 3 numbers of 8 bytes each.
    std::string bytes() const {
        std::string body = "bplist00";
        std::string table;
        for (const std::string& object : objects) {
            // The offset has to be taken before the object is appended. The first one is 8, the
            // length of the header.
            table += bigEndian(body.size(), offsetSize);
            body += object;
        }
        // The table starts where the objects end, so its position must be noted before it is
        // appended.
        const std::uint64_t tableAt = body.size();
        body += table;
        body += std::string(6, '\0') + static_cast<char>(offsetSize) + static_cast<char>(referenceSize);
        body += bigEndian(count.value_or(objects.size()), 8) + bigEndian(top, 8) +
                bigEndian(tableOffset.value_or(tableAt), 8);
        return body;
    }
};

// The marker's low four bits hold the length, so "A" becomes 0x51 0x41. This works for texts of up
// to 14 characters, because 15 in those bits announces a separate length object.
std::string ascii(const std::string& text) { return static_cast<char>(0x50 | text.size()) + text; }

// The body goes in unescaped, which lets the tests pass entities, broken tags and control
// characters straight through.
std::string xmlPlist(const std::string& dictionaryBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + dictionaryBody +
           "</dict>\n</plist>\n";
}

// Reserving the full size first avoids repeated growth for texts of several megabytes.
std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// A dictionary {"A": array in array in ... (depth levels)}, as deep as no recursive reader survives.
std::string deepBinary(std::size_t depth) {
    // Object 0 is a placeholder filled in below, and object 1 is the key. References take 4 bytes
    // because the object numbers go past 65535 at the depth used here.
    Binary plist{.objects = {"", ascii("A")}, .referenceSize = 4};
    // 0xD1 is a dictionary with one entry, whose key is object 1 and whose value is object 2, the
    // outermost array.
    plist.objects[0] = std::string("\xD1") + bigEndian(1, 4) + bigEndian(2, 4);
    // Object 2 + i is an array with one element, object 3 + i. With depth 2, object 2 holds 3,
    // object 3 holds 4, and object 4 is the boolean added after the loop.
    for (std::size_t i = 0; i < depth; ++i) plist.objects.push_back("\xA1" + bigEndian(3 + i, 4));
    // The innermost array refers to this object, number depth + 2; without it the last reference
    // would be out of range.
    plist.objects.push_back("\x09");
    return plist.bytes();
}

// A reader that used one stack frame per level would run out of stack long before this depth.
const std::size_t kDeep = 300000;

// Both fixtures must produce the same map, so callers need not know which form a bundle uses.
// Data, arrays and dictionaries come back as PlistOther, which records that the key exists but not
// what it holds.
TEST(PlistReader, ReadsEveryTypeAlikeFromXMLAndBinary) {
    const Entries expected = {
        {"Korean", std::string("퀼베이")},
        {"Emoji", std::string("😀")},
        {"Long", std::string(40, 'x')},
        {"Small", std::int64_t{5}},
        {"Mid", std::int64_t{300}},
        {"Wide", std::int64_t{70000}},
        {"Large", std::int64_t{1} << 40},
        {"Negative", std::int64_t{-1}},
        {"Huge", std::numeric_limits<std::int64_t>::min() + 5},  // 2^63 + 5 in 64 bits
        {"Ratio", 2.5},
        {"Yes", true},
        {"No", false},
        {"Blob", PlistOther{}},
        {"List", PlistOther{}},
        {"Nested", PlistOther{}},
    };
    for (const char* name : {"types.xml", "types.bplist"}) {
        const std::string document = readFixture(name);
        // A missing fixture would otherwise show up as a parse failure, which points to the wrong
        // cause.
        ASSERT_FALSE(document.empty()) << name;
        EXPECT_EQ(parseInfoDictionary(document), expected) << name;
    }
}

// When a key occurs twice the last value wins, and an empty key is a valid key. A dictionary
// without entries gives an empty map, which is a success and differs from nullopt.
TEST(PlistReader, ReadsTheLessCommonFormsOfValidDocuments) {
    // In the binary row with F, U and I, 0xD3 starts a dictionary of three entries: keys 1 to 3,
    // then values 4 to 6. The bytes 40 20 00 00 are 2.5 as a 4-byte real, D8 3D DE 00 is the
    // surrogate pair of the emoji, and the 16-byte integer has a zero upper half and 7 below.
    const std::pair<std::string, Entries> cases[] = {
        {xmlPlist("<key>A</key><string>a&amp;&lt;&gt;&quot;&apos;&#xD55C;&#54620;<![CDATA[<b>&x]]><!-- c --></string>"),
         {{"A", std::string("a&<>\"'한한<b>&x")}}},
        {xmlPlist("<key>A</key><string/><key>B</key><true></true><key>C</key><array/><key/><dict/>"),
         {{"A", std::string()}, {"B", true}, {"C", PlistOther{}}, {"", PlistOther{}}}},
        {xmlPlist("<key>H</key><integer> 0x1F </integer><key>N</key><integer>-9223372036854775808</integer>"
                  "<key>R</key><real>-1e3</real><key>D</key><date>2024-01-02T03:04:05Z</date>"),
         {{"H", std::int64_t{31}},
          {"N", std::numeric_limits<std::int64_t>::min()},
          {"R", -1000.0},
          {"D", PlistOther{}}}},
        {xmlPlist("<key>A</key><string>first</string><key>A</key><string>last</string>"), {{"A", std::string("last")}}},
        {"\xEF\xBB\xBF<plist><dict/></plist>", {}},
        {xmlPlist("<key>A</key>" + repeated("<array>", kDeep) + repeated("</array>", kDeep)), {{"A", PlistOther{}}}},
        // A 4-byte real, UTF-16 with a surrogate pair, a 16-byte integer.
        {Binary{.objects = {"\xD3\x01\x02\x03\x04\x05\x06", ascii("F"), ascii("U"), ascii("I"),
                            std::string("\x22\x40\x20\x00\x00", 5), std::string("\x62\xD8\x3D\xDE\x00", 5),
                            "\x14" + bigEndian(0, 8) + bigEndian(7, 8)}}
             .bytes(),
         {{"F", 2.5}, {"U", std::string("😀")}, {"I", std::int64_t{7}}}},
        {deepBinary(kDeep), {{"A", PlistOther{}}}},
        // Two-byte characters at both ends of their range, by reference and in UTF-16.
        {xmlPlist("<key>T</key><string>&#xE9;&#128;&#x7FF;</string>"), {{"T", std::string("\u00E9\u0080\u07FF")}}},
        {Binary{.objects = {"\xD1\x01\x02", ascii("T"), std::string("\x63\x00\xE9\x00\x80\x07\xFF", 7)}}.bytes(),
         {{"T", std::string("\u00E9\u0080\u07FF")}}},
    };
    for (const auto& [document, expected] : cases) {
        // The message shows the first 120 bytes alone, because the deep XML document is about 4.5
        // MB long.
        EXPECT_EQ(parseInfoDictionary(document), expected) << document.substr(0, 120);
    }
}

// One fault anywhere rejects the whole document, even inside an array whose content would be
// reduced to PlistOther anyway.
TEST(PlistReader, MalformedDocumentsGiveNothing) {
    // A dictionary with key object 1 and value object 2. Rows that use it supply those two objects
    // and make one of them bad, so the dictionary itself is not the cause of the rejection.
    const std::string dictionaryWithString = std::string("\xD1\x01\x02", 3);
    // Number limits are tested one step outside the range: 18446744073709551616 is 2^64, and
    // -9223372036854775809 is one below the smallest 64-bit value. In "string past the table", 5F
    // 10 7F claims 127 characters that are not there. In "cycle further down", object 2 holds 3, 3
    // holds 4, and 4 refers back to 2.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a plist", "hello"},
        {"array root", "<plist><array><string>x</string></array></plist>"},
        {"no plist element", "<dict><key>A</key><string>x</string></dict>"},
        {"key without value", xmlPlist("<key>A</key>")},
        {"value without key", xmlPlist("<string>x</string>")},
        {"nested key without value", xmlPlist("<key>A</key><array><dict><key>k</key></dict></array>")},
        {"key in an array", xmlPlist("<key>A</key><array><key>k</key></array>")},
        {"unknown element", xmlPlist("<key>A</key><strin>x</strin>")},
        {"mismatched end", xmlPlist("<key>A</key><string>x</array>")},
        {"element inside a string", xmlPlist("<key>A</key><string><b/></string>")},
        {"unterminated string", "<plist><dict><key>A</key><string>x"},
        {"unterminated comment", "<plist><dict><key>A</key><!--"},
        {"unterminated CDATA", "<plist><dict><key>A</key><string><![CDATA[x"},
        {"unterminated attribute", "<plist version=\"1.0><dict/></plist>"},
        {"unterminated nesting", "<plist><dict><key>A</key>" + repeated("<array>", kDeep)},
        {"unknown entity", xmlPlist("<key>A</key><string>&bogus;</string>")},
        {"bare ampersand", xmlPlist("<key>A</key><string>a & b</string>")},
        {"NUL reference", xmlPlist("<key>A</key><string>&#0;</string>")},
        {"surrogate reference", xmlPlist("<key>A</key><string>&#xD800;</string>")},
        {"reference out of range", xmlPlist("<key>A</key><string>&#99999999999;</string>")},
        {"control character", xmlPlist("<key>A</key><string>a\x01</string>")},
        {"integer with letters", xmlPlist("<key>A</key><integer>12x</integer>")},
        {"integer too large", xmlPlist("<key>A</key><integer>18446744073709551616</integer>")},
        {"integer too small", xmlPlist("<key>A</key><integer>-9223372036854775809</integer>")},
        {"empty integer", xmlPlist("<key>A</key><integer/>")},
        {"real with two points", xmlPlist("<key>A</key><real>1.2.3</real>")},
        {"text in a boolean", xmlPlist("<key>A</key><true>no</true>")},
        {"bad data", xmlPlist("<key>A</key><data>!!</data>")},
        {"two roots", "<plist><dict/><dict/></plist>"},
        {"text after the end", "<plist><dict/></plist>x"},
        {"internal subset", "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict/></plist>"},
        {"binary header only", "bplist00"},
        {"binary other version", Binary{.objects = {"\xD0"}}.bytes().replace(6, 2, "01")},
        {"binary offset width 3", Binary{.objects = {"\xD0"}, .offsetSize = 3}.bytes()},
        {"binary reference width 0", Binary{.objects = {"\xD0"}, .referenceSize = 0}.bytes()},
        {"binary no objects", Binary{.objects = {"\xD0"}, .count = 0}.bytes()},
        {"binary top past the objects", Binary{.objects = {"\xD0"}, .top = 1}.bytes()},
        {"binary huge count", Binary{.objects = {"\xD0"}, .count = std::uint64_t{1} << 62}.bytes()},
        {"binary table past the end", Binary{.objects = {"\xD0"}, .tableOffset = std::uint64_t{1} << 63}.bytes()},
        {"binary table in the header", Binary{.objects = {"\xD0"}, .tableOffset = 2}.bytes()},
        {"binary root not a dictionary", Binary{.objects = {"\xA0"}}.bytes()},
        {"binary reference out of range", Binary{.objects = {"\xD1\x01\x07", ascii("A")}}.bytes()},
        {"binary string past the table", Binary{.objects = {dictionaryWithString, "\x5F\x10\x7F", ascii("A")}}.bytes()},
        {"binary length not an integer", Binary{.objects = {dictionaryWithString, "\x5F\x55", ascii("A")}}.bytes()},
        {"binary key not a string", Binary{.objects = {dictionaryWithString, "\x10\x05", ascii("A")}}.bytes()},
        {"binary unknown marker", Binary{.objects = {dictionaryWithString, ascii("A"), "\x70"}}.bytes()},
        {"binary real of 2 bytes",
         Binary{.objects = {dictionaryWithString, ascii("A"), std::string("\x21\x00\x00", 3)}}.bytes()},
        {"binary integer of 32 bytes", Binary{.objects = {dictionaryWithString, ascii("A"), "\x15"}}.bytes()},
        {"binary lone surrogate",
         Binary{.objects = {dictionaryWithString, std::string("\x61\xD8\x00", 3), ascii("A")}}.bytes()},
        {"binary dictionary holding itself", Binary{.objects = {std::string("\xD1\x01\x00", 3), ascii("A")}}.bytes()},
        {"binary array holding itself", Binary{.objects = {"\xD1\x01\x02", ascii("A"), "\xA1\x02"}}.bytes()},
        {"binary cycle further down",
         Binary{.objects = {"\xD1\x01\x02", ascii("A"), "\xA1\x03", "\xA1\x04", "\xA2\x05\x02", "\x09"}}.bytes()},
    };
    for (const auto& [name, document] : cases) {
        EXPECT_EQ(parseInfoDictionary(document), std::nullopt) << name;
    }
}

// A missing file is a normal state and stays silent, while an empty or damaged one is reported.
// The deep document is valid and merely lacks the version key, so it causes no line either.
TEST(PlistBundle, DamagedInfoPlistGivesDefaultsAndOneLineOnStandardError) {
    struct Case {
        const char* name;
        // Empty means that no file is written, which is not the same as a file with no content.
        std::optional<std::string> document;
        std::size_t lines;
        std::optional<PlistValue> version;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 0, std::nullopt},
        {"valid", xmlPlist("<key>CFBundleShortVersionString</key><string>1.4.2</string>"), 0,
         PlistValue{std::string("1.4.2")}},
        {"empty", std::string(), 1, std::nullopt},
        {"damaged", xmlPlist("<key>CFBundleShortVersionString</key><string>1.4.2</strin>"), 1, std::nullopt},
        {"too deep for a recursive reader", deepBinary(kDeep), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir bundle;
        if (c.document) writeBytes(bundle / "Info.plist", *c.document);
        ::testing::internal::CaptureStderr();
        // The constructor has to run between the start and the end of the capture, since the
        // message is expected from it.
        const PlistBundle info(bundle.path().string());
        const std::string written = ::testing::internal::GetCapturedStderr();
        // Counting newlines checks that the message is a single complete line.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), static_cast<long>(c.lines)) << c.name;
        if (c.lines) {
            // The line must name the file, so that a reader of the log can find the damaged one.
            EXPECT_NE(written.find(bundle / "Info.plist"), std::string::npos) << c.name;
        }
        EXPECT_EQ(info.objectForInfoDictionaryKey("CFBundleShortVersionString"), c.version) << c.name;
    }
}

}  // namespace
}  // namespace qb::posix
