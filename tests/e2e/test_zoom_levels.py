"""A change of zoom shows its level over the middle of the page for a moment (on the note's own
colour), whether it came from a key or from Ctrl with the wheel (which runs the same command on
the page under the pointer). The level is kept for the page's host in the data folder: another
host has its own, the next launch opens the page at it, and 원래 크기 forgets it. Each step is
proved by the page's viewport width."""

import json
import os
import time

from harness import Session, check, element_region, main, run_tool, wait_for, wait_record

# The note's background, from the app's style sheet.
NOTE = "srgb(38,34,47)"
BLUE = "srgb(49,130,246)"


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        width = index["innerWidth"]
        g = window.geometry()
        menu_height = g["height"] - index["innerHeight"]
        middle = (g["width"] // 2 - 80, menu_height + index["innerHeight"] // 2 - 40, 160, 80)
        wait_for(lambda: window.shows_colour(element_region(window, index, "logo"), BLUE), 15, "the page on screen")
        check(not window.shows_colour(middle, NOTE), "a note over the page before any zoom")
        kept_file = os.path.join(s.dirs["data"], "quillbay", "zoom-levels.json")

        def viewport(page, factor, after, what):
            expected = width / factor
            return s.server.wait_for_record(
                lambda r: r["_time"] >= after and r.get("page") == page and r["event"] in ("load", "show", "resize")
                and abs(r["innerWidth"] - expected) <= 1, 15, f"{what}: a {expected:.1f} px wide viewport")

        def zoom(action, factor, what):
            t = time.monotonic()
            action()
            viewport("index", factor, t, what)
            wait_for(lambda: window.shows_colour(middle, NOTE), 5, f"the zoom level over the page after {what}")

        def wheel_up():
            window.activate()
            run_tool(["xdotool", "mousemove", "--window", str(window.id), str(g["width"] // 2),
                      str(g["height"] - 60), "keydown", "ctrl", "click", "4", "keyup", "ctrl"], s.env)

        def kept():
            with open(kept_file, encoding="utf-8") as f:
                return json.load(f)

        zoom(lambda: window.key("ctrl+equal"), 1.1, "Ctrl+=")
        wait_for(lambda: not window.shows_colour(middle, NOTE), 10, "the zoom level to go")
        zoom(wheel_up, 1.2, "Ctrl and the wheel")
        wait_for(lambda: abs(kept().get("127.0.0.1", 0) - 1.2) < 1e-9, 10, "the level kept for the host")

        # Another host has its own level; back on the service, its level again.
        # The page reports its elements in CSS pixels, which the zoom enlarges on screen.
        left, top, w, h = viewport("index", 1.2, 0, "the zoomed page")["rects"]["foreign-script"]
        t = time.monotonic()
        window.click((left + w / 2) * 1.2, menu_height + (top + h / 2) * 1.2)
        viewport("foreign", 1.0, t, "the foreign page at the reset level")
        t = time.monotonic()
        window.key("alt+Left")
        viewport("index", 1.2, t, "the service's page at its kept level after Alt+Left")

        # The next launch opens the page at the kept level.
        s.end_app(app)
        t = time.monotonic()
        app = s.start_app()
        window = app.wait_main_window()
        viewport("index", 1.2, t, "the first page of the next launch")

        # 원래 크기 forgets the host's level.
        t = time.monotonic()
        window.key("ctrl+0")
        viewport("index", 1.0, t, "Ctrl+0")
        wait_for(lambda: "127.0.0.1" not in kept(), 10, "the host's level to be forgotten")


if __name__ == "__main__":
    main(test)
