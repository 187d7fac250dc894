"""Long release notes stay inside a dialog that fits on the screen: 150 lines of notes scroll in a
box of bounded height, the offer's buttons stay on screen, and a version with markup characters is
shown as the characters it holds."""

import json
import os

from accessibility import ACCESSIBLE_ENV, app_dialogs
from fixture_server import FixtureServer
from harness import Session, check, main, wait_for
from update_support import find_dialog

VERSION = "9.9.9<b>x</b>"
NOTES = "\n".join(f"- 고친 것 {n}번" for n in range(1, 151))


def test(args):
    with Session(args, time_limit=120) as s:
        feed_dir = os.path.join(s.work, "feed")
        os.makedirs(feed_dir)
        with open(os.path.join(feed_dir, "version.json"), "w", encoding="utf-8") as f:
            json.dump({"version": VERSION, "notes": NOTES,
                       "linux": {"url": "https://quillbay.kr/download/never.tar.gz", "sha256": "00" * 32}}, f)
        server = FixtureServer(feed_dir)
        server.start()
        try:
            app = s.start_app(env={"QB_UPDATE_FEED": server.base + "/version.json", "QB_START": s.start_url,
                                   **ACCESSIBLE_ENV})
            app.wait_main_window()
            dialog = wait_for(lambda: find_dialog(app), 40, "the offer dialog")
            geometry = wait_for(lambda: (lambda g: g if g["mapped"] else None)(dialog.geometry()), 10,
                                "the offer dialog on screen")
            screen_height = int(s.screen.split("x")[1])
            check(geometry["height"] < 600, f"the offer dialog is {geometry['height']} px tall")
            check(geometry["y"] >= 0 and geometry["y"] + geometry["height"] <= screen_height,
                  f"the offer dialog leaves the screen: {geometry}")

            dialogs = wait_for(lambda: app_dialogs(s, app), 20, "the dialog's texts")
            check(len(dialogs) == 1, f"the app's dialogs: {dialogs}")
            labels = dialogs[0]["labels"]
            check(labels[0] == "새 버전이 있습니다", f"labels: {labels[:1]}")
            check(any(label.startswith(f"퀼베이 {VERSION} (지금 ") and "- 고친 것 150번" in label for label in labels),
                  f"the notes as plain text: {[label[:60] for label in labels]}")
            check(dialogs[0]["buttons"] == ["나중에", "업데이트"], f"buttons: {dialogs[0]['buttons']}")
            dialog.key("Escape")
            wait_for(lambda: find_dialog(app) is None, 15, "Escape to close the offer")
            check(app.alive(), "the app ended after the offer was declined")
            s.end_app(app)
        finally:
            server.stop()


if __name__ == "__main__":
    main(test)
