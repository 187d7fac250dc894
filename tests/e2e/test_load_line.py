"""A main-frame load that takes its time shows a thin line at the top of the page area, over
the page (the page keeps its place), and the line goes when the page arrives or the load
fails: home to a start page that answers after 5 s, then a first page whose server hangs up
after 4 s (the offline page follows). The line is found on screen by its colour."""

import time

from harness import Session, check, main, wait_for, wait_record

# The load line's colour, from the app's style sheet.
LINE = "srgb(26,115,232)"


def test(args):
    with Session(args) as s:
        slow = s.server.base + "/slow?ms=5000"
        bundle = s.bundle_copy(start_url=slow)
        app = s.start_app(bundle, env={"QB_START": s.start_url})
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        g = window.geometry()
        menu_height = g["height"] - index["innerHeight"]
        line = (0, menu_height, g["width"], 3)
        wait_for(lambda: not window.shows_colour(line, LINE), 5, "no load line over the loaded page")

        # Home goes to the slow start page: the line shows while it comes, then goes.
        t = time.monotonic()
        window.key("ctrl+shift+h")
        s.server.wait_for_request(lambda r: r["time"] >= t and r["path"] == "/slow", 15, "the home key's request")
        wait_for(lambda: window.shows_colour(line, LINE), 5, "the load line at the top of the page")
        wait_for(lambda: window.title() == "느린 페이지", 15, "the slow page to arrive")
        wait_for(lambda: not window.shows_colour(line, LINE), 5, "the load line to go with the load")
        check(window.geometry()["height"] == g["height"], "the window changed its size for the line")
        s.end_app(app)

        # A load that fails after a while: the line goes, and the offline page shows.
        failing = s.server.base + "/slow?ms=4000&fail=1"
        t = time.monotonic()
        app = s.start_app(bundle, env={"QB_START": failing})
        window = app.wait_main_window()
        wait_for(lambda: window.shows_colour(line, LINE), 10, "the load line while the server waits")
        s.server.wait_for_request(lambda r: r["time"] >= t and r["path"] == "/slow", 15, "the failing request")
        # The offline page's mark and button, in the middle column.
        wait_for(lambda: window.shows_colour((g["width"] // 2, menu_height, 1, g["height"] - menu_height),
                                             "srgb(49,130,246)"), 20, "the offline page")
        check(not window.shows_colour(line, LINE), "the load line stayed after the load failed")


if __name__ == "__main__":
    main(test)
