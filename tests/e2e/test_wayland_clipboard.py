"""On Wayland, 현재 페이지 주소 복사 (Ctrl+Shift+L) puts the page's address on the compositor's
clipboard, where another Wayland client reads it. weston runs with a seat here (its X11 back end
in a private Xvfb): the headless compositor has no keyboard and no clipboard."""

import os

from harness import check, main, wait_for, wait_record
from wayland_session import WaylandSession

# The page reports each key it is given, so that the test knows its keys arrived.
KEY_LOG = "document.addEventListener('keydown', e => qb.report('key', {key: e.key})); document.title"


def test(args):
    with WaylandSession(args, seat=True) as s:
        app = s.start_app(env={"QB_SNAPSHOT": os.path.join(s.dirs["out"], "main.png"), "QB_EVAL": KEY_LOG})
        wait_record(s, page="index", event="load", top=True, timeout=30)
        wait_for(app.eval_line, 30, "the page's key log to be set up")
        check(s.clipboard() in (None, ""), f"the clipboard already holds {s.clipboard()!r}")

        output = s.compositor_window()

        def pressed():
            # weston may drop the first key after its window takes the X focus; pressed until seen.
            if s.server.records("key"):
                return [r["key"] for r in s.server.records("key")]
            output.key("ctrl+shift+l")
            return None
        keys = wait_for(pressed, 20, "the page to be given Ctrl+Shift+L", interval=2)
        check("L" in keys, f"the page saw the keys {keys}")
        wait_for(lambda: s.clipboard() == s.start_url, 15, "the page's address on the Wayland clipboard")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
