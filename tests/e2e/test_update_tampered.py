"""A damaged update is never installed: the image on the server no longer matches the digest
in the feed, so the app (with automatic updates on) reports the failure in a dialog and keeps
running on the bundle it has. Closing the dialog opens nothing; "직접 받기" hands the image's
address to the default browser."""

from accessibility import ACCESSIBLE_ENV, app_dialogs
from harness import Session, check, main, wait_for
from update_support import (Release, bundle_version, find_dialog,
                            installer_scripts_running, is_progress_window, neighbours,
                            temporary_leftovers, tree_manifest, window_type)

FAILURE_TITLE = "업데이트하지 못했습니다"
DIGEST_MESSAGE = "받은 파일이 손상되었습니다(확인값 불일치)."
# Buttons from left to right: the affirmative first button sits on the right.
EXPECTED_DIALOG = {"labels": [FAILURE_TITLE, DIGEST_MESSAGE], "buttons": ["닫기", "직접 받기"], "checks": []}

# Answers to the failure dialog, in this order: the run that closes it has ended before the
# run that asks for the download starts, so the handler's log tells what each one opened.
ANSWERS = [
    ("Escape", "closing the dialog", False),
    ("Return", "직접 받기 (the default button)", True),
]


def test(args):
    with Session(args, time_limit=150) as s:
        bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
        tmpdir = s.dirs["tmp"]
        with Release(s, bundle) as release:
            release.tamper()
            old_version = bundle_version(bundle)
            before = tree_manifest(bundle)
            opened = []

            for key, answer, opens in ANSWERS:
                downloads = len(release.image_requests())
                app = s.start_app(bundle=bundle, env={
                    "QB_UPDATE_FEED": release.feed_url,
                    "QB_UPDATE_AUTO": "1",
                    "QB_START": s.start_url,
                    **ACCESSIBLE_ENV,
                }, log_name=f"app-{key.lower()}")
                main_window = app.wait_main_window()
                dialog = wait_for(lambda: find_dialog(app), 40, "the update failure dialog")
                check(len(release.image_requests()) == downloads + 1,
                      f"expected one more download of the image, saw {release.image_requests()}")
                check("_NET_WM_WINDOW_TYPE_DIALOG" in window_type(dialog), f"not a dialog: {window_type(dialog)}")
                check(not any(is_progress_window(w) for w in app.windows()),
                      "the progress window is still shown with the failure dialog")
                # The accessibility tree may lag the window a little; wait for it to list the dialog.
                dialogs = wait_for(lambda: app_dialogs(s, app), 20, "the dialog's texts")
                check(dialogs == [EXPECTED_DIALOG], f"the app's dialogs: {dialogs}")

                # Nothing was installed and nothing is about to be.
                check(app.alive(), "the app ended after the failed update")
                check(bundle_version(bundle) == old_version, f"bundle version now {bundle_version(bundle)!r}")
                check(tree_manifest(bundle) == before, "the bundle on disk changed")
                check(neighbours(bundle) == [], f"left beside the bundle: {neighbours(bundle)}")
                check(not installer_scripts_running(tmpdir), "an installer script is running")
                # No script was written, and the image that failed the check is gone.
                wait_for(lambda: temporary_leftovers(tmpdir) == [], 10, "the rejected image to be removed")

                dialog.key(key)
                wait_for(lambda: find_dialog(app) is None, 15, f"{answer} to close the dialog")
                if opens:
                    opened.append(release.image_url)
                    wait_for(lambda: s.handled_urls() == opened, 15, "the image's address in the browser")
                check(s.handled_urls() == opened, f"after {answer}, the browser got {s.handled_urls()}")
                check(app.alive(), f"the app ended after {answer}")
                check(main_window in app.windows(), f"the main window went away after {answer}")
                check(tree_manifest(bundle) == before, "the bundle on disk changed")
                s.end_app(app)

            check(s.handled_urls() == [release.image_url], f"the browser got {s.handled_urls()}")


if __name__ == "__main__":
    main(test)
