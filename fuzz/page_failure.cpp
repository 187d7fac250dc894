// The insecure-connection page around any host, the crash page around any
// address that parses, and the crash page's target for any shown address.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "browser/builtin_pages.h"
#include "browser/page_failure.h"
#include "fuzz/fuzz_check.h"
#include "platform/ascii.h"

namespace {

// The character references htmlEscaped makes, undone; nothing for an ampersand
// that starts none.
std::optional<std::string> unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kReferences[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    while (!text.empty()) {
        if (text.front() != '&') {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        bool known = false;
        for (const auto& [reference, plain] : kReferences) {
            if (text.starts_with(reference)) {
                out += plain;
                text.remove_prefix(reference.size());
                known = true;
                break;
            }
        }
        if (!known) return std::nullopt;
    }
    return out;
}

std::size_t markup(std::string_view page) {
    return static_cast<std::size_t>(
        std::count_if(page.begin(), page.end(), [](char c) { return c == '<' || c == '>' || c == '"' || c == '\''; }));
}

// `page` is `empty` with `inserted` put in at the first place they differ.
std::string_view insertedText(const std::string& page, const std::string& empty, std::size_t at) {
    QB_FUZZ_CHECK(page.size() >= empty.size());
    QB_FUZZ_CHECK(page.compare(0, at, empty, 0, at) == 0);
    QB_FUZZ_CHECK(page.compare(page.size() - (empty.size() - at), empty.size() - at, empty, at) == 0);
    return std::string_view(page).substr(at, page.size() - empty.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The host is text, never markup; the page has no way on whatever it says.
    if (!text.empty()) {
        static const std::string kMarked = qb::insecureConnectionPageHTML("\x01");
        static const std::string kEmpty = [] {
            std::string page = kMarked;
            page.erase(page.find('\x01'), 1);
            return page;
        }();
        const std::size_t at = kMarked.find('\x01');
        const std::string page = qb::insecureConnectionPageHTML(text);
        const std::string_view host = insertedText(page, kEmpty, at);
        QB_FUZZ_CHECK(markup(host) == 0);
        QB_FUZZ_CHECK(unescaped(host) == text);
    }

    // The link's address is the target's, escaped; the markup around it is fixed.
    if (const std::optional<qb::Url> url = qb::Url::parse(text)) {
        static const std::string kTemplate = qb::crashPageHTML(qb::Url::parse("x:"));
        static const std::size_t kAt = kTemplate.find("<a href=\"x:\"") + 9;
        static const std::size_t kTail = kTemplate.size() - kAt - 2;
        const std::string page = qb::crashPageHTML(url);
        QB_FUZZ_CHECK(page.size() >= kAt + kTail);
        QB_FUZZ_CHECK(page.compare(0, kAt, kTemplate, 0, kAt) == 0);
        QB_FUZZ_CHECK(page.compare(page.size() - kTail, kTail, kTemplate, kAt + 2) == 0);
        const std::string_view href = std::string_view(page).substr(kAt, page.size() - kAt - kTail);
        QB_FUZZ_CHECK(markup(href) == 0);
        QB_FUZZ_CHECK(unescaped(href) == url->absoluteString());
    }

    // A crash page never leads to a page of another scheme than the web's, nor
    // anywhere but the shown page or the start.
    static const qb::Url kStart = *qb::Url::parse("https://quillbay.kr/");
    const std::optional<qb::Url> shown = qb::Url::parse(text);
    for (const bool isPopup : {false, true}) {
        const std::optional<qb::Url> target = qb::crashReloadTarget(shown, kStart, isPopup);
        if (!target) {
            QB_FUZZ_CHECK(isPopup);
            continue;
        }
        const std::string scheme = qb::asciiLowercased(target->scheme());
        QB_FUZZ_CHECK(target->absoluteString() == kStart.absoluteString() ||
                      (shown && target->absoluteString() == shown->absoluteString()));
        QB_FUZZ_CHECK(scheme == "http" || scheme == "https");
    }
    return 0;
}
