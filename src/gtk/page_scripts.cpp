/*
 * Works out which frame a clicked link will navigate and what window size a page asks for, both
 * from JSON messages posted by injected scripts. A click report is decoded by parseLinkClick and
 * later used up by matchLinkClick when a navigation to the same address comes. For window.open,
 * parseWindowOpenMessage decodes the marks around the call and parseWindowFeatures turns the
 * features text into numbers. The functions keep no state: the caller owns the report queue and
 * must add at the back, because matching treats the back as newest.
 */
#include "gtk/page_scripts.h"

#include "platform/ascii.h"

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

namespace qb::gtk {

// Walks the event's path from the innermost node outwards and reports the first link, so a click
// on an image inside a link counts for the link. A link without a target of its own takes that of
// the first base element that has one. An SVG link's address is resolved here because its href
// property is not a plain string. The channel name in the text must equal kLinkClickHandler;
// without that channel the script does nothing.
const char* const kLinkClickScript = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.qbLinkClick;
  if (!channel) return;
  var XHTML = 'http://www.w3.org/1999/xhtml';
  var SVG = 'http://www.w3.org/2000/svg';
  var XLINK = 'http://www.w3.org/1999/xlink';
  // The absolute address a link element leads to, or null.
  function hrefOf(node) {
    if (!node || node.nodeType !== 1) return null;
    if (node.namespaceURI === XHTML && (node.localName === 'a' || node.localName === 'area') &&
        node.hasAttribute('href'))
      return String(node.href);
    if (node.namespaceURI === SVG && node.localName === 'a') {
      var raw = node.getAttribute('href');
      if (raw === null) raw = node.getAttributeNS(XLINK, 'href');
      if (raw === null) return null;
      try { return new URL(raw, document.baseURI).href; } catch (e) { return null; }
    }
    return null;
  }
  function report(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var href = hrefOf(path[i]);
      if (href === null) continue;
      var target = path[i].getAttribute('target');
      if (!target) {
        var base = document.querySelector('base[target]');
        target = base ? base.getAttribute('target') : '';
      }
      channel.postMessage(JSON.stringify({
        href: href,
        top: window === window.top,
        parentIsTop: window.parent === window.top,
        target: String(target || '')
      }));
      return;
    }
  }
  // Before the page's handlers, and again after them: a handler may rewrite the address.
  window.addEventListener('click', report, true);
  window.addEventListener('click', function (event) { if (!event.defaultPrevented) report(event); }, false);
})();)JS";

// post, stringify and apply are taken at injection, so a page that replaces them later does not
// change the reports. The finally block posts the end mark even when the native call throws. An
// omitted features argument is sent as null, which parseWindowOpenMessage leaves absent, while an
// empty text stays a text.
const char* const kWindowOpenScript = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.qbWindowOpen;
  var nativeOpen = window.open;
  if (!channel || typeof nativeOpen !== 'function') return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var apply = Function.prototype.apply;
  window.open = function open(url, target, features) {
    post(stringify({ begin: true, features: features === undefined ? null : String(features) }));
    try {
      return apply.call(nativeOpen, window, arguments);
    } finally {
      post(stringify({ begin: false }));
    }
  };
})();)JS";

namespace {

bool isFeatureSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '=' || c == ',';
}

std::string lowerASCII(std::string_view text) { return asciiLowercased(std::string(text)); }

// The engine's reading of one feature value.
double featureNumber(std::string_view value) {
    // A bare "width" and an empty "width=" both arrive here as an empty value. The comparison is
    // exact because the caller has lowercased the text.
    if (value.empty() || value == "yes" || value == "true") return 1;
    std::size_t i = 0;
    while (i < value.size() &&
           (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\f' || value[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    int number = 0;
    auto [end, error] = std::from_chars(value.data() + i, value.data() + value.size(), number);
    // Text after the digits is ignored, so "640px" gives 640 and "1.5" gives 1. No digits, or a
    // number too large for int, gives 0.
    if (error != std::errc() || end == value.data() + i) return 0;
    return negative ? -static_cast<double>(number) : static_cast<double>(number);
}

}  // namespace

std::optional<LinkClick> parseLinkClick(std::string_view json) {
    // Malformed text yields a discarded value instead of an exception, and that fails the object
    // check.
    auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    auto href = document.find("href");
    auto top = document.find("top");
    auto parentIsTop = document.find("parentIsTop");
    auto target = document.find("target");
    if (href == document.end() || !href->is_string() || top == document.end() || !top->is_boolean() ||
        parentIsTop == document.end() || !parentIsTop->is_boolean() || target == document.end() || !target->is_string())
        return std::nullopt;
    return LinkClick{href->get<std::string>(), top->get<bool>(), parentIsTop->get<bool>(), target->get<std::string>()};
}

std::optional<TargetFrame> matchLinkClick(std::deque<LinkClick>& reports, std::string_view uri) {
    // Newest first: the report after the page's own handlers carries the
    // address the engine is asked about.
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        if (it->href != uri) continue;
        const TargetFrame frame = linkTargetFrame(*it);
        // it.base() points one past the match, so the match goes too: with A, B, C queued and B
        // matched, A and B are erased and C stays. The frame is read first because this destroys
        // the report.
        reports.erase(reports.begin(), it.base());
        return frame;
    }
    return std::nullopt;
}

TargetFrame linkTargetFrame(const LinkClick& click) {
    const std::string target = lowerASCII(click.target);
    if (target.empty() || target == "_self") return click.isTop ? TargetFrame::Main : TargetFrame::Sub;
    if (target == "_top") return TargetFrame::Main;
    // A top frame is its own parent, so _parent there means the main frame too.
    if (target == "_parent") return (click.isTop || click.parentIsTop) ? TargetFrame::Main : TargetFrame::Sub;
    // A named frame. Names of other top-level windows come as new-window requests.
    return TargetFrame::Sub;
}

std::optional<WindowOpenMessage> parseWindowOpenMessage(std::string_view json) {
    auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    auto begin = document.find("begin");
    if (begin == document.end() || !begin->is_boolean()) return std::nullopt;
    WindowOpenMessage message;
    message.begins = begin->get<bool>();
    if (auto features = document.find("features"); features != document.end() && features->is_string())
        message.features = features->get<std::string>();
    return message;
}

WindowFeatures parseWindowFeatures(std::string_view text) {
    // Tokenised as HTML tokenises the features argument; a later key overrides
    // an earlier one, synonyms included.
    WindowFeatures features;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && isFeatureSeparator(text[i])) ++i;
        const std::size_t nameBegin = i;
        while (i < n && !isFeatureSeparator(text[i])) ++i;
        const std::string name = lowerASCII(text.substr(nameBegin, i - nameBegin));
        // Looks for the equals sign past whitespace, so "width = 400" is one pair. A comma or
        // another word ends the search with the value left empty: "width height=300" gives width 1
        // and height 300.
        while (i < n && text[i] != '=') {
            if (text[i] == ',' || !isFeatureSeparator(text[i])) break;
            ++i;
        }
        std::string value;
        if (i < n && isFeatureSeparator(text[i])) {
            while (i < n && isFeatureSeparator(text[i])) {
                // Stopping at the comma keeps "width=,height=300" from taking "height" as the
                // width's value.
                if (text[i] == ',') break;
                ++i;
            }
            const std::size_t valueBegin = i;
            while (i < n && !isFeatureSeparator(text[i])) ++i;
            value = lowerASCII(text.substr(valueBegin, i - valueBegin));
        }
        if (name == "width" || name == "innerwidth") features.width = featureNumber(value);
        if (name == "height" || name == "innerheight") features.height = featureNumber(value);
    }
    return features;
}

}  // namespace qb::gtk
