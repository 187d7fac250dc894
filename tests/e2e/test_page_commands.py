"""The page commands on their keys: Ctrl+Shift+L copies the address, Ctrl+Shift+O hands it to
the default browser, Ctrl+= / Ctrl+- / Ctrl+0 zoom the key window's page, Ctrl+[ and Ctrl+]
step through history, Ctrl+Shift+H goes home (to the start URL, not the QB_START page) in the
main window even when a popup is key."""

import time

from harness import Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        first = s.server.base + "/page2.html?via=start"
        app = s.start_app(env={"QB_START": first})
        window = app.wait_main_window()
        page2 = wait_record(s, page="page2", event="load", href=first)

        # Copy the page address.
        window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == first, 15, "the page address on the clipboard")

        # Open the page in the default browser.
        window.key("ctrl+shift+o")
        wait_for(lambda: s.handled_urls() == [first], 15, "the page address at the default browser")

        # Home loads the start URL, not the first page from QB_START.
        t = time.monotonic()
        window.key("ctrl+shift+h")
        index = wait_record(s, page="index", event="load", after=t)
        check(index["href"] == s.start_url, f"home loaded {index['href']}")
        wait_for(lambda: window.title() == "퀼베이 — 오늘의 이야기", 15, "the home page title")
        # The home page's own pageshow report, so that it is not taken for the step back's.
        wait_record(s, page="index", event="show", after=t)

        # Back and forward.
        t = time.monotonic()
        window.key("ctrl+bracketleft")
        back = wait_record(s, event="show", top=True, after=t)
        check(back["page"] == "page2" and back["href"] == first, f"back went to {back}")
        t = time.monotonic()
        window.key("ctrl+bracketright")
        forward = wait_record(s, event="show", top=True, after=t)
        check(forward["page"] == "index", f"forward went to {forward}")

        # Zoom: the page's CSS viewport narrows and widens by the zoom factor.
        width = forward["innerWidth"]
        for keys, factor in (("ctrl+equal", 1.1), ("ctrl+equal", 1.2), ("ctrl+minus", 1.1),
                             ("ctrl+0", 1.0), ("ctrl+minus", 0.9), ("ctrl+0", 1.0)):
            t = time.monotonic()
            window.key(keys)
            expected = width / factor
            s.server.wait_for_record(
                lambda r: r["_time"] >= t and r["event"] == "resize" and r["page"] == "index"
                and abs(r["innerWidth"] - expected) <= 1, 15, f"{keys} to give a {expected:.1f} px wide viewport")

        # With a popup key, zoom and copy act on the popup; home still goes to the main window.
        click_element(window, forward, "popup")
        popup_window = app.wait_new_window([window], what="the popup")
        popup = wait_record(s, page="popup", event="load")
        t = time.monotonic()
        popup_window.key("ctrl+equal")
        s.server.wait_for_record(
            lambda r: r["_time"] >= t and r["event"] == "resize" and r["page"] == "popup"
            and abs(r["innerWidth"] - popup["innerWidth"] / 1.1) <= 1, 15, "the popup to zoom in")
        popup_window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == s.server.base + "/popup.html", 15, "the popup's address on the clipboard")
        check(not [r for r in s.server.records("resize") if r["_time"] >= t and r["page"] == "index"],
              "zooming the popup resized the main page")

        t = time.monotonic()
        popup_window.key("ctrl+shift+h")
        home = wait_record(s, page="index", event="load", after=t)
        check(home["href"] == s.start_url and home["top"] and not home["opener"], f"home from the popup: {home}")
        check(popup_window in app.windows(), "home closed the popup")


if __name__ == "__main__":
    main(test)
