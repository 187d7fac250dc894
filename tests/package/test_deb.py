"""The Debian package: scripts/package-deb stages it from the tests' own build tree (the
install component "package"), lintian finds no error in it, apt
installs it on this machine and removes it again. Installed, the desktop's validators
accept its entry and metainfo, `quillbay` from PATH starts under Xvfb and shows the local
site, it registers nothing in the user's folders (the bundle carries the package's mark)
and it changes no file under /opt/quillbay.

Installing needs root: run as another user, the test says so and is skipped. It also
leaves alone a machine where a quillbay package is installed already."""

import argparse
import glob
import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import App, Session, Skip, check, main, run_logged, wait_for, wait_record  # noqa: E402
from fixture_server import FixtureServer  # noqa: E402
from accessibility import ACCESSIBLE_ENV, app_dialogs  # noqa: E402
from update_support import find_dialog, tree_manifest  # noqa: E402

OPT_BUNDLE = "/opt/quillbay/Quillbay.app"
APP_ID = "kr.quillbay.desktop"


def run(argv, timeout=600, env=None, cwd=None):
    return run_logged(argv, timeout=timeout, env=env, cwd=cwd)


def package_installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "quillbay"], capture_output=True, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


def build_package(args):
    out = os.path.join(args.work, "dist")
    code, stdout, _ = run([os.path.join(args.source, "scripts", "package-deb"), "--from-build", args.build, out],
                          timeout=3000)
    check(code == 0, "scripts/package-deb failed")
    debs = glob.glob(os.path.join(out, "quillbay_*_*.deb"))
    check(len(debs) == 1 and stdout.strip().endswith(debs[0]), f"package-deb wrote {debs}")
    return debs[0]


def check_contents(deb):
    code, listing, _ = run(["dpkg-deb", "--contents", deb])
    check(code == 0, "dpkg-deb --contents failed")
    entries = {line.split()[5].lstrip("."): line for line in listing.splitlines()}
    for path in (f"{OPT_BUNDLE}/quillbay", f"{OPT_BUNDLE}/Info.plist", f"{OPT_BUNDLE}/share/quillbay/installed-by-package",
                 f"{OPT_BUNDLE}/libexec/quillbay-swap",
                 f"/usr/share/applications/{APP_ID}.desktop", f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                 f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                 f"/usr/share/icons/hicolor/512x512/apps/{APP_ID}.png", "/usr/share/doc/quillbay/copyright",
                 "/usr/share/doc/quillbay/changelog.gz", "/usr/share/man/man1/quillbay.1.gz"):
        check(path in entries, f"the package lacks {path}")
    link = [line for path, line in entries.items() if path.startswith("/usr/bin/quillbay")]
    check(link and link[0].endswith(f"/usr/bin/quillbay -> {OPT_BUNDLE}/quillbay"), f"the command: {link}")
    check(all(" root/root " in line for line in entries.values()), "files not owned by root")
    code, fields, _ = run(["dpkg-deb", "--field", deb, "Depends"])
    for needed in ("libc6", "libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libssl3"):
        check(needed in fields, f"Depends lacks {needed}: {fields}")
    # The Korean spelling dictionary, for spell checking in text fields.
    code, fields, _ = run(["dpkg-deb", "--field", deb, "Recommends"])
    check("hunspell-ko" in [f.split()[0] for f in fields.replace("|", ",").split(",") if f.strip()],
          f"Recommends lacks hunspell-ko: {fields}")


def lint(deb):
    code, _, output = run(["lintian", "--fail-on", "error", "--display-info", deb], timeout=900)
    check(code == 0, "lintian reports errors")
    check(not [line for line in output.splitlines() if line.startswith("E: ")], "lintian reports errors")


def start_from_path(s, feed_url=None, extra_env=None):
    """`quillbay` as a user types it: found on PATH, in a session bus of its own. The first
    page is the local site and the update check stays on 127.0.0.1."""
    env = dict(s.env, QB_START=s.start_url, QB_UPDATE_FEED=feed_url or s.server.base + "/status/404",
               **(extra_env or {}))
    logs = s.dirs["logs"]
    stdout_path, stderr_path = os.path.join(logs, "deb-app.out"), os.path.join(logs, "deb-app.err")
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        proc = subprocess.Popen(["dbus-run-session", "--", "quillbay"], env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err, start_new_session=True, cwd=s.work)
    s.children.append(proc)
    s.groups.append(proc.pid)
    app = App(s, proc, os.path.realpath(f"{OPT_BUNDLE}/quillbay"), stdout_path, stderr_path, time.monotonic())
    s.apps.append(app)
    return app


def release_entry(program):
    """The launcher entry an unpacked release registers for itself: the bundle's own, running
    `program` by its absolute path."""
    with open(f"{OPT_BUNDLE}/share/applications/{APP_ID}.desktop", encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if line.startswith("Exec="):
            out += [f"Exec={program}", f"TryExec={program}"]
        elif not line.startswith("TryExec="):
            out.append(line)
    return "\n".join(out) + "\n"


def check_installed(args):
    code, _, output = run(["desktop-file-validate", f"/usr/share/applications/{APP_ID}.desktop"])
    check(code == 0 and output == "", f"desktop-file-validate: {output}")
    code, _, output = run(["appstreamcli", "validate", "--no-net", f"/usr/share/metainfo/{APP_ID}.metainfo.xml"])
    check(code == 0, f"appstreamcli validate: {output}")
    check(os.path.realpath("/usr/bin/quillbay") == f"{OPT_BUNDLE}/quillbay", "/usr/bin/quillbay leads elsewhere")

    before = tree_manifest("/opt/quillbay")
    session_args = argparse.Namespace(bundle=OPT_BUNDLE, source=args.source, work=os.path.join(args.work, "session"),
                                      no_wm=False, keep=False)
    with Session(session_args, time_limit=180) as s:
        check(subprocess.run(["sh", "-c", "command -v quillbay"], env=s.env, capture_output=True,
                             text=True).stdout.strip() == "/usr/bin/quillbay", "quillbay is not on PATH")
        # A release the user unpacked once, registered, and deleted: its entry would hide the
        # package's in the launcher.
        user_entry = os.path.join(s.dirs["data"], "applications", f"{APP_ID}.desktop")
        os.makedirs(os.path.dirname(user_entry), exist_ok=True)
        with open(user_entry, "w", encoding="utf-8") as f:
            f.write(release_entry(os.path.join(s.dirs["home"], "Apps", "Quillbay.app", "quillbay")))
        app = start_from_path(s)
        app.wait_main_window()
        wait_record(s, page="index", event="load", top=True, timeout=60, what="the local site's first page")
        os.kill(app.pid, signal.SIGTERM)
        check(app.wait_exit(30) == 0, f"the app ended with {app.proc.returncode}")
        check(not os.path.exists(user_entry), "the entry of the deleted release is still there")
        registered = [p for p in (user_entry, os.path.join(s.dirs["data"], "icons", "hicolor")) if os.path.exists(p)]
        check(registered == [], f"a package install registered itself: {registered}")
        offers_the_download_page(s)
    # The package's files are the package manager's alone: a run changes none of them, not
    # even one that finds a newer version on its feed.
    check(tree_manifest("/opt/quillbay") == before, "files under /opt/quillbay changed")


def offers_the_download_page(s):
    """With a newer version on the feed (and automatic updates asked for), a package install
    downloads nothing: it offers the download page with the package's text."""
    feed_dir = os.path.join(s.work, "feed")
    os.makedirs(feed_dir)
    with open(os.path.join(feed_dir, "Quillbay-9.9.9.tar.gz"), "wb") as f:
        f.write(b"never fetched")
    feed = FixtureServer(feed_dir)
    feed.start()
    try:
        with open(os.path.join(feed_dir, "version.json"), "w", encoding="utf-8") as f:
            json.dump({"version": "9.9.9", "linux": {"url": feed.base + "/Quillbay-9.9.9.tar.gz",
                                                     "sha256": "00" * 32}}, f)
        app = start_from_path(s, feed.base + "/version.json", {"QB_UPDATE_AUTO": "1", **ACCESSIBLE_ENV})
        app.wait_main_window()
        wait_for(lambda: find_dialog(app), 40, "the update offer")
        dialogs = wait_for(lambda: app_dialogs(s, app), 20, "the offer's texts")
        check(len(dialogs) == 1 and dialogs[0]["labels"][0] == "새 버전이 있습니다", f"dialogs: {dialogs}")
        check(any("패키지로 설치되어 있어" in label for label in dialogs[0]["labels"]),
              f"not the package text: {dialogs[0]['labels']}")
        check(dialogs[0]["buttons"] == ["나중에", "내려받기 페이지 열기"], f"buttons: {dialogs[0]['buttons']}")
        check(feed.requests("/Quillbay-9.9.9.tar.gz") == [], "the package install downloaded the image")
        s.end_app(app)
    finally:
        feed.stop()


def test(args):
    if os.geteuid() != 0:
        raise Skip("installing the package needs root (CI runs this test as root)")
    if package_installed():
        raise Skip("a quillbay package is installed already; this test does not replace it")
    args.work = os.path.realpath(args.work)
    os.makedirs(args.work, exist_ok=True)
    deb = build_package(args)
    check_contents(deb)
    lint(deb)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    folder, name = os.path.split(deb)
    os.chmod(folder, 0o755)  # apt reads local packages as its own unprivileged user
    try:
        code, _, _ = run(["apt-get", "-o", "DPkg::Lock::Timeout=300", "install", "-y", f"./{name}"], env=env, cwd=folder)
        check(code == 0 and package_installed(), "apt could not install the package")
        check(os.path.isfile(f"{OPT_BUNDLE}/share/quillbay/installed-by-package"), "the installed bundle has no mark")
        check_installed(args)
    finally:
        code, _, _ = run(["apt-get", "-o", "DPkg::Lock::Timeout=300", "remove", "-y", "quillbay"], env=env)
    check(code == 0 and not package_installed(), "apt could not remove the package")
    for path in ("/usr/bin/quillbay", OPT_BUNDLE, f"/usr/share/applications/{APP_ID}.desktop",
                 f"/usr/share/metainfo/{APP_ID}.metainfo.xml"):
        check(not os.path.lexists(path), f"{path} is left after removal")


if __name__ == "__main__":
    main(test)
