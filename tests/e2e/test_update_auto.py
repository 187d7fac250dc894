"""Automatic self-update: the running app finds a newer release on the feed, downloads and
verifies it, hands over to the installer script and quits; the script swaps the bundle (in a
folder whose name has a blank) and starts the new version, leaving nothing behind."""

import os
import shutil
import subprocess
import time

from accessibility import ACCESSIBLE_ENV
from harness import Session, check, main, wait_for, wait_record
from update_support import (NEW_VERSION, Release, Tracked, bundle_version, installer_scripts_running, neighbours,
                            processes_running, start_session_bus, temporary_leftovers,
                            tree_manifest, updater_user_agent)


def interrupted_update(bundle):
    """What an update cut off half-way leaves beside the bundle: the previous version moved
    aside, and a partial copy of the new one."""
    shutil.copytree(bundle, bundle + ".old", symlinks=True)
    shutil.copytree(os.path.join(bundle, "share"), os.path.join(bundle + ".new", "share"), symlinks=True)


# (case, what lies beside the bundle before the update)
CASES = [
    ("clean folder", None),
    ("leftovers of an interrupted update", interrupted_update),
]


def unpacked_manifest(session, image):
    """The manifest of the bundle inside a release image, unpacked the way the script does."""
    folder = os.path.join(session.work, "unpacked")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run(["tar", "-xf", image, "-C", folder], check=True, timeout=60)
    manifest = tree_manifest(os.path.join(folder, "Quillbay.app"))
    shutil.rmtree(folder)
    return manifest


def update_once(s, release, bus, bundle, prepare, accept=None):
    """accept, when given, answers the offer in the running app (the update is not automatic then)."""
    old_version = bundle_version(bundle)
    check(old_version and old_version != NEW_VERSION, f"unexpected bundle version {old_version!r}")
    if prepare:
        prepare(bundle)
    executable = os.path.realpath(os.path.join(bundle, "quillbay"))
    tmpdir = s.dirs["tmp"]
    downloads = len(release.image_requests())
    relaunched = None

    env = {"QB_UPDATE_FEED": release.feed_url, "QB_START": s.start_url}
    env.update({"QB_UPDATE_AUTO": "1"} if accept is None else ACCESSIBLE_ENV)
    app = s.start_app(bundle=bundle, bus_address=bus, env=env)
    old_pid = app.pid
    try:
        if accept is not None:
            accept(app)
        # Waiting here also reaps the app at once: the script waits for its PID to be gone.
        code = app.wait_exit(60)
        check(code == 0, f"the app quit for the update with status {code}")
        check(release.feed_requests(updater_user_agent(old_version)),
              f"no feed request from version {old_version}: {release.feed_requests()}")
        check(len(release.image_requests()) == downloads + 1,
              f"expected one more download of the image, saw {release.image_requests()}")
        quit_at = time.monotonic()
        checks_before = len(release.feed_requests(updater_user_agent(NEW_VERSION)))

        try:
            pid = wait_for(lambda: processes_running(executable, exclude={old_pid}), 40,
                           "the new version to be started from the bundle")[0]
        except TimeoutError as error:
            folder = os.path.dirname(bundle)
            found = {name: sorted(os.listdir(os.path.join(folder, name))) for name in sorted(os.listdir(folder))
                     if os.path.isdir(os.path.join(folder, name))}
            raise AssertionError(f"{error}; the bundle's folder holds {found}") from None
        relaunched = Tracked(pid)
        check(bundle_version(bundle) == NEW_VERSION,
              f"bundle on disk has version {bundle_version(bundle)!r} after the update")
        check(tree_manifest(bundle) == unpacked_manifest(s, release.image),
              "the installed bundle differs from the released one")

        # The new process really is the new version: it loads the start page and its own
        # check names 9.9.9 (equal to the feed, so it does nothing more).
        wait_record(s, page="index", event="load", top=True, after=quit_at, timeout=30,
                    what="the relaunched app to load its start page")
        wait_for(lambda: len(release.feed_requests(updater_user_agent(NEW_VERSION))) > checks_before, 30,
                 "the new version's own update check")
        check(relaunched.alive(), "the relaunched app ended")
        check(len(release.image_requests()) == downloads + 1, "the new version downloaded the image again")

        # The script deletes itself last; wait for it to be done before looking.
        wait_for(lambda: not installer_scripts_running(tmpdir), 30, "the installer script to end")
        check(neighbours(bundle) == [], f"left beside the bundle: {neighbours(bundle)}")
        check(temporary_leftovers(tmpdir) == [], f"left in the temporary folder: {temporary_leftovers(tmpdir)}")
    finally:
        # A script still waiting must not start an app after this test has ended.
        for pid in installer_scripts_running(tmpdir):
            Tracked(pid).end(timeout=1)
        if relaunched is None:
            # Started after all, but too late for the checks above: still ours to end.
            for pid in processes_running(executable, exclude={old_pid}):
                Tracked(pid).end()
        else:
            relaunched.end()


def test(args):
    with Session(args, time_limit=150) as s:
        bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
        with Release(s, bundle) as release:
            # The new version is started by the script after the first app has ended, so
            # the bus they share must not be one that ends with the first app.
            bus = start_session_bus(s)
            for case, prepare in CASES:
                print(f"case: {case}", flush=True)
                if bundle_version(bundle) == NEW_VERSION:
                    bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
                check(neighbours(bundle) == [], f"the bundle's folder is not clean: {neighbours(bundle)}")
                update_once(s, release, bus, bundle, prepare)


if __name__ == "__main__":
    main(test)
