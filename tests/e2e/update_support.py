"""What the self-update tests share beyond harness.py: a release of a bundle served on
127.0.0.1, a D-Bus session that outlives one app process (the relaunched version joins
it), the app started by the installer script (outside every process group the session
knows), the dialog windows of the updater, and the files an update may leave behind. What the
dialogs say is read through accessibility.py.
"""

import base64
import fnmatch
import hashlib
import json
import os
import plistlib
import signal
import stat
import subprocess
import time

from fixture_server import FixtureServer
from harness import check, run_tool
import private_display  # noqa: E402 (found through the path harness sets)

NEW_VERSION = "9.9.9"
PROGRESS_TITLE = "퀼베이 업데이트"
# Everything the updater and its installer script create in the temporary directory.
TEMPORARY_PATTERNS = ("qb-update-*.sh", "Quillbay-*", "qb-download.*", "qbupd.*")


# --- the release and its server ---------------------------------------------------------

class Release:
    """A release of `bundle` at `version`, made with scripts/make-release and served from
    its output folder on 127.0.0.1 (a port of its own, not the fixture site's)."""

    def __init__(self, session, bundle, version=NEW_VERSION, key=None, name="release out"):
        self.session = session
        self.version = version
        self.out = os.path.join(session.work, name)
        os.makedirs(self.out)
        self.server = FixtureServer(self.out)  # bound now: the base URL goes into the feed
        env = dict(session.base_env)
        env.pop("QB_E2E_RUN", None)
        try:
            signing = ["--key", key] if key else []
            run_tool([os.path.join(session.source, "scripts", "make-release"), *signing, bundle, version, self.out,
                      self.server.base], env, timeout=120)
        except BaseException:
            self.server.httpd.server_close()
            raise
        with open(os.path.join(self.out, "version.json"), encoding="utf-8") as f:
            self.feed = json.load(f)
        self.image = os.path.join(self.out, f"Quillbay-{version}.tar.gz")
        check(os.path.isfile(self.image), f"make-release wrote no image at {self.image}")
        self.image_url = self.feed["linux"]["url"]
        self.image_path = "/" + os.path.basename(self.image)

    @property
    def feed_url(self):
        return self.server.base + "/version.json"

    def tamper(self):
        """Alters one byte of the served image; the feed keeps the digest of the original."""
        with open(self.image, "r+b") as f:
            size = f.seek(0, os.SEEK_END)
            f.seek(size // 2)
            byte = f.read(1)
            f.seek(size // 2)
            f.write(bytes([byte[0] ^ 0xFF]))
        check(sha256_of(self.image) != self.feed["linux"]["sha256"], "tampering left the digest unchanged")

    def feed_requests(self, user_agent=None):
        return [r for r in self.server.requests("/version.json")
                if user_agent is None or r["user_agent"] == user_agent]

    def image_requests(self):
        return self.server.requests(self.image_path)

    def __enter__(self):
        self.server.start()
        return self

    def __exit__(self, *exc):
        self.server.stop()
        return False


def updater_user_agent(version):
    return f"QuillbayDesktop/{version} (linux)"


def bundle_version(bundle):
    with open(os.path.join(bundle, "Info.plist"), "rb") as f:
        return plistlib.load(f).get("CFBundleShortVersionString")


def signing_key(folder, name):
    """A fresh Ed25519 key pair: the private key's PEM file and the public key as the build
    setting spells it (base64 of the raw 32 bytes)."""
    pem = os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", pem], check=True, timeout=30,
                   capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER"], check=True, timeout=30,
                         capture_output=True).stdout
    return pem, base64.b64encode(der[-32:]).decode()


# --- a bus that outlives the app --------------------------------------------------------

def start_session_bus(session, timeout=20):
    """A session bus of its own, ended with the session. Apps that join it can end and be
    started again (by the installer script) without losing their bus."""
    _, address = private_display.start_reporting(
        lambda fd: ["dbus-daemon", "--session", "--nofork", f"--print-address={fd}"],
        lambda argv, fds: session._spawn(argv, session.env, "update-bus.log", pass_fds=fds),
        "dbus-daemon", timeout)
    return address


# --- processes outside the session's groups ---------------------------------------------

def _stat_fields(pid):
    """state, ppid, pgrp, ... starttime (fields 3.. of /proc/PID/stat), or None when gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None


def _alive(pid, started):
    fields = _stat_fields(pid)
    return fields is not None and fields[0] != "Z" and fields[19] == started


def _all_pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def processes_running(executable, exclude=()):
    """Live processes whose executable is `executable` (a real path), apart from `exclude`."""
    found = []
    for pid in _all_pids():
        if pid in exclude:
            continue
        fields = _stat_fields(pid)
        if fields is None or fields[0] == "Z":
            continue
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == executable:
                found.append(pid)
        except OSError:
            continue
    return found


class Tracked:
    """A process the test did not start itself (the installer script started it, in a session
    of its own); ended by PID together with everything below it, at most once."""

    def __init__(self, pid):
        self.pid = pid
        fields = _stat_fields(pid)
        self.started = fields[19] if fields else None

    def alive(self):
        return self.started is not None and _alive(self.pid, self.started)

    def descendants(self):
        """This process, its process group (WebKit's helpers stay in it) and every process
        below it, each with its start time so that a reused PID is never signalled."""
        table = {}
        for pid in _all_pids():
            fields = _stat_fields(pid)
            if fields is not None and fields[0] != "Z":
                table[pid] = fields
        if self.pid not in table or table[self.pid][19] != self.started:
            return {}
        group = int(table[self.pid][2])
        found = {self.pid}
        changed = True
        while changed:
            changed = False
            for pid, fields in table.items():
                if pid not in found and (int(fields[1]) in found or int(fields[2]) == group):
                    found.add(pid)
                    changed = True
        return {pid: table[pid][19] for pid in found}

    def end(self, timeout=5):
        """TERM to the process itself first (it ends its helpers), then KILL to whatever of
        its tree is still there."""
        tree = self.descendants()
        if not tree:
            return
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and any(_alive(p, s) for p, s in tree.items()):
            time.sleep(0.1)
        for pid, started in tree.items():
            if _alive(pid, started):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def installer_scripts_running(tmpdir):
    """bash processes running an installer script from tmpdir."""
    found = []
    prefix = os.path.join(tmpdir, "qb-update-").encode()
    for pid in _all_pids():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if any(arg.startswith(prefix) for arg in argv[1:2]):
            found.append(pid)
    return found


# --- files ------------------------------------------------------------------------------

def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def tree_manifest(root):
    """Every entry below root: relative path -> (kind and mode, content digest or link target)."""
    manifest = {}
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            info = os.lstat(path)
            rel = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                manifest[rel] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                manifest[rel] = (f"dir {stat.S_IMODE(info.st_mode):o}", None)
            else:
                manifest[rel] = (f"file {stat.S_IMODE(info.st_mode):o}", sha256_of(path))
    return manifest


def temporary_leftovers(tmpdir):
    return sorted(name for name in os.listdir(tmpdir)
                  if any(fnmatch.fnmatch(name, pattern) for pattern in TEMPORARY_PATTERNS))


def neighbours(bundle):
    """What else lies in the bundle's folder (DEST.old, DEST.new and the like)."""
    return sorted(name for name in os.listdir(os.path.dirname(bundle)) if name != os.path.basename(bundle))


# --- windows ----------------------------------------------------------------------------

def window_type(window):
    return window.prop("_NET_WM_WINDOW_TYPE")


def is_progress_window(window):
    try:
        return window.title() == PROGRESS_TITLE
    except RuntimeError:
        return False


def find_dialog(app):
    """The app's viewable dialog window that is not the progress window, or None."""
    for window in app.windows():
        if "_NET_WM_WINDOW_TYPE_DIALOG" in window_type(window) and not is_progress_window(window):
            return window
    return None
