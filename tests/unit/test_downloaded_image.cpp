/*
 * Checks the pieces that name a downloaded update image and verify it. The naming tests feed in
 * version strings with separators and control characters and require a single path component back.
 * The digest tests write files into a temporary directory of their own and compare sha256HexOfFile
 * with fixed values or with a one-shot OpenSSL digest of the same bytes, which does not depend on
 * how the file is read. The last test covers how a given digest is normalised and then compared.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <openssl/evp.h>

#include "posix/libcrypto.h"
#include "update/downloaded_image.h"
#include "update/update_target.h"
#include "update/update_texts.h"

namespace qb {
namespace {

using qb::testing::TempDir;

// Creates the file and writes all the bytes. O_EXCL makes it fail when the path already exists, so
// one case cannot reuse another's file. The result is true only if the full size was written.
bool writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An error
    // or a zero return ends it with done short of the size.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

// One-shot digest of the bytes in memory, to compare the streaming one against.
std::string oneShotHex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Room for two hex digits and the terminating NUL, so 0x0a becomes 0a with its leading zero.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

TEST(DownloadVerify, ProgressText) {
    // The escaped bytes are the UTF-8 form of the ellipsis typed directly in the next check.
    // There, an empty version leaves two spaces in a row.
    EXPECT_EQ(progressText("1.4.0"), "퀼베이 1.4.0 받는 중\xE2\x80\xA6");
    EXPECT_EQ(progressText(""), "퀼베이  받는 중…");
}

TEST(DownloadVerify, UUIDsAreFreshVersion4UpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = newUUIDString();
        ASSERT_EQ(uuid.size(), 36u) << uuid;
        for (std::size_t k = 0; k < uuid.size(); ++k) {
            // The hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(uuid[k], '-') << uuid;
            } else {
                EXPECT_TRUE((uuid[k] >= '0' && uuid[k] <= '9') || (uuid[k] >= 'A' && uuid[k] <= 'F')) << uuid;
            }
        }
        // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where
        // the variant bits 10 leave only 8, 9, A or B.
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so 200 entries mean that no value came twice.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(DownloadVerify, DownloadedFileNameIsOnePlainComponent) {
    const std::string uuid = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    struct Case {
        std::string version;
        std::string name;
    };
    // Slashes, backslashes, NUL and control characters each become one underscore, while dots,
    // spaces and Hangul stay: ../../etc/passwd gives .._.._etc_passwd. The NUL case passes its
    // length, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"1.4.0", "Quillbay-1.4.0-" + uuid + ".tar.gz"},
        {"", "Quillbay--" + uuid + ".tar.gz"},
        {"2.0 beta", "Quillbay-2.0 beta-" + uuid + ".tar.gz"},
        {"퀼베이1", "Quillbay-퀼베이1-" + uuid + ".tar.gz"},
        {"../../etc/passwd", "Quillbay-.._.._etc_passwd-" + uuid + ".tar.gz"},
        {"..", "Quillbay-..-" + uuid + ".tar.gz"},
        {".", "Quillbay-.-" + uuid + ".tar.gz"},
        {"/abs", "Quillbay-_abs-" + uuid + ".tar.gz"},
        {"a\\b", "Quillbay-a_b-" + uuid + ".tar.gz"},
        {std::string("1\0x", 3), "Quillbay-1_x-" + uuid + ".tar.gz"},
        {"1\n2\t3\x7f", "Quillbay-1_2_3_-" + uuid + ".tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string name = downloadedFileName(c.version, uuid, ".tar.gz");
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        // Joined to a directory, it stays a direct child of it.
        const std::filesystem::path joined = std::filesystem::path("/tmp/dir") / name;
        // With a slash left in the name, the parent would be a deeper path and the last component
        // only a part of the name.
        EXPECT_EQ(joined.parent_path(), "/tmp/dir");
        EXPECT_EQ(joined.filename().string(), name);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
    EXPECT_EQ(downloadedFileName("1.4.0", uuid, ".dmg"), "Quillbay-1.4.0-" + uuid + ".dmg");
    // The extension is appended as given, so each target's constant has to bring its own leading
    // dot.
    EXPECT_EQ(downloadedFileName("1.4.0", uuid, kMacUpdateTarget.imageExtension), "Quillbay-1.4.0-" + uuid + ".dmg");
    EXPECT_EQ(downloadedFileName("1.4.0", uuid, kLinuxUpdateTarget.imageExtension),
              "Quillbay-1.4.0-" + uuid + ".tar.gz");
}

TEST(DownloadVerify, DigestOfFiles) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // 3 * 1048576 + 7 is 3145735 bytes: three full chunks and a 7-byte tail, which catches a
    // reader that drops the short last read.
    std::string large(3 * (1 << 20) + 7, '\0');
    // i * 131 alone repeats every 256 bytes and would make the full chunks alike. The slow i /
    // 4099 term sets them apart, so hashing one twice in place of another changes the digest.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
        std::string hex;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"exactly one chunk", std::string(1 << 20, 'q'), oneShotHex(std::string(1 << 20, 'q'))},
        {"several chunks", large, oneShotHex(large)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(writeFile(path, c.bytes));
        EXPECT_EQ(posix::sha256HexOfFile(path), c.hex);
    }
}

TEST(DownloadVerify, NoDigestForWhatIsNotARegularReadableFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string fifo = dir / "pipe";
    // Nothing opens the pipe for writing, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/null can be opened and read to its end, so its nullopt has to come from the file type
    // and not from a read error.
    const std::string paths[] = {"", dir / "missing", dir.path().string(), fifo, "/dev/null"};
    for (const std::string& path : paths) EXPECT_EQ(posix::sha256HexOfFile(path), std::nullopt) << path;
}

TEST(DownloadVerify, ExpectedDigestAndComparison) {
    const std::string actual = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    struct Case {
        std::optional<std::string> sha256;
        std::optional<std::string> expected;
        bool matches;
    };
    // Only letter case is normalised; absent and empty both become nullopt and match nothing. A
    // space, a newline, a sha256: prefix or a length of 63 or 65 is kept as it came and so fails
    // to match. The last row is well formed but belongs to other bytes.
    const Case cases[] = {
        {actual, actual, true},
        {"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08", actual, true},
        {"9F86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00A08", actual, true},
        {std::nullopt, std::nullopt, false},
        {"", std::nullopt, false},
        {" " + actual, " " + actual, false},
        {actual + "\n", actual + "\n", false},
        {"sha256:" + actual, "sha256:" + actual, false},
        {actual.substr(0, 63), actual.substr(0, 63), false},
        {actual + "0", actual + "0", false},
        {"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sha256.value_or("(absent)"));
        EXPECT_EQ(expectedDigest(c.sha256), c.expected);
        EXPECT_EQ(digestMatches(c.sha256, actual), c.matches);
    }
}

}  // namespace
}  // namespace qb
