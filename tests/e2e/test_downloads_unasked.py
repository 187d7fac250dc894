"""No download nobody asked for: a foreign frame that tries, without a click, to save a data:
file, a blob: file, a web file and a navigation to data: leaves nothing in the download folder;
one click that starts two downloads gets one question on its window ("이 사이트에서 여러 파일을
내려받으려고 합니다."), whose 차단 (on the left, and what Escape answers) keeps only the first and
whose 허용 lets the second through as well. Keys are real and the page records each."""

from accessibility import app_dialogs
from download_support import start_on_page, expect_alive, folder_of, listing, press
from harness import Session, check, main, wait_for, wait_record
from update_support import start_session_bus
from test_permissions import click_button


def question(session, app):
    dialogs = wait_for(lambda: app_dialogs(session, app) or None, 20, "the window's question")
    check(len(dialogs) == 1, f"expected one question, found {dialogs}")
    return dialogs[0]


def test(args):
    with Session(args) as s:
        bus = start_session_bus(s)
        app, window = start_on_page(s, bus, "two")
        wait_record(s, page="frame-downloads", event="frame-tried", top=False)
        known = app.windows()

        # One click (Return on the button), two files: the first lands, the second waits on the question.
        press(s, window, "Return")
        wait_for(lambda: listing(s) == ["one.txt"], 30, "the first file of the click")
        asked = question(s, app)
        check("이 사이트에서 여러 파일을 내려받으려고 합니다." in asked["labels"], f"the question: {asked}")
        check(sorted(asked["buttons"]) == ["차단", "허용"], f"the question's buttons: {asked}")
        dialog = app.wait_new_window(known, what="the question's window")
        check(dialog.geometry()["mapped"], "the question is not on screen")
        # Escape answers 차단: nothing more lands.
        dialog.key("Escape")
        wait_for(lambda: not app_dialogs(s, app), 20, "the question to close")

        # The next click asks again; 허용 lets its second file through.
        press(s, window, "Return")
        wait_for(lambda: listing(s) == ["one (1).txt", "one.txt"], 30, "the next click's first file")
        question(s, app)
        click_button(s, app, "허용")
        wait_for(lambda: listing(s) == ["one (1).txt", "one.txt", "two.txt"], 30, "the allowed second file")

        # Neither 차단's file nor any of the foreign frame's ever arrived.
        check(listing(s) == ["one (1).txt", "one.txt", "two.txt"], f"in {folder_of(s)}: {listing(s)}")
        expect_alive(app, "after the downloads")


if __name__ == "__main__":
    main(test)
