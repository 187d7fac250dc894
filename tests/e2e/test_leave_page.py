"""A page that asks before it is left (a draft with typed text) gets the question on its
window: before the home command, and before a quit. 머무르기 (the default, Return) keeps the
page and its text; 나가기 leaves it, and the quit then ends the app."""

import time

from harness import Session, check, click_element, main, wait_for, wait_record


def leave_question(app, window, what):
    dialog = app.wait_new_window([window], what=what)
    transient = dialog.prop("WM_TRANSIENT_FOR")
    check(f"0x{window.id:x}" in transient, f"{what} is not on the page's window: {transient!r}")
    return dialog


def answer(app, dialog, keys):
    dialog.key(*keys)
    wait_for(lambda: dialog not in app.windows(), 10, "the question to close")


STAY = ("Return",)   # the default button
LEAVE = ("Right", "Return")  # the button right of the default


def test(args):
    with Session(args) as s:
        app = s.start_app(env={"QB_START": s.server.base + "/draft.html"})
        window = app.wait_main_window()
        draft = wait_record(s, page="draft", event="load", top=True)

        # Typing gives the page its user activation: from now on it may ask.
        click_element(window, draft, "draft")
        window.type("hello")
        wait_record(s, page="draft", event="input", text="hello")

        # Home (이동 > 처음 화면): asked; staying keeps the page and what was typed.
        window.key("ctrl+shift+h")
        answer(app, leave_question(app, window, "the question before home"), STAY)
        window.type(" world")
        wait_record(s, page="draft", event="input", text="hello world")
        # The window still reports the page it shows, not the address it stayed away from.
        window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == s.server.base + "/draft.html", 15, "the draft's address")

        # Asked again; leaving goes home.
        asked = time.monotonic()
        window.key("ctrl+shift+h")
        answer(app, leave_question(app, window, "the question before home, again"), LEAVE)
        wait_record(s, page="index", event="load", top=True, after=asked)

        # Back on the draft, typed into again: the quit asks too.
        window.key("ctrl+bracketleft")
        back = wait_for(lambda: [r for r in s.server.records() if r.get("page") == "draft"
                                 and r["event"] in ("load", "show") and r["_time"] > asked], 20, "the draft again")[-1]
        click_element(window, back, "draft")
        typed = time.monotonic()
        window.type("x")
        wait_record(s, page="draft", event="input", after=typed)

        window.key("ctrl+q")
        answer(app, leave_question(app, window, "the question before quitting"), STAY)
        check(app.alive(), "staying ended the app")
        typed = time.monotonic()
        window.type("y")
        wait_record(s, page="draft", event="input", after=typed)

        window.key("ctrl+q")
        answer(app, leave_question(app, window, "the question before quitting, again"), LEAVE)
        code = app.wait_exit(20)
        check(code == 0, f"leaving on quit ended the app with {code}")


if __name__ == "__main__":
    main(test)
