"""On Linux, closing the main window quits the app (no Dock keeps a windowless app in
sight): the window manager's close ends the process with status 0 and the window's frame
written, as the quit item does. A page that asks before it is left is asked first, and
staying keeps the window, the app and the text."""

import time

from harness import Session, check, click_element, main, run_tool, wait_for, wait_record


def close_question(app, window):
    dialog = app.wait_new_window([window], what="the question before closing")
    check(f"0x{window.id:x}" in dialog.prop("WM_TRANSIENT_FOR"), "the question is not on the main window")
    return dialog


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        wait_record(s, page="index", event="load", top=True)
        # Moved and resized before the close; the next run must come back there.
        run_tool(["xdotool", "windowsize", "--sync", str(window.id), "910", "690"], s.env, timeout=10)
        run_tool(["xdotool", "windowmove", "--sync", str(window.id), "130", "95"], s.env, timeout=10)
        placed = wait_for(lambda: (lambda g: g if (g["width"], g["height"]) == (910, 690) else None)(window.geometry()),
                          10, "the window to take 910 x 690")

        window.key("alt+F4")  # the window manager's close (openbox)
        code = app.wait_exit(20)
        check(code == 0, f"closing the main window ended the app with {code}")

        # The next run comes back where the window was closed; with a draft, the page is asked first.
        app = s.start_app(env={"QB_START": s.server.base + "/draft.html"})
        window = app.wait_main_window()
        restored = wait_for(lambda: window.geometry(), 5, "the restored window")
        check((restored["x"], restored["y"], restored["width"], restored["height"]) ==
              (placed["x"], placed["y"], placed["width"], placed["height"]),
              f"window came back at {restored}, it was closed at {placed}")
        draft = wait_record(s, page="draft", event="load", top=True, after=app.started)
        click_element(window, draft, "draft")
        window.type("draft")
        wait_record(s, page="draft", event="input", text="draft")

        window.key("alt+F4")
        dialog = close_question(app, window)
        dialog.key("Return")  # 머무르기
        wait_for(lambda: dialog not in app.windows(), 10, "the question to close")
        check(app.alive() and window in app.windows(), "staying closed the window or the app")
        typed = time.monotonic()
        window.type("!")
        wait_record(s, page="draft", event="input", text="draft!", after=typed)

        window.key("alt+F4")
        close_question(app, window).key("Right", "Return")  # 나가기
        code = app.wait_exit(20)
        check(code == 0, f"leaving the draft on close ended the app with {code}")


if __name__ == "__main__":
    main(test)
