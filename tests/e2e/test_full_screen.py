"""Full screen gives the page the whole screen: with F11 and with a page's element (a video's
button), the menu bar and the origin bar (the page is on another host) go, and a hint at the top says for 3 s how to leave, F11 for the
window's and F11 or Esc for an element's (the hint's text read from the accessible tree, the
hint and the missing menu bar from the screen). F11 and Esc leave again, the element's full
screen too, and the menu bar comes back. Each key is proved by the page: its viewport, and
its own full-screen events."""

import re
import time

from accessibility import ACCESSIBLE_ENV, labels, tree
from harness import Session, check, click_element, current_view, element_region, main, run_tool, wait_for, wait_record

# The hint's plate, from the app's style sheet.
HINT = "srgb(38,34,47)"
ORIGIN_BAR = "srgb(241,239,246)"
STAGE = "srgb(255,176,0)"
WINDOW_HINT = "F11 키를 누르면 전체 화면에서 나갑니다"
ELEMENT_HINT = "F11 또는 Esc 키를 누르면 전체 화면에서 나갑니다"


def colour_at(window, x, y):
    g = window.geometry()
    out = run_tool(["import", "-display", window.session.display, "-window", "root", "-crop",
                    f"1x1+{g['x'] + x}+{g['y'] + y}", "txt:-"], window.session.env, timeout=20)
    return re.search(r"#[0-9A-Fa-f]+\s+(\S+)", out).group(1)


def test(args):
    with Session(args) as s:
        screen_w, screen_h = (int(n) for n in s.screen.split("x")[:2])
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=s.server.foreign_base + "/fullscreen.html"))
        window = app.wait_main_window()
        page = wait_record(s, page="fullscreen", event="load", top=True)
        g = window.geometry()
        # The menu bar and the origin bar above the page.
        bars_height = g["height"] - page["innerHeight"]
        stage = element_region(window, page, "stage")
        wait_for(lambda: window.shows_colour(stage, STAGE), 30, "the page on screen")
        page = current_view(window, page)
        bars_height = g["height"] - page["innerHeight"]
        check(window.shows_colour((0, 0, g["width"], bars_height), ORIGIN_BAR), "no origin bar over the page")
        # The menu bar's own colour, right of its last menu.
        menu_colour = colour_at(window, g["width"] - 4, 8)
        hint_region = (screen_w // 2 - 300, 0, 600, 120)

        def viewport(width, height, after, what):
            return s.server.wait_for_record(
                lambda r: r["_time"] >= after and r.get("page") == "fullscreen" and "innerHeight" in r
                and (r["innerWidth"], r["innerHeight"]) == (width, height), 15, what)

        def hint_text():
            return [name for root in tree(s, app) for name in labels(root) if "전체 화면에서 나갑니다" in name]

        def full_screen_shown(what, hint):
            wait_for(lambda: window.shows_colour(hint_region, HINT), 5, f"the hint after {what}")
            bars = (0, 0, screen_w, bars_height)
            check(not window.shows_colour(bars, menu_colour) and not window.shows_colour(bars, ORIGIN_BAR),
                  f"the menu bar or the origin bar still on screen after {what}")
            check(hint_text() == [hint], f"hint after {what}: {hint_text()}")

        def left(what):
            viewport(page["innerWidth"], page["innerHeight"], t, f"the page's own size back after {what}")
            wait_for(lambda: window.shows_colour((0, 0, g["width"], bars_height), menu_colour)
                     and window.shows_colour((0, 0, g["width"], bars_height), ORIGIN_BAR), 10,
                     f"the menu bar and the origin bar back after {what}")

        # F11: the page takes the screen, without the menu bar; the hint goes by itself.
        t = time.monotonic()
        window.key("F11")
        viewport(screen_w, screen_h, t, "F11: the page on the whole screen")
        full_screen_shown("F11", WINDOW_HINT)
        wait_for(lambda: not window.shows_colour(hint_region, HINT), 10, "the hint to go by itself")
        t = time.monotonic()
        window.key("F11")
        left("F11 again")

        # A page's element: Escape leaves.
        for leave in ("Escape", "F11"):
            t = time.monotonic()
            click_element(window, page, "go-full")
            wait_record(s, page="fullscreen", event="fullscreen", element=True, after=t, what="the element's full screen")
            viewport(screen_w, screen_h, t, "the element on the whole screen")
            full_screen_shown("the element's full screen", ELEMENT_HINT)
            t = time.monotonic()
            window.key(leave)
            wait_record(s, page="fullscreen", event="fullscreen", element=False, after=t,
                        what=f"{leave} to end the element's full screen")
            left(f"{leave} in the element's full screen")


if __name__ == "__main__":
    main(test)
