"""Signed releases: with a public key in the app's Info.plist, an image signed with the matching
key installs and relaunches; one signed with another key, or not signed at all, is refused with
the failure dialog, and the bundle on disk stays byte for byte as it was."""

from accessibility import ACCESSIBLE_ENV, app_dialogs
from harness import Session, check, main, wait_for
from test_update_auto import update_once
from update_support import (Release, find_dialog, signing_key, start_session_bus, temporary_leftovers,
                            tree_manifest)

REFUSED_DIALOG = {"labels": ["업데이트하지 못했습니다", "받은 파일의 서명이 올바르지 않습니다."],
                  "buttons": ["닫기", "직접 받기"], "checks": []}


def refused(s, release, bundle):
    before = tree_manifest(bundle)
    downloads = len(release.image_requests())
    app = s.start_app(bundle=bundle, env={
        "QB_UPDATE_FEED": release.feed_url,
        "QB_UPDATE_AUTO": "1",
        "QB_START": s.start_url,
        **ACCESSIBLE_ENV,
    })
    app.wait_main_window()
    wait_for(lambda: find_dialog(app), 40, "the update failure dialog")
    check(len(release.image_requests()) == downloads + 1, "the image was not downloaded")
    dialogs = wait_for(lambda: app_dialogs(s, app), 20, "the dialog's texts")
    check(dialogs == [REFUSED_DIALOG], f"the app's dialogs: {dialogs}")
    check(app.alive(), "the app ended after the refused update")
    check(tree_manifest(bundle) == before, "the bundle on disk changed")
    wait_for(lambda: temporary_leftovers(s.dirs["tmp"]) == [], 10, "the refused image to be removed")
    s.end_app(app)


def test(args):
    with Session(args, time_limit=200) as s:
        signer, public = signing_key(s.work, "release")
        stranger, _ = signing_key(s.work, "stranger")
        for number, (case, key) in enumerate([("signed with another key", stranger), ("not signed", None)]):
            print(f"case: {case}", flush=True)
            bundle = s.bundle_copy(name=f"refused {number}/Quillbay.app", extra={"QBUpdatePublicKey": public})
            with Release(s, bundle, key=key, name=f"release {number}") as release:
                check(("signature" in release.feed["linux"]) == (key is not None), f"feed: {release.feed}")
                refused(s, release, bundle)

        print("case: signed with the app's key", flush=True)
        bundle = s.bundle_copy(name="signed apps/Quillbay.app", extra={"QBUpdatePublicKey": public})
        with Release(s, bundle, key=signer, name="release signed") as release:
            update_once(s, release, start_session_bus(s), bundle, None)


if __name__ == "__main__":
    main(test)
