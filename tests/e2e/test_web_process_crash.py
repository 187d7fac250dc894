"""When the web process behind a window dies (here: killed with SIGKILL), the window shows a
page that says so instead of freezing, popups too; its button (reached with the keyboard)
loads the page that was shown. A crash right after the user's last key reloads the page by
itself, once."""

import os
import signal
import time

from harness import Session, check, click_element, main, wait_for, wait_record

CRASH_TITLE = "페이지를 표시하지 못했습니다"
INDEX_TITLE = "퀼베이 — 오늘의 이야기"


def kill_web_processes(app):
    pids = wait_for(app.web_processes, 10, "the app's web process")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        wait_record(s, page="index", event="load", top=True)
        wait_for(lambda: window.title() == INDEX_TITLE, 15, "the page title")

        # No click or key in the window yet: the crash page.
        killed = kill_web_processes(app)
        wait_for(lambda: window.title() == CRASH_TITLE, 20, "the crash page")
        check(app.alive(), "the app died with its web process")
        check(not set(killed) & set(app.web_processes()), "the killed process is still there")

        # The button (the page's only focusable element) loads the page that was shown.
        pressed = time.monotonic()
        window.key("Tab")
        window.key("Return")
        index = wait_record(s, page="index", event="load", top=True, after=pressed)
        wait_for(lambda: window.title() == INDEX_TITLE, 15, "the page title again")

        # A crash right after a key: the page comes back by itself.
        window.key("shift")
        pressed = time.monotonic()
        kill_web_processes(app)
        index = wait_record(s, page="index", event="load", top=True, after=pressed)
        check(window.title() != CRASH_TITLE, "the crash page showed for a crash right after a key")

        # Only once per page; and a popup, where the user did nothing, gets the crash page too.
        click_element(window, index, "popup")
        popup_window = app.wait_new_window([window], what="the popup")
        wait_record(s, page="popup", event="load")
        kill_web_processes(app)
        wait_for(lambda: window.title() == CRASH_TITLE, 20, "the crash page after a second crash")
        wait_for(lambda: popup_window.title() == CRASH_TITLE, 20, "the crash page in the popup")


if __name__ == "__main__":
    main(test)
