"""Where link clicks go: a foreign link in the main window goes to the default browser while
the page stays (also when aimed at a new window); a telephone link goes to its handler; a
foreign page inside a frame loads, and a link clicked inside that frame navigates the frame;
a script may take the main window to a foreign page; in a popup a foreign link stays in the
popup and a mail link goes to the mail handler. Without a GPU the app has the engine paint on
the CPU, in its web process only: the browser a link goes to does not inherit that."""

import os

from harness import UNSET_ENGINE_VARIABLES, Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        title = "퀼베이 — 오늘의 이야기"
        foreign_url = s.server.foreign_base + "/foreign.html"
        handed = []

        def expect_handed(url, what):
            handed.append(url)
            wait_for(lambda: s.handled_urls() == handed, 15, f"{what} at its handler (expected {handed})")

        # The foreign page inside the frame loads there (a sub-frame may show any web page).
        frame = wait_record(s, page="frame", event="load")
        check(frame["top"] is False and frame["href"] == s.server.foreign_base + "/frame.html",
              f"frame report: {frame}")

        # A real click on a foreign link: handed to the default browser, page stays.
        click_element(window, index, "foreign")
        expect_handed(foreign_url, "the foreign link")
        gpu = os.path.isdir("/dev/dri") and any(name.startswith("renderD") for name in os.listdir("/dev/dri"))
        for pid in app.web_processes():
            with open(f"/proc/{pid}/environ", "rb") as f:
                cpu = b"WEBKIT_SKIA_ENABLE_CPU_RENDERING=1" in f.read().split(b"\0")
            check(cpu != gpu, f"web process {pid} paints on the CPU: {cpu}, with a GPU: {gpu}")
        check(s.handler_environments() == [UNSET_ENGINE_VARIABLES],
              f"the browser inherited the engine's variables: {s.handler_environments()}")
        after = wait_record(s, page="index", event="after-click", clicked=foreign_url)
        check(after["href"] == s.start_url and after["top"], f"the page moved: {after}")
        check(window.title() == title, f"title changed to {window.title()!r}")

        # The same aimed at a new window: no window, the default browser gets it.
        click_element(window, index, "foreign-blank")
        expect_handed(foreign_url + "?via=blank", "the new-window foreign link")
        wait_record(s, page="index", event="after-click", clicked=foreign_url + "?via=blank")
        check(app.windows() == [window], f"a window opened for a foreign link: {app.windows()}")
        check(not s.server.requests("/foreign.html"), "the app itself fetched the foreign page")

        # A telephone link goes to the system's handler from the main window too.
        click_element(window, index, "tel")
        expect_handed("tel:+82-2-1234-5678", "the tel: link")

        # A link clicked inside the frame stays in the frame, whatever its host.
        fx, fy, _, _ = index["rects"]["frame"]
        lx, ly, lw, lh = frame["rects"]["frame-link"]
        dx, dy = window.geometry()["width"] - index["innerWidth"], window.geometry()["height"] - index["innerHeight"]
        window.click(dx + fx + 1 + lx + lw // 2, dy + fy + 1 + ly + lh // 2)  # 1: the frame's border
        in_frame = wait_record(s, page="foreign", event="load")
        check(in_frame["top"] is False and in_frame["href"] == foreign_url, f"frame link report: {in_frame}")
        check(window.title() == title, f"title changed to {window.title()!r}")

        # A popup: a mail link goes out, a foreign link navigates inside it.
        click_element(window, index, "popup")
        popup_window = app.wait_new_window([window], what="the sign-in popup")
        popup = wait_record(s, page="popup", event="load")
        mail = "mailto:help@quillbay.kr?subject=%EB%A1%9C%EA%B7%B8%EC%9D%B8%20%EB%AC%B8%EC%9D%98"
        click_element(popup_window, popup, "mailto")
        expect_handed(mail, "the mail link in the popup")
        stayed = wait_record(s, page="popup", event="after-click", clicked=mail)
        check(stayed["href"] == s.server.base + "/popup.html", f"the popup moved: {stayed}")

        click_element(popup_window, popup, "popup-foreign")
        inside = wait_record(s, page="foreign", event="load", top=True)
        check(inside["opener"] and inside["href"] == foreign_url, f"the foreign page did not load in the popup: {inside}")
        wait_for(lambda: popup_window.title() == "바깥 사이트", 15, "the foreign page's title on the popup")
        check(window.title() == title, f"main title changed to {window.title()!r}")
        popup_window.key("ctrl+w")
        wait_for(lambda: app.windows() == [window], 15, "the popup to close")

        # A script (not a link click) may take the main window to a foreign page.
        click_element(window, index, "foreign-script")
        moved = wait_record(s, page="foreign", event="load", top=True, href=foreign_url + "?via=script")
        check(not moved["opener"], f"script navigation report: {moved}")
        wait_for(lambda: window.title() == "바깥 사이트", 15, "the foreign page's title on the main window")
        check(s.handled_urls() == handed, f"handed out: {s.handled_urls()}, expected {handed}")


if __name__ == "__main__":
    main(test)
