"""The main window: centred on the first run, never smaller than 420 x 400 of content, and
back at its saved place and size on the next run; Ctrl+Q quits."""

import re

from harness import Session, check, main, run_tool, wait_for, wait_record


def frame_extents(window):
    """(left, right, top, bottom) of the window manager's frame; zeros without one."""
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", window.prop("_NET_FRAME_EXTENTS"))
    return tuple(int(n) for n in m.groups()) if m else (0, 0, 0, 0)


def test(args):
    with Session(args) as s:
        screen_w, screen_h = (int(n) for n in s.screen.split("x")[:2])
        app = s.start_app()
        window = app.wait_main_window()
        page = wait_record(s, page="index", event="load", top=True)
        menu_height = window.geometry()["height"] - page["innerHeight"]

        # First run: centred (the frame around the 1280 x 860 content, give or take the
        # window manager's decorations).
        g = window.geometry()
        left, right, top, bottom = frame_extents(window)
        frame = (g["x"] - left, g["y"] - top, g["width"] + left + right, g["height"] + top + bottom)
        check(abs(frame[0] + frame[2] / 2 - screen_w / 2) <= 30 and abs(frame[1] + frame[3] / 2 - screen_h / 2) <= 30,
              f"main window frame {frame} is not centred on {screen_w} x {screen_h}")

        # The user cannot make it smaller than the minimum content size.
        run_tool(["xdotool", "windowsize", "--sync", str(window.id), "200", "150"], s.env, check=False, timeout=10)
        small = wait_for(lambda: window.geometry(), 5, "the window's size")
        if s.wm:  # without a window manager nothing enforces size hints on outside requests
            check(small["width"] >= 420 and small["height"] >= 400 + menu_height,
                  f"window shrank to {small['width']} x {small['height']}")
        hints = window.prop("WM_NORMAL_HINTS")
        check(f"minimum size: 420 by {400 + menu_height}" in hints, f"size hints: {hints!r}")

        # Move and resize it as a user would, then quit with Ctrl+Q.
        run_tool(["xdotool", "windowsize", "--sync", str(window.id), "900", "700"], s.env, timeout=10)
        run_tool(["xdotool", "windowmove", "--sync", str(window.id), "120", "90"], s.env, timeout=10)
        placed = wait_for(lambda: (lambda g: g if (g["width"], g["height"]) == (900, 700) else None)(window.geometry()),
                          10, "the window to take 900 x 700")
        window.key("ctrl+q")
        code = app.wait_exit(20)
        check(code == 0, f"Ctrl+Q ended the app with {code}")

        # Next run: the same place and size, not centred again.
        app = s.start_app()
        window = app.wait_main_window()
        wait_record(s, page="index", event="load", top=True, after=app.started)
        restored = wait_for(lambda: window.geometry(), 5, "the restored window")
        check((restored["x"], restored["y"], restored["width"], restored["height"]) ==
              (placed["x"], placed["y"], placed["width"], placed["height"]),
              f"window came back at {restored}, it was left at {placed}")


if __name__ == "__main__":
    main(test)
