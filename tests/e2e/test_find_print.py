"""Find in page and print. Ctrl+F opens the find bar with the keyboard in its field; a word the
page holds three times counts 3 and selects the first (the page reports its selection); Enter,
F3 and Shift+Enter step through the matches; Escape closes the bar and gives the keys back to
the page. Ctrl+P, and the page's own window.print(), open the system's print dialog, which
Escape cancels; the page goes on afterwards."""

import time

from accessibility import ACCESSIBLE_ENV, shown_names
from harness import Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=s.server.base + "/tools.html"))
        window = app.wait_main_window()
        page = wait_record(s, page="tools", event="load", top=True)

        def labels():
            return shown_names(s, app, "label")

        def selection_at(where, after):
            return wait_record(s, page="tools", event="selection", at=where, after=after,
                               what=f"the page's selection on the match {where}")

        # Find: the typed word goes to the bar's field, and the engine selects the first match.
        t = time.monotonic()
        window.key("ctrl+f")
        window.type("quilt")
        first = selection_at("w1", t)
        check(first["text"].lower() == "quilt", f"selection: {first}")
        wait_for(lambda: "3개 중 1번째" in labels(), 20, "the count 3개 중 1번째 in the find bar")
        # Ctrl+F itself is the page's first (keys go to the page first); the word is the field's.
        typed = [r["key"] for r in s.server.records("key") if r["_time"] >= t and r["key"] in "quilt"]
        check(not typed, f"the page saw the typed word's keys {typed}")

        for key, where, status in (("Return", "w2", "3개 중 2번째"), ("F3", "w3", "3개 중 3번째"),
                                   ("shift+Return", "w2", "3개 중 2번째"), ("shift+F3", "w1", "3개 중 1번째")):
            t = time.monotonic()
            window.key(key)
            selection_at(where, t)
            wait_for(lambda: status in labels(), 20, f"{status} after {key}")

        # A word the page does not hold.
        window.key("ctrl+a")
        window.type("zzq")
        wait_for(lambda: "일치하는 항목 없음" in labels(), 20, "the no-match text")

        # Escape closes the bar; the next key reaches the page.
        window.key("Escape")
        wait_for(lambda: not any(text.startswith("3개") or text == "일치하는 항목 없음" for text in labels()),
                 20, "the find bar to close")
        t = time.monotonic()
        window.key("x")
        wait_record(s, page="tools", event="key", key="x", after=t, what="the page to get keys again")

        # Print from the menu's key: a dialog of its own, cancelled with Escape.
        known = app.windows()
        window.key("ctrl+p")
        dialog = app.wait_new_window(known, timeout=30, what="the print dialog")
        title = dialog.title()
        check("인쇄" in title or "Print" in title, f"print dialog title {title!r}")
        dialog.key("Escape")
        wait_for(lambda: dialog not in app.windows(), 20, "the print dialog to close")

        # The page's own window.print(): the same dialog; the page runs on once it closes.
        t = time.monotonic()
        click_element(window, page, "print")
        dialog = app.wait_new_window(known, timeout=30, what="the print dialog for window.print()")
        title = dialog.title()
        check("인쇄" in title or "Print" in title, f"print dialog title {title!r}")
        dialog.key("Escape")
        wait_record(s, page="tools", event="print-asked", after=t, what="the page's click on its button")
        wait_record(s, page="tools", event="print-returned", after=t, what="window.print() to return")
        wait_for(lambda: dialog not in app.windows(), 20, "the print dialog to close")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
