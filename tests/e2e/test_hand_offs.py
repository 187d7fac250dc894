"""What a window hands to the system: a custom scheme only after the user says so on the window
(취소 on the left and the default, 열기 on the right); one user action hands out at most one URL
however many links its script clicks, and a script's address still goes out 1.5 s after the click;
a foreign frame hands out nothing without a click; script addresses are never handed out; a
question goes when its page moves on to another site's. Where the app turns compositing off
through the engine's own variable, its web process has it and the program a link goes to does
not."""

from accessibility import ACCESSIBLE_ENV, app_dialogs
from harness import UNSET_ENGINE_VARIABLES, Session, check, click_element, main, wait_for, wait_record

CUSTOM = "x-qb-test://run?cmd=1"
QUESTION = "외부 프로그램에서 여시겠습니까?"
LATE_MAIL = "mailto:late@quillbay.kr"


def test(args):
    with Session(args) as s:
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=s.server.base + "/handoff.html",
                                   QB_HARDWARE_ACCELERATION="never"))
        window = app.wait_main_window()
        page = wait_record(s, page="handoff", event="load", top=True)
        wait_record(s, page="handoff-frame", event="frame-storm", what="the foreign frame's storm without a click")

        # One click, twenty telephone links: one reaches the handler.
        click_element(window, page, "storm")
        wait_record(s, page="handoff", event="storm")
        wait_for(lambda: s.handled_urls() == ["tel:+82-2-0000-1000-x"], 15, "the storm's first link at its handler")
        check(s.handler_environments() == [UNSET_ENGINE_VARIABLES],
              f"the handler inherited the engine's variable: {s.handler_environments()}")
        environments = []
        for pid in app.web_processes():
            with open(f"/proc/{pid}/environ", "rb") as f:
                environments.append(f.read().split(b"\0"))
        check(environments and all(b"WEBKIT_DISABLE_COMPOSITING_MODE=1" in e for e in environments),
              "the web process does not have compositing off through the engine's variable")

        def ask():
            click_element(window, page, "custom")
            dialog = app.wait_new_window([window], what="the question before a custom scheme")
            check(f"0x{window.id:x}" in dialog.prop("WM_TRANSIENT_FOR"), "the question is not on its window")
            shown = wait_for(lambda: app_dialogs(s, app), 20, "the question's texts")
            check(len(shown) == 1 and QUESTION in shown[0]["labels"] and "x-qb-test" in shown[0]["labels"],
                  f"the question reads {shown}")
            check(shown[0]["buttons"] == ["취소", "열기"], f"buttons from left to right: {shown[0]['buttons']}")
            return dialog

        # Return answers the default, 취소: nothing is handed out.
        dialog = ask()
        dialog.key("Return")
        wait_for(lambda: dialog not in app.windows(), 10, "the question to close")
        wait_record(s, page="handoff", event="after-click", clicked=CUSTOM)
        check(s.handled_urls() == ["tel:+82-2-0000-1000-x"], f"handed out after 취소: {s.handled_urls()}")

        # 열기, a real click on the right-hand button: handed to its program.
        dialog = ask()
        g = dialog.geometry()
        dialog.click(g["width"] * 3 // 4, g["height"] - 22)
        wait_for(lambda: s.handled_urls() == ["tel:+82-2-0000-1000-x", CUSTOM], 15, "the custom address at its handler")

        # A script address aimed at a new window goes nowhere.
        click_element(window, page, "blank-js")
        wait_record(s, page="handoff", event="after-click", clicked="javascript:void(0)")
        check(app.windows() == [window], f"windows: {app.windows()}")
        check(s.handled_urls() == ["tel:+82-2-0000-1000-x", CUSTOM], f"handed out: {s.handled_urls()}")

        # A script's mail address 1.5 s after the click still goes out: a click lasts as long as
        # it does in a browser.
        click_element(window, page, "late-mail")
        wait_record(s, page="handoff", event="late-mail")
        wait_for(lambda: s.handled_urls()[-1:] == [LATE_MAIL], 15, "the late mail address at its handler")

        # The page moves on to another site's while its question is up: the question goes with it,
        # and nothing is handed out.
        handed = s.handled_urls()
        click_element(window, page, "custom-away")
        wait_record(s, page="handoff", event="custom-away")
        dialog = app.wait_new_window([window], what="the question before the page moves on")
        wait_record(s, page="asking", event="load", top=True, _host=f"localhost:{s.server.port}",
                    what="the other site's page")
        wait_for(lambda: dialog not in app.windows(), 10, "the question to go with the page that asked")
        check(app.windows() == [window], f"windows after the page moved on: {app.windows()}")
        check(s.handled_urls() == handed, f"handed out after the question went: {s.handled_urls()}")


if __name__ == "__main__":
    main(test)
