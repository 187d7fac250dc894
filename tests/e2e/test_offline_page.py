"""A start URL that refuses connections shows the built-in offline page, the window keeps
the product name as its title, and the retry button leads back to the start URL."""

import os
import socket

from fixture_server import FixtureServer
from harness import APP_TITLE, Session, check, main, png_size, wait_for

PROBE = ("document.querySelector('h2').textContent + '|' + "
         "document.querySelector('button').getAttribute('onclick') + '|' + document.title")


def closed_port():
    """A port on 127.0.0.1 that nobody listens on: bound, then released."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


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
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
