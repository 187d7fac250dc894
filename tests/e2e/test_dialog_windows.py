"""Script dialogs are modal to their own window only: with a confirm open in a popup the main
window still takes a click and a menu key. Two-button dialogs show 취소 on the left and 확인 on
the right. A page that asks again and again is offered a check box that stops its dialogs (they
then answer as cancelled, unseen) until it shows another page, and the quit key works while a
dialog is open."""

import time

from accessibility import ACCESSIBLE_ENV, app_dialogs
from harness import Session, check, click_element, main, wait_for, wait_record

BOX = "이 페이지에서 대화상자를 더 이상 표시하지 않음"

# From the focused default button, two steps back reach the check box (the cancel button,
# then the box); Space ticks it.
TICK_THE_BOX = ("shift+Tab", "shift+Tab", "space")


def is_on(dialog, parent):
    return f"0x{parent.id:x}" in dialog.prop("WM_TRANSIENT_FOR")


def click_button_half(dialog, right):
    """A real click on the left or right half of the dialog's bottom button row."""
    g = dialog.geometry()
    dialog.click(g["width"] * (3 if right else 1) // 4, g["height"] - 22)


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)

        # A confirm in the popup: the popup's dialog, on the popup.
        click_element(window, index, "popup")
        popup_window = app.wait_new_window([window], what="the popup")
        popup = wait_record(s, page="popup", event="load")
        click_element(popup_window, popup, "signout")
        popup_dialog = app.wait_new_window([window, popup_window], what="the popup's confirm")
        check(is_on(popup_dialog, popup_window), "the popup's confirm is not on the popup")

        # Meanwhile the main window takes a menu key (copy the page address) ...
        window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == s.start_url, 15, "the main window's address on the clipboard")
        # ... and a click, which its page answers with an alert of its own once the web
        # process it shares with the popup is free again.
        click_element(window, index, "alert")
        popup_dialog.key("Return")
        check(wait_record(s, page="popup", event="confirm")["answer"] is True, "the popup's confirm")
        main_alert = app.wait_new_window([window, popup_window], what="the main page's alert after the click")
        check(is_on(main_alert, window), "the main page's alert is not on the main window")
        main_alert.key("Return")
        wait_record(s, page="index", event="alert-done")
        s.end_app(app)

        # A page that asks six times in a row.
        loop = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=s.server.base + "/loop.html"))
        loop_window = loop.wait_main_window()

        def answer(turn, after=None):
            return wait_record(s, page="loop", event="loop", turn=turn, after=after,
                               what=f"the loop page's answer {turn + 1}")["answer"]

        def next_dialog(what, box):
            dialog = loop.wait_new_window([loop_window], what=what)
            check(is_on(dialog, loop_window), f"{what} is not on its window")
            shown = wait_for(lambda: app_dialogs(s, loop), 20, f"the texts of {what}")
            check(len(shown) == 1 and shown[0]["buttons"] == ["취소", "확인"],
                  f"{what}: buttons from left to right {shown}")
            check(shown[0]["checks"] == ([BOX] if box else []), f"{what}: check boxes {shown[0]['checks']}")
            return dialog

        # 확인 is the right-hand button, 취소 the left-hand one.
        click_button_half(next_dialog("the first confirm", box=False), right=True)
        check(answer(0) is True, "확인 on the right did not confirm")
        click_button_half(next_dialog("the second confirm", box=True), right=False)
        check(answer(1) is False, "취소 on the left did not cancel")
        # Following closely on the last one, the third offers the box; ticked, it stops the rest.
        third = next_dialog("the third confirm", box=True)
        third.key(*TICK_THE_BOX)
        third.key("Return")
        check(answer(2) is True, "Return did not confirm the third")
        check([answer(turn) for turn in (3, 4, 5)] == [False, False, False],
              "stopped dialogs did not answer as cancelled")
        check(loop.windows() == [loop_window], f"a stopped dialog showed: {loop.windows()}")

        # Another page load shows the page's dialogs again; the quit key works in one.
        reloaded = time.monotonic()
        loop_window.key("ctrl+r")
        wait_record(s, page="loop", event="load", after=reloaded)
        again = next_dialog("the first confirm after the reload", box=False)
        again.key("ctrl+q")
        check(loop.wait_exit(20) == 0, "the app did not quit from the dialog")


if __name__ == "__main__":
    main(test)
