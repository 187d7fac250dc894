"""Inputs that once broke the app: a window.open asking for 100000 x 100000 gets a popup no
larger than the screen's work area; a start URL holding a quote still gets a working retry
button on the offline page."""

import os

from fixture_server import FixtureServer
from harness import Session, check, closed_port, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        screen_w, screen_h = (int(n) for n in s.screen.split("x")[:2])
        app = s.start_app(env={"QB_START": s.server.base + "/huge.html"})
        window = app.wait_main_window()
        page = wait_record(s, page="huge", event="load", top=True)
        click_element(window, page, "huge")
        popup_window = app.wait_new_window([window], what="the huge popup")
        popup = wait_record(s, page="popup", event="load")
        check(420 <= popup["innerWidth"] <= screen_w and 400 <= popup["innerHeight"] <= screen_h,
              f"popup content is {popup['innerWidth']} x {popup['innerHeight']} on a {screen_w} x {screen_h} screen")
        g = popup_window.geometry()
        check(g["width"] <= screen_w and g["height"] <= screen_h, f"popup window is {g}")
        s.end_app(app)

        # A quote in the start URL: the retry button still leads there.
        port = closed_port()
        start = f"http://127.0.0.1:{port}/it's"
        snapshot = os.path.join(s.dirs["out"], "offline.png")
        offline = s.start_app(s.bundle_copy(start_url=start, name="Quote.app"),
                              env={"QB_SNAPSHOT": snapshot,
                                   "QB_EVAL": "document.querySelector('button').getAttribute('onclick')"})
        offline_window = offline.wait_main_window()
        line = wait_for(offline.eval_line, 30, "the QB_EVAL line on standard error")
        expected = f"EVAL: location.href='http://127.0.0.1:{port}/it\\x27s' \n"  # result, space, no error
        check(line == expected, f"the retry button reads {line!r}, expected {expected!r}")
        with FixtureServer(os.path.join(s.source, "tests", "fixtures", "site"), port=port) as site:
            offline_window.key("Tab")
            offline_window.key("Return")
            request = site.wait_for_request(lambda r: r["path"] == "/it's", 20, "the retry of the quoted start URL")
            check(request["method"] == "GET", f"the retry: {request}")

if __name__ == "__main__":
    main(test)
