"""What the user sees: each case drives the app as a user would and proves on the screen's
pixels (harness.wait_painted) that the window shows the page, not only that the page is there.
Each case runs in a session of its own (Xvfb 1600 x 1000 with openbox, ko_KR.UTF-8 unless the
case says otherwise) on tests/fixtures/site/paint.html: a block in each corner of the view, an
autofocused text area, buttons for an alert, a popup and an element in fullscreen.

The test_painting*.py files run their share of the cases; scripts/paint-runs runs them many
times in each rendering mode. Run directly, this file runs the cases named with --case."""

import os
import subprocess
import time
from types import SimpleNamespace

from harness import (Image, Session, check, click_element, field_dark_pixels, keep_capture, latest_view_report, main,
                     page_faults, parse_colour, run_tool, view_region, wait_for, wait_painted, wait_record)
from wayland_session import WaylandSession

SCREEN = "1600x1000x24"
START_PAGE = "/paint.html"
TYPED = "hello 123"


# --- helpers ------------------------------------------------------------------------------

def start(s, env=None):
    """The app on the painting page: (app, main window, the page's load record)."""
    app = s.start_app(s.bundle_copy(start_url=s.server.base + START_PAGE), env=env)
    # Deadlines for a machine under load, not timings.
    window = app.wait_main_window(timeout=60)
    record = wait_record(s, page="paint", event="load", top=True, timeout=60)
    return app, window, record


def latest_view(s, page, after=None):
    """A function returning the page's latest report of its view (load, resize, fullscreen, show)."""
    def read():
        records = [r for r in s.server.records() if r.get("page") == page and "innerWidth" in r
                   and (after is None or r["_time"] >= after)]
        return latest_view_report(records)
    return read


def screen_size(s):
    width, height = s.screen.split("x")[:2]
    return int(width), int(height)


def type_and_see(s, window, record, field, text=TYPED, page="paint"):
    """Types into the focused field as a user does; the page reports the text (the keys landed)
    and the screen shows it inside the field."""
    before = field_dark_pixels(window, record, field)
    typed_at = time.monotonic()
    window.type(text)
    wait_record(s, page=page, event="input", text=text, after=typed_at, what=f"the page to see {text!r} typed")
    wait_painted(window, record, f"the text typed into {field}", typed_in=field, dark_before=before)


def wm_state(window):
    return window.prop("_NET_WM_STATE")


def absolute_view(window, record):
    """The web view's area in screen coordinates."""
    g = window.geometry()
    x, y, w, h = view_region(window, record, g)
    return g["x"] + x, g["y"] + y, w, h


def footprint(window):
    """The window's area on screen with the window manager's frame, in screen coordinates."""
    g = window.geometry()
    left, right, top, bottom = window.frame_extents()
    return g["x"] - left, g["y"] - top, g["width"] + left + right, g["height"] + top + bottom


def within(area, frame):
    """area (screen coordinates) relative to frame's origin, clipped to frame."""
    x0, y0 = max(area[0], frame[0]), max(area[1], frame[1])
    x1 = min(area[0] + area[2], frame[0] + frame[2])
    y1 = min(area[1] + area[3], frame[1] + frame[3])
    return x0 - frame[0], y0 - frame[1], max(0, x1 - x0), max(0, y1 - y0)


# --- cases --------------------------------------------------------------------------------

def first_paint(s):
    """The start page, with its text area focused, is drawn; the screen matches the engine's
    own picture of the page (QB_SNAPSHOT, taken 8 s after launch)."""
    snapshot = os.path.join(s.dirs["out"], "engine.png")
    app, window, record = start(s, env={"QB_SNAPSHOT": snapshot})
    wait_record(s, page="paint", event="focus", focused="note", what="the text area to have the focus")
    wait_painted(window, record, "the start page")
    wait_for(lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, 40, "the engine's snapshot")
    engine = wait_for(lambda: Image.from_file(snapshot), 10, "a complete snapshot")
    check((engine.width, engine.height) == (record["innerWidth"], record["innerHeight"]),
          f"the snapshot is {engine.width} x {engine.height}")
    wait_painted(window, record, "the engine's picture of the page", reference=engine)


def typing(s):
    """Text typed into the focused text area appears inside it."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    type_and_see(s, window, record, "note")


def alert(s):
    """An alert opened with a click and answered with Return: the dialog is drawn over the page,
    and once it closes the page is drawn again where it was."""
    app, window, record = start(s)
    before = wait_painted(window, record, "the start page")
    clicked = time.monotonic()
    click_element(window, record, "alert")
    dialog = app.wait_new_window([window], what="the alert")
    view = absolute_view(window, record)
    covered = within(footprint(dialog), view)
    check(covered[2] > 50 and covered[3] > 50, f"the alert {footprint(dialog)} is not over the page {view}")
    under = (view[0] + covered[0], view[1] + covered[1], covered[2], covered[3])
    # The toolkit's dialog background is within a few levels of the page's: compare closely.
    wait_for(lambda: s.capture_screen(under).matches(before.crop(covered), 3) < 0.5, 20, "the alert drawn over the page")
    dialog.key("Return")
    wait_record(s, page="paint", event="alert-done", after=clicked, what="the page to go on after the alert")
    wait_for(lambda: dialog not in app.windows(), 15, "the alert to close")
    wait_painted(window, record, "the page where the alert was", reference=before, reference_region=covered,
                 reference_tolerance=3)


def minimise(s):
    """Ctrl+M minimises the window; brought back, it shows the page and takes typing again."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    pressed = time.monotonic()
    window.key("ctrl+m")
    wait_for(lambda: "_NET_WM_STATE_HIDDEN" in wm_state(window) and window not in app.windows(), 15,
             "Ctrl+M to minimise the window")
    wait_record(s, page="paint", event="visibility", state="hidden", after=pressed,
                what="the page to learn it is hidden")
    shown = time.monotonic()
    window.activate()
    wait_for(lambda: window in app.windows(), 15, "the window to come back")
    wait_record(s, page="paint", event="visibility", state="visible", after=shown,
                what="the page to learn it is shown")
    wait_painted(window, record, "the page after the window came back")
    type_and_see(s, window, record, "note")


def second_launch(s):
    """A minimised window that a second launch brings back (the desktop has no hiding of a whole
    app): the same window shows the page, which takes typing again."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    pressed = time.monotonic()
    window.key("ctrl+m")
    wait_for(lambda: not app.windows(), 15, "Ctrl+M to minimise the window")
    wait_record(s, page="paint", event="visibility", state="hidden", after=pressed,
                what="the page to learn it is hidden")
    shown = time.monotonic()
    second = s.start_app(bus_address=app.bus_address(), log_name="second")
    code = second.wait_exit(20)
    check(code == 0, f"the second launch exited with {code}: {second.stderr()[-1500:]}")
    check(wait_for(lambda: app.windows(), 15, "the window to come back") == [window], "another window came back")
    wait_record(s, page="paint", event="visibility", state="visible", after=shown,
                what="the page to learn it is shown")
    wait_painted(window, record, "the page after the second launch brought it back")
    type_and_see(s, window, record, "note")


def popup(s):
    """A popup opened with a click shows its page with the field focused and takes typing; a
    link in it and then a form posted from it each show the next page, not the last one."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    click_element(window, record, "popup")
    popup_window = app.wait_new_window([window], what="the popup")
    first = wait_record(s, page="paint-popup", event="load", timeout=30)
    check(first["opener"], f"the popup has no opener: {first}")
    wait_painted(popup_window, first, "the popup's first page")
    type_and_see(s, popup_window, first, "login", page="paint-popup")

    clicked = time.monotonic()
    click_element(popup_window, first, "next")
    form = wait_record(s, page="paint-form", event="load", after=clicked, what="the popup's second page")
    wait_painted(popup_window, form, "the popup's page after a link")
    type_and_see(s, popup_window, form, "code", text="4321", page="paint-form")

    sent = time.monotonic()
    popup_window.key("Return")
    done = wait_record(s, page="paint-done", event="load", after=sent, what="the page the form posted to")
    posted = [r for r in s.server.requests("/paint-done.html") if r["method"] == "POST" and r["time"] >= sent]
    check(posted, "the form was not posted")
    wait_for(lambda: popup_window.title() == "로그인했습니다 — 퀼베이", 15, "the popup's new title")
    wait_painted(popup_window, done, "the popup's page after the form was posted")


def full_screen(s):
    """F11 puts the window in full screen and back; the page is drawn at each size, its corner
    blocks in the screen's corners and then in the window's again."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    width, height = screen_size(s)
    pressed = time.monotonic()
    window.key("F11")
    wait_record(s, page="paint", event="resize", innerWidth=width, after=pressed,
                what="the page to fill the screen's width")
    wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in wm_state(window), 10, "the window in full screen")
    wait_painted(window, latest_view(s, "paint", pressed), "the page in full screen")
    check(window.geometry()["width"] == width, f"the full-screen window is {window.geometry()}")

    pressed = time.monotonic()
    window.key("F11")
    wait_record(s, page="paint", event="resize", innerWidth=record["innerWidth"], after=pressed,
                what="the page back at the window's width")
    wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in wm_state(window), 10, "the window out of full screen")
    wait_painted(window, latest_view(s, "paint", pressed), "the page after full screen")


def element_full_screen(s):
    """A page's element put in fullscreen by a click (requestFullscreen) fills the whole screen
    with itself, the menu bar out of the way; Escape brings the page back under the menu bar."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    width, height = screen_size(s)
    clicked = time.monotonic()
    click_element(window, record, "fullscreen")
    wait_record(s, page="paint", event="fullscreen", element="stage", after=clicked,
                what="the page's element in fullscreen")
    # The page hears of fullscreen before the window has grown to the screen; the menu bar
    # steps aside, so the element is the whole screen.
    entered = wait_record(s, page="paint", event="resize", innerWidth=width, innerHeight=height, after=clicked,
                          what="the page at the screen's size")
    check(entered["rects"]["stage"] == [0, 0, width, height], f"the element is at {entered['rects']['stage']}")
    wait_painted(window, latest_view(s, "paint", clicked), "the element in fullscreen")
    pressed = time.monotonic()
    window.key("Escape")
    left = wait_record(s, page="paint", event="fullscreen", element="", after=pressed,
                       what="the page to leave fullscreen")
    # With the menu bar back, at the size it had.
    wait_for(lambda: [latest_view(s, "paint", pressed)()[k] for k in ("innerWidth", "innerHeight")]
             == [record["innerWidth"], record["innerHeight"]], 15, "the page back at the window's size")
    check(left["rects"]["stage"] != [0, 0, width, height], f"the element stayed in fullscreen: {left}")
    wait_painted(window, latest_view(s, "paint", pressed), "the page after fullscreen")


def resize(s):
    """The window made smaller and then larger: the page is drawn at each size."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    for width, height in ((1000, 700), (1400, 920)):
        asked = time.monotonic()
        run_tool(["xdotool", "windowsize", "--sync", str(window.id), str(width), str(height)], s.env, timeout=20,
                 check=False)
        wait_record(s, page="paint", event="resize", innerWidth=width, after=asked,
                    what=f"the page at {width} pixels wide")
        wait_painted(window, latest_view(s, "paint", asked), f"the page at {width} x {height}")


def small_screen(s):
    """On a 1280 x 900 screen the window fits, and the page is drawn and takes typing."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    g = window.geometry()
    width, height = screen_size(s)
    check(g["x"] >= 0 and g["y"] >= 0 and g["x"] + g["width"] <= width and g["y"] + g["height"] <= height,
          f"the window {g} does not fit the {width} x {height} screen")
    type_and_see(s, window, record, "note")


def scaled(s):
    """With GDK_SCALE=2 every CSS pixel is two screen pixels; the page is drawn at that scale
    and takes typing."""
    app, window, record = start(s, env={"GDK_SCALE": "2"})
    check(record["dpr"] == 2, f"the page's devicePixelRatio is {record['dpr']}")
    wait_painted(window, record, "the start page at scale 2")
    type_and_see(s, window, record, "note")


def c_locale(s):
    """In the C locale (no Korean locale on the machine) the page is drawn and takes typing."""
    app, window, record = start(s)
    wait_painted(window, record, "the start page")
    type_and_see(s, window, record, "note")


def locate_view(image, record):
    """Where the web view's top-left lies in a picture of a whole output: the first pixel of
    its top-left corner block, in reading order."""
    colour = bytes(parse_colour(record["paint"]["marks"]["corner-tl"]))
    found = image.data.find(colour)
    while found >= 0 and found % 3:
        found = image.data.find(colour, found + 1)
    return None if found < 0 else (found // 3 % image.width, found // 3 // image.width)


def wayland(s):
    """Natively on Wayland (weston's headless compositor drawing its output with pixman): the
    start page, its text area focused, is drawn. Wayland tells no window positions: the view
    is found on the output by its top-left block. Without a seat nothing is typed here."""
    app = s.start_app(s.bundle_copy(start_url=s.server.base + START_PAGE))
    record = wait_record(s, page="paint", event="load", top=True, timeout=60)
    wait_record(s, page="paint", event="focus", focused="note", what="the text area to have the focus")
    deadline = time.monotonic() + 30
    while True:
        shot = s.capture_output()
        origin = locate_view(shot, record)
        if origin is None:
            faults, view = ["the page's top-left block is nowhere on the output"], shot
        else:
            view = shot.crop((origin[0], origin[1], record["innerWidth"], record["innerHeight"]))
            faults = page_faults(view, record)
        if not faults:
            return
        if time.monotonic() >= deadline:
            kept = keep_capture(s, view, "wayland")
            raise AssertionError(f"the start page did not come on weston's output: {'; '.join(faults)} ({kept})")
        time.sleep(0.5)


# name -> (function, Session keywords; "session" names another kind of session)
CASES = {
    "first-paint": (first_paint, {}),
    "typing": (typing, {}),
    "alert": (alert, {}),
    "minimise": (minimise, {}),
    "second-launch": (second_launch, {}),
    "popup": (popup, {}),
    "full-screen": (full_screen, {}),
    "element-full-screen": (element_full_screen, {}),
    "resize": (resize, {}),
    "screen-1280x900": (small_screen, {"screen": "1280x900x24"}),
    "scale-2": (scaled, {"screen": "2560x1600x24"}),
    "c-locale": (c_locale, {"locale": "C.UTF-8"}),
    "wayland": (wayland, {"session": WaylandSession, "capture": True}),
}


def run(args, names):
    """Runs the named cases (or those given with --case), each in a session of its own whose
    work directory is a folder of args.work."""
    selected = args.case or names
    unknown = [name for name in selected if name not in CASES]
    if unknown:
        raise ValueError(f"unknown cases {unknown}; known: {sorted(CASES)}")
    for name in selected:
        function, options = CASES[name]
        print(f"case: {name}", flush=True)
        case_args = SimpleNamespace(**vars(args))
        case_args.work = os.path.join(args.work, name)
        options = dict({"screen": SCREEN, "time_limit": 150}, **options)
        with options.pop("session", Session)(case_args, **options) as s:
            function(s)


if __name__ == "__main__":
    main(lambda args: run(args, []))
