"""Automatic self-update: the running app finds a newer release on the feed, downloads and
verifies it, hands over to the installer script and quits; the script swaps the bundle (in a
folder whose name has a blank) and starts the new version, leaving nothing behind."""

import os
import time

from harness import Session, check, main, wait_for, wait_record
from update_support import (NEW_VERSION, Release, Tracked, bundle_version, installer_scripts_running,
                            neighbours, processes_running, start_session_bus, temporary_leftovers,
                            updater_user_agent)


def test(args):
    with Session(args, time_limit=120) as s:
        bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
        old_version = bundle_version(bundle)
        check(old_version and old_version != NEW_VERSION, f"unexpected bundle version {old_version!r}")
        executable = os.path.realpath(os.path.join(bundle, "quillbay"))
        tmpdir = s.dirs["tmp"]
        relaunched = None

        with Release(s, bundle) as release:
            check(neighbours(bundle) == [], f"the bundle's folder is not clean: {neighbours(bundle)}")
            # The new version is started by the script, after this process has ended: it has
            # to find the same bus, so the bus must not be one that ends with the first app.
            bus = start_session_bus(s)
            app = s.start_app(bundle=bundle, bus_address=bus, env={
                "QB_UPDATE_FEED": release.feed_url,
                "QB_UPDATE_AUTO": "1",
                "QB_START": s.start_url,
            })
            old_pid = app.pid
            try:
                app.wait_main_window()
                code = app.wait_exit(60)
                check(code == 0, f"the app quit for the update with status {code}")
                check(release.feed_requests(updater_user_agent(old_version)),
                      f"no feed request from version {old_version}: {release.feed_requests()}")
                check(len(release.image_requests()) == 1,
                      f"expected one download of the image, saw {release.image_requests()}")
                quit_at = time.monotonic()

                pid = wait_for(lambda: processes_running(executable, exclude={old_pid}), 40,
                               "the new version to be started from the bundle")[0]
                relaunched = Tracked(pid)
                check(pid != old_pid, "the relaunched app has the old PID")
                check(bundle_version(bundle) == NEW_VERSION,
                      f"bundle on disk has version {bundle_version(bundle)!r} after the update")

                # The new process really is the new version: it loads the start page and its
                # own check names 9.9.9 (equal to the feed, so it does nothing more).
                wait_record(s, page="index", event="load", top=True, after=quit_at, timeout=30,
                            what="the relaunched app to load its start page")
                wait_for(lambda: release.feed_requests(updater_user_agent(NEW_VERSION)), 30,
                         "the new version's own update check")
                check(relaunched.alive(), "the relaunched app ended")
                check(len(release.image_requests()) == 1, "the new version downloaded the image again")

                # The script deletes itself last; wait for it to be done before looking.
                wait_for(lambda: not installer_scripts_running(tmpdir), 30, "the installer script to end")
                check(neighbours(bundle) == [], f"left beside the bundle: {neighbours(bundle)}")
                check(temporary_leftovers(tmpdir) == [],
                      f"left in the temporary folder: {temporary_leftovers(tmpdir)}")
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


if __name__ == "__main__":
    main(test)
