#pragma once

// The scripts the backend injects into every frame, and the plain rules that
// read their messages. WebKitGTK tells neither which frame a link click
// targets nor whether a page left the window size unset, so the page reports
// both itself.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qb::gtk {

// The isolated script world that carries the click reports; page scripts
// cannot reach it.
inline constexpr const char* kScriptWorld = "quillbay";
// Message channels.
inline constexpr const char* kLinkClickHandler = "qbLinkClick";
inline constexpr const char* kWindowOpenHandler = "qbWindowOpen";

// Runs in the isolated world of every frame: reports each click on a link
// (href, whether the frame is the top one, whether its parent is, target).
extern const char* const kLinkClickScript;
// Runs in the page world of every frame: wraps window.open so the features
// text is posted before the engine asks for the window, and an end mark after.
extern const char* const kWindowOpenScript;

// One reported link click.
struct LinkClick {
    std::string href;
    bool isTop = true;
    bool parentIsTop = true;
    std::string target;
};

// Decodes a click report (a JSON text); nothing when it is malformed.
std::optional<LinkClick> parseLinkClick(std::string_view json);

// The frame the navigation to `uri` targets, from the latest report of a click
// on a link to it; that report and all older ones are used up. Nothing when no
// report names the address (the click was not seen).
std::optional<TargetFrame> matchLinkClick(std::deque<LinkClick>& reports, std::string_view uri);

// The frame a reported click navigates: the main frame for the top frame's
// own links and for _top, for _parent from a direct child; else a sub-frame.
TargetFrame linkTargetFrame(const LinkClick& click);

// A window.open report: the features text (absent when the page passed none)
// at the start of the call, or the end mark.
struct WindowOpenMessage {
    bool begins = false;
    std::optional<std::string> features;
};
std::optional<WindowOpenMessage> parseWindowOpenMessage(std::string_view json);

// The width and height of a window.open features text, read as the engine
// reads it: keys are case-insensitive, "innerWidth"/"innerHeight" are
// synonyms, a bare key or yes/true counts 1, other values take their leading
// integer (0 when there is none). Keys that are not given stay absent.
WindowFeatures parseWindowFeatures(std::string_view features);

}  // namespace qb::gtk
