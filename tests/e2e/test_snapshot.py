"""QB_SNAPSHOT and QB_EVAL: the script's result is one line on standard error, the picture of
the main page is a PNG of the web view's size, written no sooner than 8 seconds after launch,
and the app goes on running afterwards."""

import os
import time

from harness import Session, check, main, png_pixels, wait_for, wait_record


def test(args):
    with Session(args) as s:
        snapshot = os.path.join(s.dirs["out"], "main.png")
        app = s.start_app(env={"QB_SNAPSHOT": snapshot, "QB_EVAL": "document.title + ' / ' + (6 * 7)"})
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)

        line = wait_for(app.eval_line, 30, "the EVAL line")
        check(line == "EVAL: 퀼베이 — 오늘의 이야기 / 42 \n", f"EVAL line {line!r}")

        wait_for(lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, 30, "the PNG")
        written = time.monotonic()
        check(written - app.started >= 8.0, f"the PNG came {written - app.started:.1f} s after launch, before 8 s")
        width, height, rows = wait_for(lambda: png_pixels(snapshot), 10, "a complete PNG")
        check((width, height) == (index["innerWidth"], index["innerHeight"]),
              f"PNG is {width} x {height}, the web view {index['innerWidth']} x {index['innerHeight']}")
        # The header's blue logo square is in the picture where the page says it is.
        x, y, w, h = index["rects"]["logo"]
        r, g, b = rows[y + 4][x + 4]
        check(abs(r - 0x31) < 24 and abs(g - 0x82) < 24 and abs(b - 0xF6) < 24,
              f"expected the blue logo at ({x + 4}, {y + 4}), found {(r, g, b)}")

        # Still running: its window is there and it still answers a page command.
        check(app.alive(), "the app ended after the snapshot")
        check(window in app.windows(), "the main window went away")
        window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == s.start_url, 15, "the app to answer after the snapshot")
        check(app.stderr().count("EVAL: ") == 1, f"more than one EVAL line: {app.stderr()!r}")


if __name__ == "__main__":
    main(test)
