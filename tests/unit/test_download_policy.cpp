/*
 * Checks the download rules as plain functions and one small state object, without a window or an
 * engine. decideDownload turns a request, whether the window has a parent, and the in-app hosts
 * into save, open externally or refuse; its cases run from tables, with a trace naming the row.
 * DownloadGate carries state from call to call, so its steps form one ordered script against a
 * single gate, and reordering them changes what is expected. The remaining tests pin the Korean
 * texts, the button order and the choice to notify.
 */
#include "browser/download_policy.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(DownloadPolicy, InAppHostsAndPopupsSaveForeignMainWindowDownloadsGoOut) {
    // A host is in-app when it is a listed name or a subdomain of one, whatever its letter case:
    // cdn.quillbay.kr is saved, while quillbay.kr.evil.test merely begins with a listed name and
    // goes out. A web file from elsewhere is saved when the window has a parent. A file URL is
    // refused with or without one.
    const std::vector<std::string> inApp = {"quillbay.kr", "pay.toss.im"};
    const auto ownPage = Url::parse("https://quillbay.kr/page");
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
        // The main frame of one of the service's pages.
        EXPECT_EQ(
            decideDownload(DownloadRequest{Url::parse(c.url), 1, true, std::nullopt, ownPage}, c.hasParent, inApp),
            c.expected);
    }
    // A default-constructed request, with nothing set to judge it by, comes out as refuse.
    EXPECT_EQ(decideDownload(DownloadRequest{}, false, inApp), DownloadDecision::refuse);
}

// For a web file asked for by a subframe, the referrer decides whether the frame is ours; the page
// around it does not help. A foreign or missing referrer means refuse, even for a file on our own
// host. A blob is judged by the origin inside its own URL instead, so one of ours is saved even
// from a foreign frame.
TEST(DownloadPolicy, ForeignFramesNeverDownloadAndAPagesOwnBytesAreJudgedByThePageThatMadeThem) {
    const std::vector<std::string> inApp = {"quillbay.kr"};
    const auto own = Url::parse("https://quillbay.kr/page");
    const auto foreign = Url::parse("https://ads.example/frame");
    struct Case {
        const char* name;
        const char* url;
        bool mainFrame;
        std::optional<Url> referrer;
        // For a data URL in the main frame this is what gets judged: a foreign or unknown page is
        // refused in the main window, yet the foreign one is saved in a popup.
        std::optional<Url> page;
        // Matters only once the frame has passed: an own frame's example.org file opens outside
        // from the main window and is saved in a popup.
        bool hasParent;
        DownloadDecision expected;
    } cases[] = {
        {"own frame's file", "https://quillbay.kr/a", false, own, own, false, DownloadDecision::save},
        {"foreign frame's file of ours", "https://quillbay.kr/a", false, foreign, own, false, DownloadDecision::refuse},
        {"foreign frame's own file", "https://ads.example/a", false, foreign, own, false, DownloadDecision::refuse},
        {"unplaced, no referrer", "https://quillbay.kr/a", false, std::nullopt, own, false, DownloadDecision::refuse},
        {"own frame's foreign file", "https://example.org/a", false, own, own, false, DownloadDecision::openExternally},
        {"own frame's foreign file, popup", "https://example.org/a", false, own, own, true, DownloadDecision::save},
        {"foreign frame in a popup", "https://example.org/a", false, foreign, own, true, DownloadDecision::refuse},
        {"frame's data", "data:text/x-sh,x", false, std::nullopt, own, false, DownloadDecision::refuse},
        {"frame's data in a popup", "data:text/x-sh,x", false, std::nullopt, own, true, DownloadDecision::refuse},
        {"foreign blob", "blob:https://ads.example/1", false, own, own, false, DownloadDecision::refuse},
        {"foreign blob, main frame", "blob:https://ads.example/1", true, std::nullopt, own, false,
         DownloadDecision::refuse},
        {"own blob from a frame", "blob:https://quillbay.kr/1", false, foreign, own, false, DownloadDecision::save},
        {"opaque blob", "blob:null/1", true, std::nullopt, own, false, DownloadDecision::refuse},
        {"foreign page's data, main window", "data:a,b", true, std::nullopt, foreign, false, DownloadDecision::refuse},
        {"foreign page's data, popup", "data:a,b", true, std::nullopt, foreign, true, DownloadDecision::save},
        {"main frame, no page known", "data:a,b", true, std::nullopt, std::nullopt, false, DownloadDecision::refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            decideDownload(DownloadRequest{Url::parse(c.url), 1, c.mainFrame, c.referrer, c.page}, c.hasParent, inApp),
            c.expected);
    }
}

// The gate allows an action's first download, asks at the second and lets later ones wait. Action
// 1 goes allow, ask, wait, and the answer true turns its next request into allow. Action 2 is
// answered false, so its next request is refused.
TEST(DownloadPolicy, OneDownloadPerUserActionThenOneQuestionWhoseAnswerHolds) {
    // (user action behind the request, then the answer given to the question, if any)
    struct Step {
        // Zero means no user action and is refused on a fresh gate.
        std::uint64_t userAction;
        DownloadActivation expected;
        std::optional<bool> answer = std::nullopt;
    } steps[] = {
        {0, DownloadActivation::refuse},     {1, DownloadActivation::allow},
        {1, DownloadActivation::ask},        {1, DownloadActivation::waitForAnswer, true},
        {1, DownloadActivation::allow},      {2, DownloadActivation::allow},
        {2, DownloadActivation::ask, false}, {2, DownloadActivation::refuse},
        {1, DownloadActivation::refuse},  // an older action is over
        {3, DownloadActivation::allow},      {3, DownloadActivation::ask},
        {4, DownloadActivation::allow},  // a new action: the open question no longer counts
        {4, DownloadActivation::ask},
    };
    DownloadGate gate;
    // An answer must name the action it belongs to. In the fourth step it comes one request later
    // than the question, so the action is kept here.
    std::uint64_t asked = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.userAction);
        const DownloadActivation activation = gate.request(step.userAction);
        EXPECT_EQ(activation, step.expected);
        if (activation == DownloadActivation::ask) asked = step.userAction;
        // Given after the step's own request was checked, so an answer shows only from the next
        // step on.
        if (step.answer) gate.answer(asked, *step.answer);
    }
    // An answer to a question about an earlier action changes nothing.
    gate.answer(3, true);
    // The last step left action 4 with an open question. Had the late answer for action 3 counted,
    // this would be allow.
    EXPECT_EQ(gate.request(4), DownloadActivation::waitForAnswer);
}

TEST(DownloadPolicy, TheQuestionsPutTheCautiousAnswerOnTheLeftAndOnReturn) {
    const Alert many = multipleDownloadsAlert();
    EXPECT_EQ(many.messageText, "이 사이트에서 여러 파일을 내려받으려고 합니다.");
    EXPECT_EQ(many.buttons, (std::vector<std::string>{"허용", "차단"}));
    // The accepting button is listed first, so index 1 is the cautious one that Return picks.
    EXPECT_EQ(many.defaultButton, 1u);
    const Alert quit = quitWhileDownloadingAlert(3);
    EXPECT_EQ(quit.messageText, "내려받는 중인 파일이 3개 있습니다. 종료하면 내려받기가 취소됩니다.");
    EXPECT_EQ(quit.buttons, (std::vector<std::string>{"종료", "취소"}));
    EXPECT_EQ(quit.defaultButton, 1u);
}

// Staying and notifying are separate choices. A failure does both when the window is unfocused, a
// finished download only notifies, and a cancelled one does neither.
TEST(DownloadPolicy, FailuresStayOnTheWindowAndTheDesktopHearsOnlyWhenTheWindowIsNotInFront) {
    EXPECT_TRUE(downloadMessageStays(DownloadMessage::Kind::failed));
    EXPECT_FALSE(downloadMessageStays(DownloadMessage::Kind::finished));
    EXPECT_FALSE(downloadMessageStays(DownloadMessage::Kind::cancelled));
    struct Case {
        DownloadMessage::Kind kind;
        bool focused;
        bool notifies;
    } cases[] = {
        {DownloadMessage::Kind::finished, false, true},   {DownloadMessage::Kind::failed, false, true},
        {DownloadMessage::Kind::cancelled, false, false}, {DownloadMessage::Kind::finished, true, false},
        {DownloadMessage::Kind::failed, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(notifiesDownloadEnd(c.kind, c.focused), c.notifies);
}

// Names go into the texts unchanged, including a number added on saving.
TEST(DownloadPolicy, TextsNameTheFileAndFolder) {
    EXPECT_EQ(downloadProgressText("이름.pdf"), "이름.pdf 내려받는 중…");
    EXPECT_EQ(downloadFinishedText("이름 (1).pdf", "Downloads"),
              "이름 (1).pdf 파일을 Downloads 폴더에 내려받았습니다.");
    EXPECT_EQ(downloadFailedText("이름.pdf"), "이름.pdf 파일을 내려받지 못했습니다.");
    EXPECT_EQ(downloadCancelledText("이름.pdf"), "이름.pdf 파일 내려받기를 취소했습니다.");
}

}  // namespace
}  // namespace qb
