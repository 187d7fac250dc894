"""Natively on Wayland (weston's headless compositor, GDK_BACKEND=wayland): the first page, a
popup at its requested size, a page's alert with 확인 its default button, the menu bar with its keys, the
saved size kept and the saved place left alone (Wayland has none to give), single instance, the
offline page, and an update from its offer to the relaunch. Nothing here injects input:
the snapshot mode's script does what a click would, and windows are read over the accessibility
bus, where the alert's 확인 is pressed as a screen reader would press it."""

import configparser
import os

import accessibility as a11y
from harness import check, closed_port, main, png_size, wait_for, wait_record
from test_update_auto import update_once
from update_support import Release, start_session_bus
from wayland_session import WaylandSession

TITLE = "퀼베이 — 오늘의 이야기"
ALERT_TEXT = "안녕하세요! 퀼베이 알림입니다."
CONTENT = (1280, 860)  # the main window's first size, without the menu bar
# Opens two popups as their buttons would: one asks 300 x 200 (raised to the 420 x 400 floor),
# the other 1000 x 700.
OPEN_POPUP = ("document.querySelector('[data-test=popup]').click();"
              "document.querySelector('[data-test=popup-big]').click(); document.title")
OFFLINE_PROBE = "document.querySelector('h2').textContent + '|' + document.title"


def saved_frame(s):
    parser = configparser.ConfigParser()
    if not parser.read(os.path.join(s.dirs["state"], "quillbay", "windows.ini")) or "QuillbayMain" not in parser:
        return None
    return {key: int(value) for key, value in parser["QuillbayMain"].items()}


def write_frame(s, frame):
    folder = os.path.join(s.dirs["state"], "quillbay")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "windows.ini"), "w") as f:
        f.write("[QuillbayMain]\n" + "".join(f"{k}={v}\n" for k, v in frame.items()))


def frames(roots):
    return [w for w in a11y.windows(roots, ("frame",)) if a11y.showing(w)]


def first_run(s):
    snapshot = os.path.join(s.dirs["out"], "main.png")
    app = s.start_app(env={"QB_SNAPSHOT": snapshot, "QB_EVAL": OPEN_POPUP, **a11y.ACCESSIBLE_ENV})
    index = wait_record(s, page="index", event="load", top=True, timeout=30)
    check((index["innerWidth"], index["innerHeight"]) == CONTENT, f"main page view {index}")
    for query, size in (("", (420, 400)), ("?size=big", (1000, 700))):
        popup = wait_record(s, page="popup", event="load", href=s.server.base + "/popup.html" + query, timeout=30)
        check(popup["opener"] and (popup["innerWidth"], popup["innerHeight"]) == size,
              f"popup{query} view {popup['innerWidth']} x {popup['innerHeight']}, expected {size}")
    line = wait_for(app.eval_line, 30, "the EVAL line")
    check(line == f"EVAL: {TITLE} \n", f"EVAL line {line!r}")
    wait_for(lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, 30, "the snapshot")
    check(wait_for(lambda: png_size(snapshot), 10, "a complete PNG") == CONTENT, f"snapshot {png_size(snapshot)}")

    # The page's alert button, pressed as a screen reader does: the alert shows its text with
    # 확인 the default, and pressing 확인 lets the page go on.
    check(a11y.press_button(s, app, "알림 보기"), "no 알림 보기 button in the page")
    roots = a11y.wait_tree(s, app, lambda r: [w for w in a11y.windows(r, ("alert", "dialog")) if a11y.showing(w)],
                           30, "the alert on the accessibility bus")
    alert = [w for w in a11y.windows(roots, ("alert", "dialog")) if a11y.showing(w)][0]
    check(ALERT_TEXT in a11y.labels(alert), f"alert labels {a11y.labels(alert)}")
    # Without a seat no window has the keyboard, so nothing is focused; the default button is 확인.
    default = [b["name"] for b in a11y.buttons(alert) if "is-default" in b["states"]]
    check(default == ["확인"], f"default buttons of the alert: {default}")
    shown = {w["name"] for w in frames(roots)}
    check({TITLE, "퀼베이 로그인"} <= shown, f"showing windows: {shown}")
    a11y.check_menu_bar(roots, TITLE)
    check(a11y.press_button(s, app, "확인"), "no 확인 button to press")
    wait_record(s, event="alert-done", page="index", what="the page to go on after 확인")

    # The size is saved; Wayland tells no position, so none is made up.
    frame = wait_for(lambda: saved_frame(s), 10, "the saved frame")
    check(frame["width"] == CONTENT[0] and frame["height"] > CONTENT[1] and (frame["x"], frame["y"]) == (0, 0),
          f"saved frame {frame}")

    # A second launch hands over to the first and ends.
    loads = len(s.server.records("load"))
    second = s.start_app(bus_address=app.bus_address(), log_name="second")
    code = second.wait_exit(20)
    check(code == 0, f"the second launch exited with {code}: {second.stderr()[-1500:]}")
    check(app.alive(), "the first instance ended")
    check(TITLE in {w["name"] for w in frames(a11y.tree(s, app))}, "the main window is not showing")
    check(len(s.server.records("load")) == loads, "the second launch loaded a page")
    s.end_app(app)
    return frame["height"] - CONTENT[1]


def saved_size_run(s, menu_height):
    # A frame saved on X11 far to the right: the size comes back, the place is kept for X11.
    placed = {"x": 5000, "y": 4000, "width": 1000, "height": 700}
    write_frame(s, placed)
    path = os.path.join(s.dirs["state"], "quillbay", "windows.ini")
    written = os.stat(path).st_ino
    app = s.start_app()
    index = wait_record(s, page="index", event="load", top=True, after=app.started, timeout=30)
    check((index["innerWidth"], index["innerHeight"]) == (1000, 700 - menu_height),
          f"restored view {index['innerWidth']} x {index['innerHeight']}, expected 1000 x {700 - menu_height}")
    # The shown window's frame is saved again (a new file renamed over the old one).
    wait_for(lambda: os.stat(path).st_ino != written, 20, "the frame to be saved again")
    check(saved_frame(s) == placed, f"saved frame became {saved_frame(s)}")
    s.end_app(app)
    os.remove(os.path.join(s.dirs["state"], "quillbay", "windows.ini"))


def offline_run(s):
    start = f"http://127.0.0.1:{closed_port()}/"
    bundle = s.bundle_copy(start_url=start, name="Offline.app")
    snapshot = os.path.join(s.dirs["out"], "offline.png")
    app = s.start_app(bundle, env={"QB_SNAPSHOT": snapshot, "QB_EVAL": OFFLINE_PROBE})
    line = wait_for(app.eval_line, 30, "the offline page's EVAL line")
    check(line == "EVAL: 인터넷에 연결할 수 없습니다| \n", f"offline probe {line!r}")
    wait_for(lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, 30, "the offline snapshot")
    check(wait_for(lambda: png_size(snapshot), 10, "a complete PNG") == CONTENT, f"snapshot {png_size(snapshot)}")
    s.end_app(app)


def accept_offer(s, app):
    """The offer comes up with 업데이트 its default button; pressing it starts the update."""
    def offer(roots):
        return [w for w in a11y.windows(roots, ("alert", "dialog")) if a11y.showing(w)
                and "새 버전이 있습니다" in a11y.labels(w)]
    dialog = offer(a11y.wait_tree(s, app, offer, 40, "the update offer"))[0]
    default = [b["name"] for b in a11y.buttons(dialog) if "is-default" in b["states"]]
    check(default == ["업데이트"], f"default buttons of the offer: {default}")
    check(a11y.press_button(s, app, "업데이트"), "no 업데이트 button to press")


def test(args):
    with WaylandSession(args, time_limit=280) as s:
        print("case: first page, popup, alert, menu bar, saved size, single instance", flush=True)
        menu_height = first_run(s)
        print("case: saved size without a place", flush=True)
        saved_size_run(s, menu_height)
        print("case: offline page", flush=True)
        offline_run(s)
        print("case: update from the offer to the relaunch", flush=True)
        bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
        with Release(s, bundle) as release:
            update_once(s, release, start_session_bus(s), bundle, None, accept=lambda app: accept_offer(s, app))


if __name__ == "__main__":
    main(test)
