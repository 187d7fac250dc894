"""Editing keys reach the page although the menu owns them: Ctrl+A / Ctrl+C / Ctrl+V / Ctrl+X
act on a text field in the page, through the system clipboard."""

import urllib.parse

from harness import Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)

        # Select the field's text and copy it.
        click_element(window, index, "name")
        window.key("ctrl+a", "ctrl+c")
        wait_for(lambda: s.clipboard() == "김퀼베", 15, "the field's text on the clipboard")

        # Paste over it, add to it, cut it all.
        s.set_clipboard("박")
        window.key("ctrl+a", "ctrl+v")
        window.type("quill")
        window.key("ctrl+a", "ctrl+x")
        wait_for(lambda: s.clipboard() == "박quill", 15, "the cut text on the clipboard")

        # The field is empty now: the form sends an empty name.
        window.key("Return")
        page2 = wait_record(s, page="page2", event="load")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(page2["href"]).query, keep_blank_values=True)
        check(query.get("name") == [""], f"the form sent {query}, expected an empty name")


if __name__ == "__main__":
    main(test)
