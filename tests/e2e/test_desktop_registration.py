"""A release unpacked into a folder of the user's registers itself with the desktop when it
starts: a launcher entry in $XDG_DATA_HOME/applications that runs the bundle's executable by
its absolute path, and the icons at every size in the user's hicolor theme. When the bundle
has moved, the next start rewrites the entry; when all is right, a start writes nothing; the
entry still starts the app after it has updated itself. A bundle in a build tree registers
nothing."""

import os
import plistlib
import signal
import subprocess
import time

from harness import Session, check, main, png_size, run_tool, wait_for
from update_support import (NEW_VERSION, Release, Tracked, bundle_version, installer_scripts_running,
                            processes_running, start_session_bus, updater_user_agent)

PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def app_id_of(bundle):
    with open(os.path.join(bundle, "Info.plist"), "rb") as f:
        return plistlib.load(f)["CFBundleIdentifier"]


def entry_values(path):
    """The [Desktop Entry] group's keys, with the key file's string escapes undone."""
    values, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                values[key.strip()] = value.replace("\\\\", "\\")
    return values


def exec_program(exec_value):
    """The program of an Exec value: one argument, quoted or not (no field codes here)."""
    if exec_value.startswith('"'):
        check(exec_value.endswith('"'), f"unbalanced quotes in Exec={exec_value}")
        inner = exec_value[1:-1]
        out, i = "", 0
        while i < len(inner):
            if inner[i] == "\\" and i + 1 < len(inner):
                i += 1
            out += inner[i]
            i += 1
        return out.replace("%%", "%")
    check(" " not in exec_value, f"an unquoted Exec with arguments: {exec_value}")
    return exec_value.replace("%%", "%")


def registered_files(data, app_id):
    """Paths of the entry and of every icon of the app under the data folder, with their inode."""
    found = {}
    entry = os.path.join(data, "applications", f"{app_id}.desktop")
    if os.path.exists(entry):
        found[entry] = os.stat(entry).st_ino
    hicolor = os.path.join(data, "icons", "hicolor")
    if os.path.isdir(hicolor):
        for size in sorted(os.listdir(hicolor)):
            for name in (f"{app_id}.png", f"{app_id}.svg"):
                icon = os.path.join(hicolor, size, "apps", name)
                if os.path.exists(icon):
                    found[icon] = os.stat(icon).st_ino
    return found


def check_registration(s, bundle, app_id):
    """The entry is valid and runs this bundle; every icon of the bundle is in place."""
    data = s.dirs["data"]
    entry = os.path.join(data, "applications", f"{app_id}.desktop")
    check(os.path.isfile(entry), f"no launcher entry at {entry}")
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=30)
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          f"desktop-file-validate: {result.stdout}{result.stderr}")
    values = entry_values(entry)
    executable = os.path.join(bundle, "quillbay")
    check(exec_program(values.get("Exec", "")) == executable,
          f"Exec={values.get('Exec')} does not run {executable}")
    check(values.get("TryExec") == executable, f"TryExec={values.get('TryExec')}")
    check(values.get("Icon") == app_id and values.get("Name[ko]") == "퀼베이", f"entry: {values}")
    check("MimeType" not in values, "the entry claims MIME types")

    bundle_hicolor = os.path.join(bundle, "share", "icons", "hicolor")
    sizes = set()
    for size in os.listdir(bundle_hicolor):
        for name in os.listdir(os.path.join(bundle_hicolor, size, "apps")):
            source = os.path.join(bundle_hicolor, size, "apps", name)
            copy = os.path.join(data, "icons", "hicolor", size, "apps", name)
            check(os.path.isfile(copy), f"no icon at {copy}")
            with open(source, "rb") as a, open(copy, "rb") as b:
                check(a.read() == b.read(), f"{copy} differs from the bundle's icon")
            if name.endswith(".png"):
                check(png_size(copy) == (int(size.split("x")[0]),) * 2, f"{copy} is {png_size(copy)}")
            sizes.add(size)
    wanted = {f"{n}x{n}" for n in PNG_SIZES} | {"scalable"}
    check(sizes == wanted, f"icon sizes {sorted(sizes)}, wanted {sorted(wanted)}")


def run_once(s, bundle, env=None):
    """Starts the app, waits for its window, and ends it with TERM: it then leaves its main
    loop and waits for its registration to finish, so the files are final afterwards."""
    app = s.start_app(bundle=bundle, env=env)
    app.wait_main_window()
    pid = app.pid
    os.kill(pid, signal.SIGTERM)
    check(app.wait_exit(30) == 0, f"the app ended with {app.proc.returncode}")
    return app


def end_gracefully(s, process):
    """Waits for the window of a process the test did not start itself, then ends it with
    TERM and waits until it is gone (its registration has finished by then)."""
    wait_for(lambda: run_tool(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)], s.env,
                              check=False).strip(), 30, "the app's window")
    os.kill(process.pid, signal.SIGTERM)
    wait_for(lambda: not process.alive(), 30, "the app to end")


def test(args):
    with Session(args, time_limit=240) as s:
        app_id = app_id_of(s.bundle)
        data = s.dirs["data"]
        # The release as users download it, made by the release tool from a bundle that
        # starts on the local site.
        source = s.bundle_copy(name="release source/Quillbay.app")
        out = os.path.join(s.work, "download")
        env = dict(s.base_env)
        env.pop("QB_E2E_RUN", None)
        run_tool([os.path.join(s.source, "scripts", "make-release"), source, "1.0.1", out,
                  "http://127.0.0.1:9/"], env, timeout=120)
        image = os.path.join(out, "Quillbay-1.0.1.tar.gz")

        applications = os.path.join(s.dirs["home"], "Applications")
        os.makedirs(applications)
        run_tool(["tar", "-xzf", image, "-C", applications], s.env, timeout=60)
        bundle = os.path.join(applications, "Quillbay.app")
        check(not os.path.exists(os.path.join(bundle, "share", "quillbay", "installed-by-package")),
              "the release carries the package's mark")
        check(registered_files(data, app_id) == {}, "registered before the first start")

        print("first start", flush=True)
        run_once(s, bundle)
        check_registration(s, bundle, app_id)
        first = registered_files(data, app_id)

        print("moved to a folder with a blank and Korean in its name", flush=True)
        moved_folder = os.path.join(s.dirs["home"], ".local", "opt", "퀼베이 앱")
        os.makedirs(moved_folder)
        moved = os.path.join(moved_folder, "Quillbay.app")
        os.rename(bundle, moved)
        run_once(s, moved)
        check_registration(s, moved, app_id)
        second = registered_files(data, app_id)
        entry = os.path.join(data, "applications", f"{app_id}.desktop")
        check(second[entry] != first[entry], "the entry was not rewritten for the moved bundle")
        check({p: i for p, i in second.items() if p != entry} == {p: i for p, i in first.items() if p != entry},
              "unchanged icons were written again")

        print("updated through a local feed; the new version finds its entry right", flush=True)
        executable = os.path.join(moved, "quillbay")
        # The installer script starts the new version after the old one has ended: the bus
        # they share must outlive the first.
        bus = start_session_bus(s)
        with Release(s, moved) as release:
            app = s.start_app(bundle=moved, bus_address=bus,
                              env={"QB_UPDATE_FEED": release.feed_url, "QB_UPDATE_AUTO": "1"})
            old_pid = app.pid
            check(app.wait_exit(60) == 0, "the app did not quit for the update")
            relaunched = Tracked(wait_for(lambda: processes_running(executable, exclude={old_pid}), 40,
                                          "the new version to start")[0])
            try:
                end_gracefully(s, relaunched)
            finally:
                relaunched.end()
            wait_for(lambda: not installer_scripts_running(s.dirs["tmp"]), 30, "the installer script to end")
        check(bundle_version(moved) == NEW_VERSION, f"the bundle is at {bundle_version(moved)} after the update")
        check_registration(s, moved, app_id)
        check(registered_files(data, app_id) == second, "the updated bundle rewrote files that were right already")

        print("started through its launcher entry: the new version runs", flush=True)
        launched_at = time.monotonic()
        s._spawn(["gio", "launch", entry], dict(s.env, DBUS_SESSION_BUS_ADDRESS=bus), "gio-launch.log")
        launched = Tracked(wait_for(lambda: processes_running(executable), 30,
                                    "the app started from its launcher entry")[0])
        try:
            # Its own update check names the version that runs.
            s.server.wait_for_request(lambda r: r["path"] == "/status/404" and r["time"] > launched_at and
                                      r["user_agent"] == updater_user_agent(NEW_VERSION),
                                      30, "the launched app's update check")
            end_gracefully(s, launched)
        finally:
            launched.end()
        check(registered_files(data, app_id) == second, "a start with a right entry wrote files")

        print("a bundle in a build tree registers nothing", flush=True)
        check(os.path.isfile(os.path.join(os.path.dirname(s.bundle), "CMakeCache.txt")),
              f"{s.bundle} is not in a build tree")
        run_once(s, s.bundle, env={"QB_START": s.start_url, "QB_UPDATE_FEED": s.server.base + "/status/404"})
        check(registered_files(data, app_id) == second, "the build tree's bundle changed the registration")
        check(exec_program(entry_values(entry)["Exec"]) == executable, "the entry no longer runs the moved bundle")


if __name__ == "__main__":
    main(test)
