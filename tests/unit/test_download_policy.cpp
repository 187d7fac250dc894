#include "browser/download_policy.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(DownloadPolicy, InAppHostsAndPopupsSaveForeignMainWindowDownloadsGoOut) {
    const std::vector<std::string> inApp = {"quillbay.kr", "pay.toss.im"};
    struct Case {
        const char* url;
        bool hasParent;
        DownloadDecision expected;
    } cases[] = {
        {"https://quillbay.kr/files/a.pdf", false, DownloadDecision::save},
        {"https://cdn.quillbay.kr/a.pdf", false, DownloadDecision::save},
        {"HTTP://QUILLBAY.KR/a.pdf", false, DownloadDecision::save},
        {"https://pay.toss.im/receipt", false, DownloadDecision::save},
        {"https://example.org/a.pdf", false, DownloadDecision::openExternally},
        {"https://quillbay.kr.evil.test/a.pdf", false, DownloadDecision::openExternally},
        {"https://example.org/receipt.pdf", true, DownloadDecision::save},
        {"blob:https://quillbay.kr/0e4f", false, DownloadDecision::save},
        {"data:text/csv,a,b", false, DownloadDecision::save},
        {"file:///etc/passwd", false, DownloadDecision::refuse},
        {"file:///etc/passwd", true, DownloadDecision::refuse},
        {"ftp://files.test/a", false, DownloadDecision::refuse},
        {"about:blank", false, DownloadDecision::refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(decideDownload(Url::parse(c.url), c.hasParent, inApp), c.expected);
    }
    EXPECT_EQ(decideDownload(std::nullopt, false, inApp), DownloadDecision::refuse);
}

TEST(DownloadPolicy, TextsNameTheFileAndFolder) {
    EXPECT_EQ(downloadProgressText("이름.pdf"), "이름.pdf 내려받는 중…");
    EXPECT_EQ(downloadFinishedText("이름 (1).pdf", "Downloads"),
              "이름 (1).pdf 파일을 Downloads 폴더에 내려받았습니다.");
    EXPECT_EQ(downloadFailedText("이름.pdf"), "이름.pdf 파일을 내려받지 못했습니다.");
    EXPECT_EQ(downloadCancelledText("이름.pdf"), "이름.pdf 파일 내려받기를 취소했습니다.");
}

}  // namespace
}  // namespace qb
