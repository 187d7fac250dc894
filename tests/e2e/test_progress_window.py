"""The update progress window is a plain window: its label and bar, no menu bar. The image is
served slowly (the fixture server's /slow), so the window stays up long enough to be measured;
the download then fails its digest check and the failure dialog replaces the window."""

import json
import os

from harness import Session, check, main, wait_for
from update_support import Release, find_dialog, is_progress_window

# The progress window's content size as the updater asks for it.
CONTENT = (340, 96)


def test(args):
    with Session(args, time_limit=150) as s:
        bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
        with Release(s, bundle) as release:
            feed_path = os.path.join(release.out, "version.json")
            with open(feed_path, encoding="utf-8") as f:
                feed = json.load(f)
            feed["linux"]["url"] = release.server.base + "/slow?ms=8000"
            with open(feed_path, "w", encoding="utf-8") as f:
                json.dump(feed, f)
            app = s.start_app(bundle=bundle, env={"QB_UPDATE_FEED": release.feed_url, "QB_UPDATE_AUTO": "1",
                                                  "QB_START": s.start_url})
            main_window = app.wait_main_window()
            progress = wait_for(lambda: next((w for w in app.windows() if is_progress_window(w)), None), 40,
                                "the progress window")
            g = progress.geometry()
            check((g["width"], g["height"]) == CONTENT,
                  f"the progress window's client area is {g['width']} x {g['height']}, expected {CONTENT} "
                  "(a menu bar would add to the height)")
            check(main_window.geometry()["height"] > 860, "the main window lost its menu bar")
            wait_for(lambda: find_dialog(app), 40, "the failure dialog after the slow, wrong download")


if __name__ == "__main__":
    main(test)
