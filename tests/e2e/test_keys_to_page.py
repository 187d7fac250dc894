"""Keys go to the page before the menu: a page that handles Ctrl+Z and Ctrl+[ keeps them (no
undo of the app's, no step back), a page that does not sees them and the menu then acts."""

import time

from harness import Session, check, click_element, main, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app(env={"QB_START": s.server.base + "/keys.html"})
        window = app.wait_main_window()
        first = wait_record(s, page="keys", event="load", top=True)

        for handles in (True, False):
            link = "handling" if handles else "plain"
            href = s.server.base + f"/keys.html?handle={1 if handles else 0}"
            click_element(window, first, link)
            page = wait_record(s, page="keys", event="load", href=href)
            click_element(window, page, "editor")
            window.type("abc")
            pressed = time.monotonic()
            window.key("ctrl+z")
            key = wait_record(s, page="keys", event="key", key="z", after=pressed, what="the page to see Ctrl+Z")
            check(key["handled"] is handles, f"Ctrl+Z report: {key}")
            editor = wait_record(s, page="keys", event="editor", href=href, after=pressed)
            # The page's own undo leaves the text; the menu's undo takes the typing back.
            check(editor["value"] == ("abc" if handles else ""), f"after Ctrl+Z the editor holds {editor['value']!r}")

            pressed = time.monotonic()
            window.key("ctrl+bracketleft")
            key = wait_record(s, page="keys", event="key", key="[", after=pressed, what="the page to see Ctrl+[")
            check(key["handled"] is handles, f"Ctrl+[ report: {key}")
            if handles:
                # Still here: the next key reaches the same page.
                window.type("d")
                typed = time.monotonic()
                window.key("ctrl+z")
                wait_record(s, page="keys", event="key", key="z", href=href, after=typed)
            else:
                # The previous page comes back (from the page cache: a pageshow report).
                wait_record(s, page="keys", event="show", href=s.server.base + "/keys.html?handle=1",
                            after=pressed, what="the step back to the previous page")


if __name__ == "__main__":
    main(test)
