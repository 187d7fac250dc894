/*
 * Turns an information property list, XML or binary, into a map from the root dictionary's keys to
 * their values. A leading "bplist" selects the binary reader; anything else goes to the XML one.
 * Nested containers are checked but not kept: they stand in the map as PlistOther, as do dates and
 * raw data. Both readers throw Malformed at the first thing they cannot accept, and
 * parseInfoDictionary turns that into an empty result, so a caller never gets a partly read
 * dictionary. Nested data is walked with explicit stacks, so its depth does not use up the call
 * stack.
 */
#include "posix/plist_reader.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <vector>

namespace qb::posix {

namespace {

using Dictionary = std::map<std::string, PlistValue>;

// Thrown anywhere inside a reader; the document as a whole is then unreadable.
struct Malformed {};

// Being noreturn, it lets a function such as scalar() end in it without returning a value.
[[noreturn]] void malformed() { throw Malformed{}; }

void require(bool condition) {
    if (!condition) malformed();
}

// Callers pass valid code points only, having ruled out lone surrogates and values above 0x10FFFF.
// U+20AC, for instance, takes the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the argument's memory, not a copy.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Decimal or 0x-hexadecimal with an optional sign, from -2^63 to 2^64 - 1;
// values above 2^63 - 1 keep their 64 bits, read as two's complement.
std::int64_t integerValue(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is then read as decimal, stops at the x
    // and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    require(!text.empty());
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The error code catches overflow and missing digits, the end pointer trailing characters as
    // in "12abc". A second sign fails as well, because from_chars accepts none for an unsigned
    // type.
    require(error == std::errc{} && end == text.data() + text.size());
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // Lets through -2^63, whose magnitude is one more than the largest positive value. The
    // negation is done unsigned, where it cannot overflow: for 5, ~5 + 1 is 2^64 - 5, which reads
    // back as -5.
    require(magnitude <= std::uint64_t{1} << 63);
    return static_cast<std::int64_t>(~magnitude + 1);
}

double realValue(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a leading minus but no plus, so the plus is dropped here. It stays when a
    // minus follows, so that "+-1" fails instead of passing as -1.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    require(!text.empty());
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    require(error == std::errc{} && end == text.data() + text.size());
    return value;
}

// --- XML --------------------------------------------------------------------

struct Tag {
    // Points into the document, so it is valid only as long as that is.
    std::string_view name;
    bool empty = false;  // written as <name/>
};

// A single forward pass: at_ marks the next unread byte, and each parsing method starts there and
// leaves it just past what it accepted. What does not fit throws, so there is no backing up.
class XMLReader {
public:
    explicit XMLReader(std::string_view text) : text_(text) {}

    Dictionary read() {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        skipMisc(/*allowDoctype=*/true);
        const Tag plist = startTag();
        require(plist.name == "plist" && !plist.empty);
        skipMisc(false);
        const Tag root = startTag();
        require(root.name == "dict");
        Dictionary entries;
        // A self-closing dict has no content and no end tag to read.
        if (!root.empty) readRootDictionary(entries);
        skipMisc(false);
        endTag("plist");
        skipMisc(false);
        // Nothing but whitespace, comments and processing instructions may follow the plist
        // element.
        require(at_ == text_.size());
        return entries;
    }

private:
    // At the end of the text this is simply false. Beyond it substr would throw out_of_range,
    // which is not Malformed and would escape parseInfoDictionary, so at_ must never pass
    // text_.size().
    bool startsWith(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }

    void skipPast(std::string_view terminator) {
        const std::size_t end = text_.find(terminator, at_);
        require(end != std::string_view::npos);
        at_ = end + terminator.size();
    }

    // Whitespace, comments and processing instructions; once, the document type.
    void skipMisc(bool allowDoctype) {
        while (at_ < text_.size()) {
            if (isSpace(text_[at_])) {
                ++at_;
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<?")) {
                skipPast("?>");
            } else if (allowDoctype && startsWith("<!DOCTYPE")) {
                const std::size_t end = text_.find('>', at_);
                // An internal subset could declare entities; a property list has none.
                require(end != std::string_view::npos &&
                        text_.substr(at_, end - at_).find('[') == std::string_view::npos);
                at_ = end + 1;
                // A second document type now ends the loop, and startTag refuses it because a name
                // cannot begin with an exclamation mark.
                allowDoctype = false;
            } else {
                return;
            }
        }
    }

    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':';
    }

    std::string_view name() {
        const std::size_t start = at_;
        while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
        require(at_ > start);
        return text_.substr(start, at_ - start);
    }

    // Attributes are checked for form and then dropped. After the name, each round of the loop
    // either ends the tag or consumes one attribute, such as version="1.0".
    Tag startTag() {
        require(at_ < text_.size() && text_[at_] == '<');
        ++at_;
        Tag tag{name(), false};
        for (;;) {
            require(at_ < text_.size());
            const char c = text_[at_];
            if (c == '>') {
                ++at_;
                return tag;
            }
            if (c == '/') {
                require(startsWith("/>"));
                at_ += 2;
                tag.empty = true;
                return tag;
            }
            // At least one space must come before an attribute, so two of them cannot run
            // together.
            require(isSpace(c));
            while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
            // The space came before the end of the tag, not before an attribute; the top of the
            // loop handles the end.
            if (at_ < text_.size() && (text_[at_] == '>' || text_[at_] == '/')) continue;
            name();
            while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
            require(at_ < text_.size() && text_[at_] == '=');
            ++at_;
            while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
            require(at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\''));
            // Searches for the same quote that opened the value, so the other kind may appear
            // inside it.
            const std::size_t close = text_.find(text_[at_], at_ + 1);
            require(close != std::string_view::npos &&
                    text_.substr(at_, close - at_).find('<') == std::string_view::npos);
            at_ = close + 1;
        }
    }

    void endTag(std::string_view expected) {
        require(startsWith("</"));
        at_ += 2;
        // name() takes the longest run of name characters, so "dictionary" does not pass for
        // "dict".
        require(name() == expected);
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        require(at_ < text_.size() && text_[at_] == '>');
        ++at_;
    }

    // Called with at_ on the ampersand. Appends the character meant by a named reference or a
    // numeric one: "#xE9" gives code 0xE9, stored as the bytes C3 A9.
    void appendReference(std::string& out) {
        const std::size_t semicolon = text_.find(';', at_);
        // Leaves room for 11 characters between ampersand and semicolon; the highest code point,
        // "#x10FFFF", needs 8.
        require(semicolon != std::string_view::npos && semicolon - at_ <= 12);
        const std::string_view reference = text_.substr(at_ + 1, semicolon - at_ - 1);
        // Moved on before the early returns, so each of them leaves the cursor after the
        // semicolon.
        at_ = semicolon + 1;
        if (reference == "amp") return out.push_back('&');
        if (reference == "lt") return out.push_back('<');
        if (reference == "gt") return out.push_back('>');
        if (reference == "quot") return out.push_back('"');
        if (reference == "apos") return out.push_back('\'');
        require(reference.size() > 1 && reference.front() == '#');
        const bool hex = reference[1] == 'x';
        const std::string_view digits = reference.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        require(!digits.empty() && error == std::errc{} && end == digits.data() + digits.size());
        // The characters XML allows at all.
        require(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
        appendUTF8(out, code);
    }

    // The text of a leaf element up to and including its end tag.
    std::string text(std::string_view element) {
        std::string out;
        for (;;) {
            require(at_ < text_.size());
            const char c = text_[at_];
            if (c == '<') {
                if (startsWith("</")) {
                    endTag(element);
                    return out;
                }
                // A comment within a value vanishes, and the text on either side of it is joined.
                if (startsWith("<!--")) {
                    skipPast("-->");
                } else if (startsWith("<![CDATA[")) {
                    // The opening mark is 9 characters long and the closing one 3. With at_ at 100
                    // and 5 bytes of content, start is 109, skipPast moves at_ to 117, and 117 - 3
                    // - 109 gives 5 again. References inside are not expanded.
                    const std::size_t start = at_ + 9;
                    skipPast("]]>");
                    out.append(text_.substr(start, at_ - 3 - start));
                } else {
                    // A leaf may not hold child elements; processing instructions are refused here
                    // too.
                    malformed();
                }
            } else if (c == '&') {
                appendReference(out);
            } else {
                // Without the cast, the bytes of a multi-byte UTF-8 character could be negative
                // and be taken for control characters.
                require(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r');
                out += c;
                ++at_;
            }
        }
    }

    // A self-closing tag has no end tag for text() to find. Its empty text is a valid string but
    // is refused as an integer or a real.
    std::string leafText(const Tag& tag) { return tag.empty ? std::string() : text(tag.name); }

    PlistValue scalar(const Tag& tag) {
        if (tag.name == "string") return leafText(tag);
        if (tag.name == "integer") return integerValue(leafText(tag));
        if (tag.name == "real") return realValue(leafText(tag));
        if (tag.name == "true" || tag.name == "false") {
            // Accepts the self-closing form as well as a start and end tag with only whitespace
            // between them.
            require(trimmed(leafText(tag)).empty());
            return tag.name == "true";
        }
        if (tag.name == "date") {
            require(!trimmed(leafText(tag)).empty());
            return PlistOther{};
        }
        if (tag.name == "data") {
            // Only the alphabet is checked; nothing is decoded, because the value is not kept.
            for (char c : leafText(tag)) {
                require((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=' || isSpace(c));
            }
            return PlistOther{};
        }
        malformed();
    }

    // A nested array or dictionary, checked to its end with a stack of its own
    // rather than by recursion.
    void skipContainer(const Tag& first) {
        struct Frame {
            bool isDictionary;
            // Set between a key and its value; stays false for an array.
            bool awaitingValue;
        };
        if (first.empty) return;
        std::vector<Frame> open{{first.name == "dict", false}};
        while (!open.empty()) {
            skipMisc(false);
            Frame& top = open.back();
            if (startsWith("</")) {
                // A dictionary must not close after a key that still lacks its value.
                require(!top.awaitingValue);
                endTag(top.isDictionary ? "dict" : "array");
                open.pop_back();
                continue;
            }
            const Tag tag = startTag();
            if (top.isDictionary && !top.awaitingValue) {
                require(tag.name == "key");
                leafText(tag);
                top.awaitingValue = true;
                continue;
            }
            // Cleared before the push below, which may reallocate the vector and leave top
            // dangling.
            top.awaitingValue = false;
            if (tag.name == "dict" || tag.name == "array") {
                if (!tag.empty) open.push_back({tag.name == "dict", false});
            } else {
                scalar(tag);
            }
        }
    }

    void readRootDictionary(Dictionary& entries) {
        for (;;) {
            skipMisc(false);
            if (startsWith("</")) return endTag("dict");
            const Tag key = startTag();
            require(key.name == "key");
            std::string keyText = leafText(key);
            skipMisc(false);
            // Also refuses a key without a value: the end tag's slash cannot begin a name.
            const Tag value = startTag();
            if (value.name == "dict" || value.name == "array") {
                skipContainer(value);
                // When a key occurs twice, the later value replaces the earlier one.
                entries.insert_or_assign(std::move(keyText), PlistOther{});
            } else {
                entries.insert_or_assign(std::move(keyText), scalar(value));
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// --- binary -----------------------------------------------------------------

class BinaryReader {
public:
    explicit BinaryReader(std::string_view data) : data_(data) {}

    // The layout is an 8-byte header, the objects, a table of their offsets and a 32-byte trailer
    // that describes the table. The trailer's numbers are checked first, then all objects, then
    // the absence of cycles; only after that are the root's entries decoded.
    Dictionary read() {
        constexpr std::size_t kTrailer = 32;
        require(data_.size() >= 8 + 1 + kTrailer && data_.starts_with("bplist00"));
        const std::size_t trailer = data_.size() - kTrailer;
        offsetSize_ = static_cast<unsigned char>(data_[trailer + 6]);
        referenceSize_ = static_cast<unsigned char>(data_[trailer + 7]);
        count_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        // The widths come first because the next checks divide by one of them, and the division
        // must not meet a zero.
        require(isWidth(offsetSize_) && isWidth(referenceSize_));
        require(count_ >= 1 && top < count_ && table_ > 8 && table_ <= trailer);
        // Written as a division because count_ times offsetSize_ could overflow. With 10 bytes of
        // table and 2-byte offsets, at most 5 objects fit.
        require(count_ <= (trailer - table_) / offsetSize_);

        // Objects are decoded again wherever needed rather than kept: a table entry
        // costs one byte of the document, a kept object several dozen.
        for (std::uint64_t i = 0; i < count_; ++i) {
            // Covers objects the root never reaches as well. Once this loop is through, a
            // reference can serve as an index without a further check, which requireNoCycle and
            // the decoding below rely on.
            const Object o = object(i);
            for (std::uint64_t k = 0; k < o.references; ++k) require(reference(o, k) < count_);
            if (o.type == 0xD) {
                // A dictionary stores its length key references first and then as many value
                // references, so the value of key k is at length + k.
                for (std::uint64_t k = 0; k < o.length; ++k) require(isString(object(reference(o, k))));
            }
        }
        requireNoCycle(top);

        const Object root = object(top);
        require(root.type == 0xD);
        Dictionary entries;
        for (std::uint64_t k = 0; k < root.length; ++k) {
            entries.insert_or_assign(string(object(reference(root, k))),
                                     value(object(reference(root, root.length + k))));
        }
        return entries;
    }

private:
    struct Object {
        unsigned type = 0;
        unsigned info = 0;
        std::uint64_t length = 0;      // elements of a string, data or container
        std::uint64_t payload = 0;     // where its bytes begin
        std::uint64_t bytes = 0;       // how many there are, all before the offset table
        std::uint64_t references = 0;  // object references among them
    };

    static bool isWidth(unsigned width) { return width == 1 || width == 2 || width == 4 || width == 8; }
    static bool isString(const Object& o) { return o.type == 0x5 || o.type == 0x6; }

    // The caller has checked the range.
    std::uint64_t bigEndian(std::uint64_t at, unsigned width) const {
        // The first byte is the most significant: 01 2C gives 1 * 256 + 44 = 300.
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(data_[at + i]);
        return value;
    }

    // Decodes the header of one object and proves that its bytes end before the offset table, so
    // string(), value() and reference() can read them unchecked. The index must be below count_.
    Object object(std::uint64_t index) const {
        const std::uint64_t offset = bigEndian(table_ + index * offsetSize_, offsetSize_);
        require(offset >= 8 && offset < table_);
        const auto marker = static_cast<unsigned char>(data_[offset]);
        // The high half of the marker is the type, the low half a size or variant: 0x53 is type 5
        // with length 3.
        Object o{static_cast<unsigned>(marker >> 4), static_cast<unsigned>(marker & 0xF), 0, offset + 1, 0, 0};
        switch (o.type) {
        case 0x0: require(o.info == 0x0 || o.info == 0x8 || o.info == 0x9 || o.info == 0xF); break;
        case 0x1:
            require(o.info <= 4);
            // A power of two: info 0 to 4 stands for 1, 2, 4, 8 or 16 bytes.
            o.bytes = std::uint64_t{1} << o.info;
            break;
        case 0x2:
            require(o.info == 2 || o.info == 3);
            o.bytes = std::uint64_t{1} << o.info;
            break;
        case 0x3:
            require(o.info == 3);
            o.bytes = 8;
            break;
        case 0x8: o.bytes = o.info + 1; break;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xA:
        case 0xC:
        case 0xD: {
            o.length = o.info;
            // Lengths of 15 and more do not fit the marker. In 5F 10 14, 0x10 announces a one-byte
            // integer, the length is 0x14 = 20, and the payload begins two bytes further on.
            if (o.info == 0xF) {
                // The length follows as an integer object of 1 to 8 bytes.
                require(o.payload < table_);
                const auto lengthMarker = static_cast<unsigned char>(data_[o.payload]);
                require(lengthMarker >> 4 == 0x1 && (lengthMarker & 0xF) <= 3);
                const unsigned width = 1u << (lengthMarker & 0xF);
                // Subtracting from table_ avoids a sum that might wrap; the check above keeps the
                // result from going below zero.
                require(width <= table_ - o.payload - 1);
                o.length = bigEndian(o.payload + 1, width);
                o.payload += 1 + width;
            }
            // Bytes per element: 2 for a UTF-16 unit, one reference for an array or set member,
            // and two, key and value, for a dictionary entry. Three entries with 1-byte references
            // thus take 6 bytes and hold 6 references.
            const std::uint64_t unit = o.type == 0x6                    ? 2
                                       : o.type == 0xA || o.type == 0xC ? referenceSize_
                                       : o.type == 0xD                  ? 2 * std::uint64_t{referenceSize_}
                                                                        : 1;
            // Dividing keeps a huge stated length from overflowing the product on the next line.
            require(o.payload <= table_ && o.length <= (table_ - o.payload) / unit);
            o.bytes = o.length * unit;
            if (o.type >= 0xA) o.references = o.bytes / referenceSize_;
            break;
        }
        default: malformed();
        }
        // Needed for the fixed-size types, which had no range check so far.
        require(o.payload <= table_ && o.bytes <= table_ - o.payload);
        return o;
    }

    // k must be below o.references.
    std::uint64_t reference(const Object& o, std::uint64_t k) const {
        return bigEndian(o.payload + k * referenceSize_, referenceSize_);
    }

    // A container that holds itself, directly or further down, is no property list.
    void requireNoCycle(std::uint64_t top) const {
        // A depth-first walk: open objects lie on the current path, so meeting one again means a
        // cycle. A done object may be met again, since containers can share one, but it is not
        // walked twice.
        enum : unsigned char { unseen, open, done };
        std::vector<unsigned char> state(count_, unseen);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> path{{top, 0}};  // object, next reference
        state[top] = open;
        while (!path.empty()) {
            auto& [index, next] = path.back();
            const Object o = object(index);
            if (next == o.references) {
                state[index] = done;
                path.pop_back();
                continue;
            }
            // next is advanced before the push below, because emplace_back may move the vector's
            // elements and invalidate both bindings.
            const std::uint64_t child = reference(o, next++);
            require(state[child] != open);
            if (state[child] == unseen) {
                state[child] = open;
                path.emplace_back(child, 0);
            }
        }
    }

    // Expects one of the two string types. Type 5 is copied byte for byte, type 6 converted from
    // big-endian UTF-16 to UTF-8.
    std::string string(const Object& o) const {
        if (o.type == 0x5) return std::string(data_.substr(o.payload, o.bytes));
        std::string out;
        for (std::uint64_t k = 0; k < o.length; ++k) {
            char32_t unit = static_cast<char32_t>(bigEndian(o.payload + 2 * k, 2));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                require(k + 1 < o.length);
                // Consumes the second half of the pair too. D83D DE00 becomes 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600.
                const auto low = static_cast<char32_t>(bigEndian(o.payload + 2 * ++k, 2));
                require(low >= 0xDC00 && low <= 0xDFFF);
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
                // A low surrogate without a high one before it has no character to stand for.
                require(unit < 0xDC00 || unit > 0xDFFF);
            }
            appendUTF8(out, unit);
        }
        return out;
    }

    PlistValue value(const Object& o) const {
        switch (o.type) {
        case 0x0:
            if (o.info == 0x8 || o.info == 0x9) return o.info == 0x9;
            return PlistOther{};
        // Sixteen bytes are read from payload + 8, shorter ones from their start. Widths below 8
        // are not sign-extended, so a single byte FF is 255.
        case 0x1:
            // 16-byte integers keep their low 64 bits, as every other integer here.
            return static_cast<std::int64_t>(bigEndian(o.payload + o.bytes - std::min<std::uint64_t>(o.bytes, 8),
                                                       static_cast<unsigned>(std::min<std::uint64_t>(o.bytes, 8))));
        case 0x2:
            // bigEndian has already put the bytes in order, so the bits can be reinterpreted
            // directly; widening a float to double is exact.
            if (o.bytes == 4) return double{std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(o.payload, 4)))};
            return std::bit_cast<double>(bigEndian(o.payload, 8));
        case 0x5:
        case 0x6: return string(o);
        default: return PlistOther{};
        }
    }

    std::string_view data_;
    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    std::uint64_t count_ = 0;
    // Start of the offset table and so the upper limit for the objects' bytes.
    std::uint64_t table_ = 0;
};

}  // namespace

std::optional<Dictionary> parseInfoDictionary(std::string_view document) {
    try {
        // Tests the prefix without its version digits, so a binary list of another version is
        // refused by its own reader and not tried as XML.
        if (document.starts_with("bplist")) return BinaryReader(document).read();
        return XMLReader(document).read();
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

}  // namespace qb::posix
