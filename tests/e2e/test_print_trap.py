"""A page cannot hold the user in print dialogs. A foreign frame that calls window.print() in a
loop without a click gets the window's first print dialog and no other: once it is cancelled,
each further call returns at once. A click on the page's own print button (a user action) opens
the dialog again. The dialog never keeps the app from quitting: Ctrl+Q in it quits, so does the
main window's close button, and each of the system's quit signals (TERM, HUP, INT) ends the app
within 2 s with the window's frame saved."""

import configparser
import os
import re
import signal
import time

from harness import Session, check, click_element, main, run_tool, wait_for, wait_record


def saved_frame(s):
    parser = configparser.ConfigParser()
    if not parser.read(os.path.join(s.dirs["state"], "quillbay", "windows.ini")) or "QuillbayMain" not in parser:
        return None
    return {key: int(value) for key, value in parser["QuillbayMain"].items()}


def frame_extents(window):
    """(left, right, top, bottom) of the window manager's frame."""
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", window.prop("_NET_FRAME_EXTENTS"))
    return tuple(int(n) for n in m.groups()) if m else (0, 0, 0, 0)


def process_gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def test(args):
    with Session(args, time_limit=280) as s:
        start = s.server.base + "/print-trap.html"

        def launch():
            app = s.start_app(env={"QB_START": start})
            window = app.wait_main_window()
            top = wait_record(s, page="print-trap", event="load", top=True, after=app.started)
            return app, window, top

        def print_dialog(app, window, what):
            dialog = app.wait_new_window([window], timeout=30, what=what)
            title = dialog.title()
            check("인쇄" in title or "Print" in title, f"print dialog title {title!r}")
            return dialog

        # The frame's loop: its first call shows the dialog, and once that is cancelled the
        # loop runs on, every call returning at once.
        app, window, top = launch()
        dialog = print_dialog(app, window, "the frame's first print dialog")
        check(not s.server.records("print-returned"), "the frame's print returned with its dialog open")
        dialog.key("Escape")
        wait_record(s, page="print-loop", event="print-returned", n=6, timeout=30,
                    what="the frame's loop to run on without dialogs")
        check(app.windows() == [window], f"a window beside the main one: {app.windows()}")

        # A click on the page's own button is the user's: the dialog comes again, each time.
        # (The page's report of the click goes out once its print call has returned.)
        clicked = time.monotonic()
        click_element(window, top, "print")
        dialog = print_dialog(app, window, "the print dialog after a click")
        dialog.key("Escape")
        wait_record(s, page="print-trap", event="print-asked", after=clicked, what="the page to see the click")
        wait_record(s, page="print-trap", event="print-returned", after=clicked)
        wait_for(lambda: app.windows() == [window], 10, "the print dialog to close")
        click_element(window, top, "print")
        dialog = print_dialog(app, window, "the print dialog after another click")
        # Ctrl+Q in the dialog quits.
        dialog.key("ctrl+q")
        code = app.wait_exit(20)
        check(code == 0, f"Ctrl+Q in the print dialog ended the app with {code}")

        # The main window's close button, with the dialog open: the app quits.
        app, window, top = launch()
        dialog = print_dialog(app, window, "the print dialog before the close button")
        g = window.geometry()
        left, right, top_edge, _ = frame_extents(window)
        check(top_edge > 0, "no window manager frame to click the close button of")
        close_x, close_y = g["x"] + g["width"] + right - max(right, 4) - 10, g["y"] - top_edge // 2
        run_tool(["xdotool", "mousemove", str(close_x), str(close_y), "sleep", "0.2", "click", "1"], s.env)
        code = app.wait_exit(20)
        check(code == 0, f"the close button with the print dialog open ended the app with {code}")

        # Each quit signal ends the app, the frame written, with the dialog open.
        for number, size in ((signal.SIGTERM, (930, 710)), (signal.SIGHUP, (940, 720)), (signal.SIGINT, (950, 730))):
            app, window, top = launch()
            print_dialog(app, window, f"the print dialog before {number.name}")
            run_tool(["xdotool", "windowsize", "--sync", str(window.id), str(size[0]), str(size[1])], s.env,
                     timeout=10)
            wait_for(lambda: (window.geometry()["width"], window.geometry()["height"]) == size, 10,
                     f"the window to take {size}")
            pid = app.pid
            sent = time.monotonic()
            os.kill(pid, number)
            wait_for(lambda: process_gone(pid), 2, f"the app to end within 2 s of {number.name}", interval=0.05)
            print(f"{number.name}: the app ended {time.monotonic() - sent:.2f} s after the signal")
            app.wait_exit(20)
            frame = saved_frame(s)
            check(frame and (frame["width"], frame["height"]) == size,
                  f"after {number.name} the saved frame is {frame}, the window was {size}")


if __name__ == "__main__":
    main(test)
