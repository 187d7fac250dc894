"""Quieter downloads. The desktop hears of a download's end only while its window is not in
front (and a finished one's 열기 there opens the file); the end message lies over the bottom of the page and never moves it (read back from the
screen: the page's top block stays where it was, the message covers part of the bottom block);
a failure's message stays when the next download's comes; every message goes by itself after
10 s (not while the pointer rests on them) and at the next page; 폴더 열기 asks the file manager to show the file (ShowItems); the 파일
menu's "내려받은 파일" lists this session's downloads with their state."""

import os
import urllib.parse

from accessibility import ACCESSIBLE_ENV, window_texts
from download_support import (FileManagerRecorder, Screen, button_box, click_at, expect_alive, folder_of, labels, press,
                              wait_label)
from harness import Session, check, element_region, main, run_tool, wait_for, wait_record
from test_downloads import open_files_with_fake_handler
from test_permissions import NotificationServer, click_button
from update_support import start_session_bus

PINK = (250, 20, 160)
GREEN = (20, 200, 40)
FAILED = "broken.bin 파일을 내려받지 못했습니다."
FINISHED = "보고서.pdf 파일을 Downloads 폴더에 내려받았습니다."


def test(args):
    with Session(args) as s:
        bus = start_session_bus(s)
        notifications = NotificationServer(s, bus)
        file_manager = FileManagerRecorder(s, bus)
        open_files_with_fake_handler(s)
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=s.server.base + "/downloads-more.html#late"),
                          bus_address=bus)
        window = app.wait_main_window()
        view = wait_record(s, page="downloads-more", event="view", top=True)
        top = element_region(window, view, "top-mark")
        bottom = element_region(window, view, "bottom-mark")
        wait_for(lambda: (screen := Screen(s, window)).shows(top, PINK) and screen.shows(bottom, GREEN), 20,
                 "the page's blocks on screen")

        # Two ends while the window is not in front: the desktop hears of both, and a finished one's 열기
        # there opens the file.
        press(s, window, "Return")
        press(s, window, "Tab")
        press(s, window, "Return")
        wait_label(s, app, "broken.bin 내려받는 중…", what="the row of the download that will fail")
        before = s.server.records()[-1]["_time"]
        run_tool(["xdotool", "windowminimize", "--sync", str(window.id)], s.env, check=False)
        wait_record(s, after=before, page="downloads-more", event="blur", what="the window out of the user's way")
        s.server.release_abort()
        sent = wait_for(lambda: len(n := notifications.calls("Notify")) == 2 and n, 30, "both ends on the desktop")
        finished = [n for n in sent if n["summary"] == "내려받기 완료"]
        check(len(finished) == 1 and finished[0]["body"] == "late.pdf 파일을 Downloads 폴더에 내려받았습니다." and
              [n["summary"] for n in sent if n is not finished[0]] == ["내려받기 실패"], f"on the desktop: {sent}")
        notifications.invoke(finished[0]["id"], "button-1")
        wait_for(lambda: [urllib.parse.unquote(u.removeprefix("file://")) for u in s.handled_urls()] ==
                 [os.path.join(folder_of(s), "late.pdf")], 15, "the notification's file at its program")
        window.activate()
        wait_label(s, app, FAILED, what="the failure's message")
        # The pointer rests on the messages: none goes while the user may be reading.
        g = window.geometry()
        run_tool(["xdotool", "mousemove", "--window", str(window.id), str(g["width"] // 2), str(g["height"] - 12)],
                 s.env)

        # A finished one while the window is in front: only the window says it, beside the failure.
        press(s, window, "Tab")
        press(s, window, "Return")
        wait_label(s, app, FINISHED, what="the finished download's message")
        check(FAILED in labels(s, app), f"the failure's message was replaced: {labels(s, app)}")
        check(len(notifications.calls("Notify")) == 2, f"the desktop heard of more: {notifications.calls('Notify')}")

        # Over the page, not above it: the top block has not moved, the message covers the bottom block's
        # lower part, and its upper part still shows.
        screen = Screen(s, window)
        check(screen.shows((top[0], top[1], top[2], 4), PINK), "the page moved down")
        folder_button = wait_for(lambda: button_box(s, app, "폴더 열기"), 20, "the message's 폴더 열기")
        g = window.geometry()
        bx, by, bw, bh = folder_button[0] - g["x"], folder_button[1] - g["y"], folder_button[2], folder_button[3]
        check(bottom[1] <= by and by + bh <= bottom[1] + bottom[3], f"the message {folder_button} is not over "
                                                                      f"the page's bottom {bottom}")
        check(not screen.shows((bx, by, bw, bh), GREEN), "the message is not drawn over the page")
        check(screen.shows((bottom[0], bottom[1], bottom[2], 4), GREEN), "the message covers the whole page")
        if os.environ.get("QB_DOWNLOAD_SCREENSHOT"):
            s.screenshot(os.environ["QB_DOWNLOAD_SCREENSHOT"], window)

        # 폴더 열기: the file manager shows the file.
        click_at(s, folder_button)
        shown = wait_for(lambda: file_manager.calls("ShowItems"), 20, "ShowItems at the file manager")
        path = urllib.parse.unquote(urllib.parse.urlsplit(shown[0]["uris"][0]).path)
        check(path == os.path.join(folder_of(s), "보고서.pdf"), f"ShowItems was given {shown}")

        # Both go by themselves once the pointer has left them.
        run_tool(["xdotool", "mousemove", "--window", str(window.id), str(g["width"] // 2), "120"], s.env)
        wait_for(lambda: not any(t in x for x in labels(s, app) for t in (FAILED, FINISHED)), 40,
                 "the messages to go by themselves")

        # A new page takes a message away at once.
        window.activate()
        press(s, window, "Return")
        wait_label(s, app, "보고서 (1).pdf 파일을", what="the next message")
        press(s, window, "Tab")
        press(s, window, "Return")
        wait_record(s, page="page2", event="load", what="the next page")
        wait_for(lambda: not any("보고서 (1).pdf" in x for x in labels(s, app)), 10, "the message to go with the page")

        # The list of this session's downloads, one menu item away.
        known = app.windows()
        click_button(s, app, "파일", role="menu")
        click_button(s, app, "내려받은 파일", role="menu item")
        listed = app.wait_new_window(known, what="the list of downloads")
        check(listed.title() == "내려받은 파일" and listed.geometry()["mapped"], f"the list: {listed.title()}")
        texts = wait_for(lambda: (t := window_texts(s, app)) and "보고서 (1).pdf" in t["labels"] and t, 20,
                         "the list's lines")
        for name in ("late.pdf", "broken.bin", "보고서.pdf", "보고서 (1).pdf"):
            check(name in texts["labels"], f"{name} is not listed: {texts['labels']}")
        check(texts["labels"].count("완료") >= 3 and "실패" in texts["labels"], f"the states: {texts['labels']}")
        check(len([b for b in texts["buttons"] if b[0] == "폴더 열기"]) >= 3, f"the list's buttons: {texts['buttons']}")
        expect_alive(app, "after the list")


if __name__ == "__main__":
    main(test)
