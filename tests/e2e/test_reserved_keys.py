"""Keys a page cannot keep. A page that cancels every keydown of F11, Ctrl+W and Ctrl+Q gets them,
and the app acts all the same: F11 turns full screen on and off (the page sees each press),
Ctrl+W closes the popup it was pressed in, Ctrl+Q quits. (A close or quit asks the page to leave
at once, which may come before a key still queued behind its Ctrl in the engine: those two are
proved by what the app does.)"""

import time

from harness import Session, check, click_element, main, wait_for, wait_record


def full_screen(window):
    return "_NET_WM_STATE_FULLSCREEN" in window.prop("_NET_WM_STATE")


def test(args):
    with Session(args) as s:
        start = s.server.base + "/keep-keys.html"
        app = s.start_app(env={"QB_START": start})
        window = app.wait_main_window()
        page = wait_record(s, page="keep-keys", event="load", top=True, href=start)

        def click_editor(target, view, popup):
            t = time.monotonic()
            click_element(target, view, "editor")
            wait_record(s, event="editor-click", popup=popup, after=t, what="the page to see the click")

        click_editor(window, page, False)

        def pressed(target, keys, key, **match):
            t = time.monotonic()
            target.key(keys)
            seen = wait_record(s, event="kept-key", key=key, after=t, what=f"the page to see {keys}", **match)
            check(seen["prevented"], f"the page did not cancel {keys}: {seen}")

        pressed(window, "F11", "F11", popup=False)
        wait_for(lambda: full_screen(window), 10, "F11 to make the window full screen")
        g = window.geometry()
        screen_w, screen_h = (int(n) for n in s.screen.split("x")[:2])
        check((g["width"], g["height"]) == (screen_w, screen_h), f"full screen window at {g}")
        pressed(window, "F11", "F11", popup=False)
        wait_for(lambda: not full_screen(window), 10, "F11 to end full screen")

        # Ctrl+W in a popup whose page keeps it: the popup closes.
        t = time.monotonic()
        click_element(window, page, "popup")
        popup = app.wait_new_window([window], what="the popup")
        popup_page = wait_record(s, page="keep-keys", event="load", href=start + "?popup=1", after=t)
        click_editor(popup, popup_page, True)
        popup.key("ctrl+w")
        wait_for(lambda: popup not in app.windows(), 10, "Ctrl+W to close the popup")
        check(app.alive() and window in app.windows(), "Ctrl+W in the popup closed more than the popup")

        # Ctrl+Q in the main window: the app quits.
        window.key("ctrl+q")
        code = app.wait_exit(20)
        check(code == 0, f"Ctrl+Q ended the app with {code}")


if __name__ == "__main__":
    main(test)
