"""The first page loads in the main window, titles it, and fills a 1280 x 860 content area;
an in-app link navigates in place, and a page without a title keeps the window's title."""

import time

from harness import APP_TITLE, Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        # Until a page has finished with a title, the window carries the product name.
        first_title = window.title()
        check(first_title in (APP_TITLE, "퀼베이 — 오늘의 이야기"), f"unexpected first title {first_title!r}")

        index = wait_record(s, page="index", event="load", top=True)
        check(index["href"] == s.start_url, f"first page is {index['href']}, expected {s.start_url}")
        wait_for(lambda: window.title() == "퀼베이 — 오늘의 이야기", 15, "the page title on the window")

        # The web view is the whole content area of a 1280 x 860 window.
        check((index["innerWidth"], index["innerHeight"]) == (1280, 860),
              f"web view is {index['innerWidth']} x {index['innerHeight']}, expected 1280 x 860")
        check(window.geometry()["width"] == 1280, f"window is {window.geometry()}")
        check(app.windows() == [window], f"expected only the main window, found {app.windows()}")

        # An in-app link navigates inside the window and retitles it.
        click_element(window, index, "inapp")
        page2 = wait_record(s, page="page2", event="load")
        check(page2["top"] and page2["href"] == s.server.base + "/page2.html", f"page2 report: {page2}")
        wait_for(lambda: window.title() == "두 번째 페이지 — 퀼베이", 15, "the second page's title")

        # A page without a title leaves the window's title as it was.
        click_element(window, page2, "untitled")
        untitled = wait_record(s, page="untitled", event="load")
        check(untitled["title"] == "", f"the fixture page should have no title: {untitled['title']!r}")
        time.sleep(1.0)  # let the finished-load handling run
        check(window.title() == "두 번째 페이지 — 퀼베이", f"window title became {window.title()!r}")
        check(app.windows() == [window], f"expected only the main window, found {app.windows()}")


if __name__ == "__main__":
    main(test)
