/*
 * Checks how a download gets its name and folder: cleaning the suggested name, splitting off the
 * extension, numbering a name that is taken, choosing the folder, and naming the temporary file.
 * The tables pin exact results, down to the bytes where a long name is cut. The temporary names
 * are tested in both directions, building them and recognising them again, so a change to their
 * format has to be made on both sides.
 */
#include "browser/download_naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qb {
namespace {

TEST(DownloadNaming, SafeNameIsOneHarmlessPathComponent) {
    std::string hangul;
    // Each syllable takes three bytes in UTF-8. With ".pdf" 196 bytes remain for the stem, and as
    // 196 is not a multiple of three the cut falls at 195, after 65 whole characters.
    for (int i = 0; i < 80; ++i) hangul += "가";  // 240 bytes
    // Some literals are split in two because a hex escape takes in every hex digit after it, so a
    // following b would join the escape. The nul case passes its length, 7, because the string
    // would otherwise end at the nul. A valid control or direction character becomes one
    // underscore whatever its length, while invalid input gets one underscore for each byte.
    struct Case {
        const char* name;
        std::string suggested;
        std::string expected;
    } cases[] = {
        {"plain", "report.pdf", "report.pdf"},
        {"korean", "보고서 2024.pdf", "보고서 2024.pdf"},
        {"unix directories", "../../etc/passwd", "passwd"},
        {"windows directories", "C:\\Users\\me\\a.txt", "a.txt"},
        {"both separators", "a/b\\c.txt", "c.txt"},
        {"trailing separator", "folder/", std::string(kDefaultDownloadName)},
        {"leading dot", ".bashrc", "bashrc"},
        {"leading dots and spaces", " . ..hidden.txt ", "hidden.txt"},
        {"only dots", "..", std::string(kDefaultDownloadName)},
        {"empty", "", std::string(kDefaultDownloadName)},
        {"control characters", std::string("a\nb\tc\x7f.txt"), "a_b_c_.txt"},
        {"nul byte", std::string("a\0b.txt", 7), "a_b.txt"},
        {"c1 control",
         "a\xc2\x85"
         "b.txt",
         "a_b.txt"},
        {"right-to-left override", "invoice\xe2\x80\xaegpj.exe", "invoice_gpj.exe"},
        {"left-to-right embedding",
         "a\xe2\x80\xaa"
         "b.txt",
         "a_b.txt"},
        {"left-to-right mark",
         "a\xe2\x80\x8e"
         "b.txt",
         "a_b.txt"},
        {"right-to-left mark",
         "a\xe2\x80\x8f"
         "b.txt",
         "a_b.txt"},
        {"left-to-right isolate",
         "a\xe2\x81\xa6"
         "b.txt",
         "a_b.txt"},
        {"right-to-left isolate", "invoice\xe2\x81\xa7gpj.exe", "invoice_gpj.exe"},
        {"first strong isolate",
         "a\xe2\x81\xa8"
         "b.txt",
         "a_b.txt"},
        {"pop directional isolate",
         "a\xe2\x81\xa9"
         "b.txt",
         "a_b.txt"},
        {"next to the marks: kept",
         "a\xe2\x80\x8d"
         "b\xe2\x81\xaa.txt",
         "a\xe2\x80\x8d"
         "b\xe2\x81\xaa.txt"},
        {"invalid utf-8", "a\xff\xfe.txt", "a__.txt"},
        {"overlong slash",
         "a\xc0\xaf"
         "b",
         "a__b"},
        {"truncated sequence", "a\xea\xb0", "a__"},
        {"long ascii keeps its extension", std::string(250, 'a') + ".pdf", std::string(196, 'a') + ".pdf"},
        {"long korean cut between characters", hangul + ".pdf", hangul.substr(0, 195) + ".pdf"},
        {"long, cut after a space", std::string(199, 'a') + "  bbbb", std::string(199, 'a')},
    };
    // In the last case the input is 205 bytes with no extension. Cutting at 200 leaves one space
    // at the end, which is dropped too, giving 199.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeDownloadName(c.suggested), c.expected);
        // Checked for every case, so the limit holds for replaced and default names as well as for
        // those that were cut.
        EXPECT_LE(safeDownloadName(c.suggested).size(), kMaxDownloadNameBytes);
    }
}

TEST(DownloadNaming, ExtensionIsTheLastShortDotPartOrAnArchivesTwo) {
    // In each row the two parts joined give the input back, so nothing is lost by splitting. The
    // double extension needs a name in front of it: "backup.tar.gz" splits before ".tar", but
    // "tar.gz" only before ".gz". A last part that is too long or contains a space is not an
    // extension.
    struct Case {
        const char* name;
        SplitName split;
    } cases[] = {
        {"이름.pdf", {"이름", ".pdf"}},
        {"noextension", {"noextension", ""}},
        {"backup.tar.gz", {"backup", ".tar.gz"}},
        {"a.tar", {"a", ".tar"}},
        {"tar.gz", {"tar", ".gz"}},
        {"photo.2024.jpeg", {"photo.2024", ".jpeg"}},
        {"version 1.5 final", {"version 1.5 final", ""}},
        {"a.thisisfarfartoolongforanextension", {"a.thisisfarfartoolongforanextension", ""}},
        {"trailing.", {"trailing", "."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitDownloadName(c.name), c.split);
    }
}

TEST(DownloadNaming, UniqueNameNumbersTakenNames) {
    // The number goes before the extension, and the lowest free one wins: with the plain name and
    // (2) taken, the result is (1).
    struct Case {
        const char* name;
        std::set<std::string> taken;
        std::optional<std::string> expected;
    } cases[] = {
        {"이름.pdf", {}, "이름.pdf"},
        {"이름.pdf", {"이름.pdf"}, "이름 (1).pdf"},
        {"이름.pdf", {"이름.pdf", "이름 (1).pdf"}, "이름 (2).pdf"},
        {"이름.pdf", {"이름.pdf", "이름 (2).pdf"}, "이름 (1).pdf"},
        {"README", {"README"}, "README (1)"},
        {"backup.tar.gz", {"backup.tar.gz"}, "backup (1).tar.gz"},
        {"other.pdf", {"이름.pdf"}, "other.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uniqueDownloadName(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected);
    }
    // When every candidate is taken the search has to give up and return nothing, not run on
    // without end.
    EXPECT_EQ(uniqueDownloadName("full.txt", [](const std::string&) { return true; }), std::nullopt);
}

TEST(DownloadNaming, FolderIsTheXdgDownloadDirectoryElseHomeDownloads) {
    // An XDG folder equal to the home folder is the convention for a disabled one, so it falls
    // back to Downloads, with or without a trailing slash. A relative or empty value is passed
    // over in the same way. With no absolute path from either source there is no folder at all.
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {"xdg set", "/home/u/받은 파일", "/home/u", "/home/u/받은 파일"},
        {"xdg with trailing slash", "/data/dl/", "/home/u", "/data/dl"},
        {"xdg unset", std::nullopt, "/home/u", "/home/u/Downloads"},
        {"xdg is home: disabled", "/home/u", "/home/u", "/home/u/Downloads"},
        {"xdg is home with slash", "/home/u/", "/home/u", "/home/u/Downloads"},
        {"xdg relative", "Downloads", "/home/u", "/home/u/Downloads"},
        {"xdg empty", "", "/home/u/", "/home/u/Downloads"},
        {"home is root", std::nullopt, "/", "/Downloads"},
        {"no home, xdg set", "/srv/dl", "", "/srv/dl"},
        {"neither", std::nullopt, "", std::nullopt},
        {"relative home", std::nullopt, "home", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(downloadFolder(c.xdg, c.home), c.expected);
    }
}

TEST(DownloadNaming, TemporaryNameIsHiddenAndNeverAFinalName) {
    // The form is a dot, the final name, a dot, the six-character suffix and ".part".
    const std::string name = temporaryDownloadName("이름.pdf", "Ab12cd");
    EXPECT_EQ(name, ".이름.pdf.Ab12cd.part");
    // A hidden name is never what the safe naming produces.
    EXPECT_NE(safeDownloadName(name), name);
}

TEST(DownloadNaming, OnlyTheAppsOwnTemporaryNamesAreTakenForItsLeftovers) {
    // A match is read from the end: an optional single ".wkdownload", then ".part", then six
    // letters or digits after a dot. What remains behind the leading dot must be a name that does
    // not itself start with a dot or a space. In "..Ab12cd.part" nothing remains, so it is
    // refused.
    struct Case {
        std::string name;
        std::optional<std::string> owner;  // nothing: not one of the app's
    } cases[] = {
        {".이름.pdf.Ab12cd.part", ".이름.pdf.Ab12cd.part"},
        {".이름.pdf.Ab12cd.part.wkdownload", ".이름.pdf.Ab12cd.part"},
        {temporaryDownloadName("a", "000000"), temporaryDownloadName("a", "000000")},
        {".a.b c.zzzzzz.part", ".a.b c.zzzzzz.part"},
        {"이름.pdf", std::nullopt},
        {".이름.pdf.Ab12cd.part.old", std::nullopt},
        {".이름.pdf.Ab12c.part", std::nullopt},    // five
        {".이름.pdf.Ab12cde.part", std::nullopt},  // seven: "Ab12cde" would need a dot before its last six
        {".이름.pdf.Ab-2cd.part", std::nullopt},
        {"이름.pdf.Ab12cd.part", std::nullopt},  // not hidden
        {"..a.Ab12cd.part", std::nullopt},       // no safe name starts with a dot
        {". a.Ab12cd.part", std::nullopt},       // nor with a space
        {".Ab12cd.part", std::nullopt},          // no name at all
        {"..Ab12cd.part", std::nullopt},
        {".a.Ab12cd.part.wkdownload.wkdownload", std::nullopt},
        {".a.Ab12cd.wkdownload", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string owner;
        EXPECT_EQ(isTemporaryDownloadName(c.name, &owner), c.owner.has_value());
        // For a match the owner is the ".part" name, without ".wkdownload". After a refusal the
        // string is not checked, so callers should not rely on it.
        if (c.owner) {
            EXPECT_EQ(owner, *c.owner);
        }
    }
}

}  // namespace
}  // namespace qb
