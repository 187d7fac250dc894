"""The user agent: pages, their requests and popups see the engine's prefix followed by the
application name; the update check sends its own product token."""

import plistlib
import os

from harness import UA_SUFFIX, Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)

        document = s.server.wait_for_request(lambda r: r["path"] == "/", 10, "the start page request")
        ua = document["user_agent"]
        check(ua.endswith(" " + UA_SUFFIX), f"page request User-Agent {ua!r} does not end with {UA_SUFFIX!r}")
        check(ua.startswith("Mozilla/5.0 ") and "AppleWebKit/" in ua, f"unexpected engine prefix in {ua!r}")
        check(ua.count("Version/") == 1 and ua.count("Safari/") == 1, f"engine's own version left in {ua!r}")
        check(index["ua"] == ua, f"navigator.userAgent {index['ua']!r} differs from the header {ua!r}")
        # Sub-resources and the frame's foreign page carry it too.
        for path in ("/site.js", "/style.css", "/frame.html"):
            request = s.server.wait_for_request(lambda r: r["path"] == path, 10, f"a request for {path}")
            check(request["user_agent"] == ua, f"{path} was fetched with {request['user_agent']!r}")

        # A popup shares the configuration, so the same user agent.
        click_element(window, index, "popup")
        app.wait_new_window([window], what="the popup")
        popup = wait_record(s, page="popup", event="load")
        check(popup["ua"] == ua, f"popup user agent {popup['ua']!r}")

        # The update check (about 3 s after launch) identifies the product and its version.
        with open(os.path.join(s.work, "Quillbay.app", "Info.plist"), "rb") as f:
            version = plistlib.load(f).get("CFBundleShortVersionString", "0")
        feed = s.server.wait_for_request(lambda r: r["path"] == "/status/404", 20, "the update check")
        check(feed["user_agent"] == f"QuillbayDesktop/{version} (linux)",
              f"update check User-Agent {feed['user_agent']!r}")


if __name__ == "__main__":
    main(test)
