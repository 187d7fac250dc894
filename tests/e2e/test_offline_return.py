"""An in-app link whose server is down shows the offline page in place of that page: the
window's title becomes the product name, and 뒤로 (Alt+Left, Ctrl+[) returns to the page before,
앞으로 to the offline page again. When the system's network monitor reports the connection back,
the offline page reloads the address once by itself, and the page shows."""

import os
import socket
import time
import urllib.parse

from fixture_server import FixtureServer
from harness import APP_TITLE, Session, check, click_element, element_region, main, wait_for, wait_record
from network_manager import FakeNetworkManager

BLUE = "srgb(49,130,246)"  # #3182F6: the offline page's logo and button, and the site's logo
AWAY_TITLE = "다른 주소로 가는 링크 — 퀼베이"


def closed_port():
    """A port on 127.0.0.1 that nobody listens on: bound, then released."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def test(args):
    with Session(args) as s, FakeNetworkManager(s) as network:
        port = closed_port()
        failing = f"http://127.0.0.1:{port}/"
        start = s.server.base + "/away.html?to=" + urllib.parse.quote(failing, safe="")
        app = s.start_app(env=dict(network.env, QB_START=start))
        window = app.wait_main_window()
        away = wait_record(s, page="away", event="load", top=True)
        wait_for(lambda: window.title() == AWAY_TITLE, 15, "the page's title")
        logo = element_region(window, away, "logo")
        g = window.geometry()
        centre = (g["width"] // 2, 0, 1, g["height"])

        def offline_page_shown():
            return window.shows_colour(centre, BLUE) and not window.shows_colour(logo, BLUE)

        def away_shown(after, what):
            wait_record(s, page="away", event="show", after=after, what=what)
            wait_for(lambda: window.shows_colour(logo, BLUE) and not window.shows_colour(centre, BLUE), 20,
                     f"the page on screen after {what}")
            wait_for(lambda: window.title() == AWAY_TITLE, 15, f"the page's title after {what}")

        # The link fails: the offline page in its place, under the product's name.
        click_element(window, away, "away")
        wait_for(offline_page_shown, 30, "the offline page")
        wait_for(lambda: window.title() == APP_TITLE, 15, "the product name as the title")

        # Back returns to the page before, forward to the offline page again; both keys step back.
        for back in ("alt+Left", "ctrl+bracketleft"):
            t = time.monotonic()
            window.key(back)
            away_shown(t, back)
            window.key("alt+Right")
            wait_for(offline_page_shown, 30, f"the offline page again after {back} and Alt+Right")
            wait_for(lambda: window.title() == APP_TITLE, 15, "the product name as the title again")

        # The site comes up while the network is away; when the system reports the network back,
        # the window loads the address once by itself.
        with FixtureServer(os.path.join(s.source, "tests", "fixtures", "site"), port=port) as site:
            network.set_online(False)
            network.set_online(True)
            page = site.wait_for_record(lambda r: r.get("event") == "load" and r.get("page") == "index", 30,
                                        "the page, reloaded when the network came back")
            check(page["href"] == failing and page["top"], f"reloaded {page}")
            wait_for(lambda: window.title() == "퀼베이 — 오늘의 이야기", 15, "the reloaded page's title")
            index_logo = element_region(window, page, "logo")
            wait_for(lambda: window.shows_colour(index_logo, BLUE) and not window.shows_colour(centre, BLUE), 30,
                     "the reloaded page on screen")
            loads = [r for r in site.records() if r.get("event") == "load" and r.get("top")]
            check(len(loads) == 1, f"loads after the network came back: {loads}")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
