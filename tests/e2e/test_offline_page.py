"""A start URL that refuses connections shows the built-in offline page, the window keeps
the product name as its title, and the retry button leads back to the start URL; when the
site goes away again, a reload shows the offline page, and the window takes the product name
again (the page it names is not shown)."""

import os

from fixture_server import FixtureServer
from harness import APP_TITLE, Session, check, closed_port, element_region, main, png_size, wait_for

BLUE = "srgb(49,130,246)"  # #3182F6, the offline page's logo and button

PROBE = ("document.querySelector('h2').textContent + '|' + "
         "document.querySelector('button').getAttribute('onclick') + '|' + document.title")


def test(args):
    with Session(args) as s:
        port = closed_port()
        start = f"http://127.0.0.1:{port}/"
        bundle = s.bundle_copy(start_url=start)
        snapshot = os.path.join(s.dirs["out"], "offline.png")
        app = s.start_app(bundle, env={"QB_SNAPSHOT": snapshot, "QB_EVAL": PROBE})
        window = app.wait_main_window()

        line = wait_for(app.eval_line, 30, "the QB_EVAL line on standard error")
        expected = f"EVAL: 인터넷에 연결할 수 없습니다|location.href='{start}'| \n"
        check(line == expected, f"offline page probe gave {line!r}, expected {expected!r}")
        check(window.title() == APP_TITLE, f"window title is {window.title()!r}, expected {APP_TITLE!r}")

        # The snapshot shows the offline page at the size of the web view.
        wait_for(lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, 30, "the snapshot")
        check(png_size(snapshot) == (1280, 860), f"snapshot is {png_size(snapshot)}")

        # Once the site answers on that port, the retry button (reached with the keyboard,
        # as a user without a mouse would) loads the start URL.
        with FixtureServer(os.path.join(s.source, "tests", "fixtures", "site"), port=port) as site:
            window.key("Tab")
            window.key("Return")
            page = site.wait_for_record(lambda r: r.get("event") == "load" and r.get("page") == "index", 20,
                                        "the start page after pressing retry")
            check(page["href"] == start and page["top"], f"retry loaded {page}")
            wait_for(lambda: window.title() == "퀼베이 — 오늘의 이야기", 15, "the start page's title")
            logo = element_region(window, page, "logo")
            wait_for(lambda: window.shows_colour(logo, BLUE), 30, "the start page on screen")

        # The site goes away again: reloading fails, the offline page comes back (its blue
        # logo and button on the centre line, the site's own logo gone) under the product name.
        window.key("ctrl+r")
        g = window.geometry()
        wait_for(lambda: window.shows_colour((g["width"] // 2, 0, 1, g["height"]), BLUE)
                 and not window.shows_colour(logo, BLUE), 30, "the offline page after a failed reload")
        wait_for(lambda: window.title() == APP_TITLE, 15, "the product name as the title")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
