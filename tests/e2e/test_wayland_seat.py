"""Keys on Wayland: F10 opens the menu bar; 현재 페이지 주소 복사 (Ctrl+Shift+L) puts the page's
address on the compositor's clipboard, where another Wayland client reads it; a second launch
hands over to the running app, which keeps the same window with the same page. weston
runs with a seat here (its X11 back end in a private Xvfb): the headless compositor has no keyboard
and no clipboard."""

import os

import accessibility as a11y
from harness import check, main, wait_for, wait_record
from wayland_session import WaylandSession

TITLE = "퀼베이 — 오늘의 이야기"
# The page reports each key it is given, so that the test knows its keys arrived.
KEY_LOG = "document.addEventListener('keydown', e => qb.report('key', {key: e.key})); document.title"


def test(args):
    with WaylandSession(args, seat=True) as s:
        app = s.start_app(env={"QB_SNAPSHOT": os.path.join(s.dirs["out"], "main.png"), "QB_EVAL": KEY_LOG,
                               **a11y.ACCESSIBLE_ENV})
        wait_record(s, page="index", event="load", top=True, timeout=30)
        wait_for(app.eval_line, 30, "the page's key log to be set up")
        check(s.clipboard() in (None, ""), f"the clipboard already holds {s.clipboard()!r}")

        output = s.compositor_window()

        def main_window_shown(roots):
            return [w for w in a11y.windows(roots, ("frame",)) if w["name"] == TITLE and a11y.showing(w)]
        a11y.wait_tree(s, app, main_window_shown, 15, "the main window on the accessibility bus")

        # F10 opens the menu bar at its first menu; Escape closes it. Pressed until seen: weston may
        # drop the first key after its window takes the X focus.
        def first_menu_open(roots):
            return "selected" in a11y.menu_bar(roots, TITLE)["children"][0]["states"]

        def menu_opened():
            if first_menu_open(a11y.tree(s, app)):
                return True
            output.key("F10")
            return None
        wait_for(menu_opened, 20, "F10 to open the first menu", interval=2)
        output.key("Escape")
        output.key("Escape")
        a11y.wait_tree(s, app, lambda r: not first_menu_open(r), 15, "Escape to close the menu")

        def pressed():
            keys = [r["key"] for r in s.server.records("key")]
            if "L" in keys:
                return keys
            output.key("ctrl+shift+l")
            return None
        wait_for(pressed, 20, "the page to be given Ctrl+Shift+L", interval=2)
        wait_for(lambda: s.clipboard() == s.start_url, 15, "the page's address on the Wayland clipboard")

        # A second launch hands over to the running app and ends; the window keeps its page.
        loads = len(s.server.records("load"))
        second = s.start_app(bus_address=app.bus_address(), log_name="second")
        code = second.wait_exit(20)
        check(code == 0, f"the second launch exited with {code}: {second.stderr()[-1500:]}")
        a11y.wait_tree(s, app, main_window_shown, 15, "the main window after the second launch")
        check(len(s.server.records("load")) == loads, "the second launch loaded the page again")
        check(app.alive(), "the app ended")

if __name__ == "__main__":
    main(test)
