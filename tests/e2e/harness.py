"""Runs the real app for end-to-end tests, bounded in time, and ends all it started.

A Session (a context manager) brings up, in this order:
  - the fixture site on 127.0.0.1 (fixture_server.FixtureServer, port 0);
  - Xvfb on a display it picks itself (-displayfd), with -nolisten tcp;
  - openbox as window manager (focus and activation then behave as on a desktop);
  - a private HOME and XDG directories under the work directory, with a fake default
    handler for http, https, mailto, tel and the custom scheme x-qb-test that appends each
    address it is given to a file.
Apps are started from a copy of the bundle whose Info.plist points QBStartURL at the
fixture site, so 127.0.0.1 is the in-app host and "localhost" is a foreign one. Each app
runs in its own session (setsid) under dbus-run-session; a second instance can join the
first one's bus. On exit every process group is ended, and any process that still carries
this run's marker in its environment is ended by PID and reported as a leak.

Standard library only. Tools: Xvfb, openbox, xdotool, xwininfo, xprop, xclip, import.
"""

import argparse
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import private_display  # noqa: E402
from fixture_server import FixtureServer  # noqa: E402

UA_SUFFIX = "Version/18.0 Safari/605.1.15 QuillbayDesktop/1.0"
APP_TITLE = "퀼베이"


class Skip(Exception):
    """This machine cannot run the test; main() reports it as skipped (exit status 77)."""


class TestTimeout(BaseException):
    """The session's time limit ran out. A BaseException, so that no probe swallows it."""


def parse_args(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True, help="the built Quillbay.app directory")
    parser.add_argument("--source", required=True, help="the source checkout")
    parser.add_argument("--work", required=True, help="a scratch directory for this test")
    parser.add_argument("--no-wm", action="store_true", help="run without a window manager")
    parser.add_argument("--keep", action="store_true", help="keep the work directory's old contents")
    return parser.parse_args(argv)


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition() until it returns something truthy; returns that, or raises after timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = condition()
        except Exception as error:  # a probe that fails counts as "not yet"
            last = error
        else:
            if last:
                return last
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {what} (last: {last!r})")
        time.sleep(interval)


def run_tool(argv, env, timeout=10, check=True, input_text=None):
    """Runs a short-lived tool with a time limit; returns its stdout as text."""
    result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout,
                            input=input_text.encode() if input_text is not None else None)
    if check and result.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({result.returncode}): {result.stderr.decode(errors='replace').strip()}")
    return result.stdout.decode("utf-8", "replace")


class Window:
    """One X window of the app, by id."""

    def __init__(self, session, wid):
        self.session = session
        self.id = int(wid)

    def __repr__(self):
        return f"Window(0x{self.id:x})"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def title(self):
        return run_tool(["xdotool", "getwindowname", str(self.id)], self.session.env).rstrip("\n")

    def geometry(self):
        """Client-area geometry: dict with x, y (absolute), width, height, mapped."""
        out = run_tool(["xwininfo", "-id", str(self.id)], self.session.env)
        def field(name):
            m = re.search(rf"^\s*{re.escape(name)}:\s*(-?\d+)", out, re.M)
            return int(m.group(1)) if m else None
        return {
            "x": field("Absolute upper-left X"),
            "y": field("Absolute upper-left Y"),
            "width": field("Width"),
            "height": field("Height"),
            "mapped": "IsViewable" in out,
        }

    def shows_colour(self, region, colour):
        """Whether the screen shows colour (ImageMagick's "srgb(r,g,b)") anywhere in region
        (x, y, width, height of the client area). Reads what is on screen, as a user sees it."""
        g = self.geometry()
        x, y, w, h = region
        out = run_tool(["import", "-display", self.session.display, "-window", "root", "-crop",
                        f"{w}x{h}+{g['x'] + x}+{g['y'] + y}", "txt:-"], self.session.env, timeout=20)
        return colour in out

    def prop(self, name):
        return run_tool(["xprop", "-id", str(self.id), name], self.session.env, check=False)

    def activate(self):
        """Gives the window the keyboard focus, the way a user's click on it would."""
        command = "windowactivate" if self.session.wm else "windowfocus"
        try:
            run_tool(["xdotool", command, "--sync", str(self.id)], self.session.env, timeout=10, check=False)
        except subprocess.TimeoutExpired:
            pass  # the key press below shows whether focus arrived

    def key(self, *keys):
        """Presses keys (xdotool names, e.g. ctrl+shift+l) as real input while this window has focus."""
        self.activate()
        run_tool(["xdotool", "key", "--clearmodifiers", "--delay", "60", *keys], self.session.env)

    def type(self, text):
        self.activate()
        run_tool(["xdotool", "type", "--clearmodifiers", "--delay", "40", text], self.session.env, timeout=30)

    def click(self, x, y, button=1):
        """A real pointer click at (x, y) of the window's client area."""
        run_tool(["xdotool", "mousemove", "--window", str(self.id), str(int(x)), str(int(y)),
                  "sleep", "0.2", "click", str(button)], self.session.env)


class App:
    """A running instance: its process group leader (setsid) and the app process inside it."""

    def __init__(self, session, proc, executable, stdout_path, stderr_path, started):
        self.session = session
        self.proc = proc
        self.executable = executable
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.started = started
        self._pid = None
        self.main_window = None

    @property
    def pid(self):
        """The app's own process (a child of dbus-run-session, or the leader itself)."""
        if self._pid is None:
            self._pid = wait_for(self._find_pid, 20, "the app process to start")
        return self._pid

    def _find_pid(self):
        if self.proc.poll() is not None:
            raise RuntimeError(f"app exited early with {self.proc.returncode}: {self.stderr()[-2000:]}")
        for pid in self.session.processes_in_group(self.proc.pid):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == self.executable:
                    return pid
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")[:2]
                if self.executable.encode() in argv[1:2] and b"dbus-run-session" not in argv[0]:
                    return pid  # a script standing in for the app
            except OSError:
                continue
        return None

    def alive(self):
        if self.proc.poll() is not None:
            return False
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def web_processes(self):
        """PIDs of the engine's web processes under the app (inside its sandbox, if any)."""
        children = {}
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            fields = stat.rsplit(")", 1)[1].split()
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            children.setdefault(int(fields[1]), []).append((int(name), comm, fields[0]))
        found, pending = [], [self.pid]
        while pending:
            for pid, comm, state in children.get(pending.pop(), []):
                pending.append(pid)
                if comm.startswith("WebKitWebProces") and state != "Z":
                    found.append(pid)
        return found

    def eval_line(self):
        for line in self.stderr().splitlines(keepends=True):
            if line.startswith("EVAL: "):
                return line
        return None

    def bus_address(self):
        with open(f"/proc/{self.pid}/environ", "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                    return item.split(b"=", 1)[1].decode()
        return None

    def windows(self):
        """The app's viewable top-level client windows (main window, popups, dialogs)."""
        out = run_tool(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)], self.session.env,
                       check=False)
        found = []
        for line in out.split():
            w = Window(self.session, line)
            try:
                g = w.geometry()
            except (RuntimeError, subprocess.TimeoutExpired):
                continue
            # GTK keeps small helper windows; real windows are mapped and have a size.
            if g["mapped"] and g["width"] > 10 and g["height"] > 10:
                found.append(w)
        return found

    def wait_main_window(self, timeout=30):
        wins = wait_for(lambda: self.windows(), timeout, "the app's main window")
        self.main_window = wins[0]
        return self.main_window

    def wait_new_window(self, known, timeout=20, what="a new window"):
        known = set(known)
        def probe():
            new = [w for w in self.windows() if w not in known]
            return new[0] if new else None
        return wait_for(probe, timeout, what)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"app did not exit within {timeout} s") from None


class Session:
    """Xvfb + window manager + fixture site + private home; ends everything on exit."""

    def __init__(self, args, wm=None, time_limit=200, screen="1600x1200x24"):
        self.args = args
        self.bundle = os.path.realpath(args.bundle)
        self.source = os.path.realpath(args.source)
        self.work = os.path.realpath(args.work)
        self.wm = (not args.no_wm) if wm is None else wm
        self.time_limit = time_limit
        self.screen = screen
        self.marker = uuid.uuid4().hex
        self.groups = []        # process-group leaders we started (setsid)
        self.children = []      # every Popen, to reap
        self.apps = []
        self.server = None
        self.display = None
        self.env = None
        self._bundle_copy = None
        self.leaks = []

    # --- set-up ------------------------------------------------------------------------

    def __enter__(self):
        self._old_alarm = signal.signal(signal.SIGALRM, self._on_alarm)
        signal.alarm(self.time_limit)
        try:
            self._setup()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _on_alarm(self, *_):
        raise TestTimeout(f"test exceeded its time limit of {self.time_limit} s")

    def _setup(self):
        if not os.path.isfile(os.path.join(self.bundle, "quillbay")):
            raise RuntimeError(f"no app in {self.bundle}; build the quillbay target first")
        if os.path.isdir(self.work) and not self.args.keep:
            shutil.rmtree(self.work)
        os.makedirs(self.work, exist_ok=True)
        d = self.dirs = {name: os.path.join(self.work, name) for name in
                         ("home", "data", "config", "state", "cache", "tmp", "runtime", "logs", "out")}
        for path in d.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        os.chmod(d["runtime"], 0o700)

        self.server = FixtureServer(os.path.join(self.source, "tests", "fixtures", "site")).start()
        self.handler_log = os.path.join(self.work, "handled-urls.txt")
        self.handler_env_log = os.path.join(self.work, "handler-environment.txt")
        self._install_fake_handler()

        self.base_env = {
            "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
            "HOME": d["home"],
            "XDG_DATA_HOME": d["data"],
            "XDG_CONFIG_HOME": d["config"],
            "XDG_STATE_HOME": d["state"],
            "XDG_CACHE_HOME": d["cache"],
            "XDG_RUNTIME_DIR": d["runtime"],
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "TMPDIR": d["tmp"],
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "QB_E2E_RUN": self.marker,
        }
        self._start_xvfb()
        self.env = dict(self.base_env, DISPLAY=self.display) if self.display else dict(self.base_env)
        if self.wm:
            self._start_wm()

    def _install_fake_handler(self):
        recorder = os.path.join(self.work, "record-url")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\n# Stands in for the default browser and mail/phone apps.\n'
                    f'printf "%s\\n" "$1" >> "{self.handler_log}"\n'
                    'printf "WEBKIT_DISABLE_COMPOSITING_MODE=%s\\n" "${WEBKIT_DISABLE_COMPOSITING_MODE-unset}" '
                    f'>> "{self.handler_env_log}"\n')
        os.chmod(recorder, 0o755)
        apps = os.path.join(self.dirs["data"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "qb-fake-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Fake browser\n"
                    f"Exec={recorder} %u\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;"
                    "x-scheme-handler/mailto;x-scheme-handler/tel;x-scheme-handler/x-qb-test;\n")
        with open(os.path.join(self.dirs["config"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for scheme in ("http", "https", "mailto", "tel", "x-qb-test"):
                f.write(f"x-scheme-handler/{scheme}=qb-fake-browser.desktop\n")

    def _spawn(self, argv, env, log_name, group=True, pass_fds=()):
        log = open(os.path.join(self.dirs["logs"], log_name), "ab")
        try:
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=group, pass_fds=pass_fds)
        finally:
            log.close()
        self.children.append(proc)
        if group:
            self.groups.append(proc.pid)
        return proc

    def _start_xvfb(self):
        self.xvfb, self.display = private_display.start_xvfb(
            self.screen, lambda argv, fds: self._spawn(argv, self.base_env, "xvfb.log", pass_fds=fds))

    def _start_wm(self):
        self.wm_proc = self._spawn(["openbox", "--sm-disable"], self.env, "openbox.log")
        def wm_running():
            out = run_tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env, check=False)
            return "window id" in out
        wait_for(wm_running, 20, "openbox to manage the display")

    # --- apps ---------------------------------------------------------------------------

    @property
    def start_url(self):
        return self.server.base + "/"

    def bundle_copy(self, start_url=None, feed_url=None, extra=None, name="Quillbay.app"):
        """A copy of the bundle whose Info.plist has the given start URL (default: the fixture site)."""
        dest = os.path.join(self.work, name)
        if os.path.exists(dest):
            shutil.rmtree(dest)
        shutil.copytree(self.bundle, dest, symlinks=True)
        plist_path = os.path.join(dest, "Info.plist")
        with open(plist_path, "rb") as f:
            info = plistlib.load(f)
        info["QBStartURL"] = start_url if start_url is not None else self.start_url
        # Keep the updater's first check on this machine: a 404 is a silent failure.
        info["QBUpdateFeed"] = feed_url if feed_url is not None else self.server.base + "/status/404"
        info.update(extra or {})
        with open(plist_path, "wb") as f:
            plistlib.dump(info, f, fmt=plistlib.FMT_XML)
        return dest

    def start_app(self, bundle=None, env=None, bus_address=None, log_name="app"):
        """Starts the app from a bundle copy. With bus_address it joins that D-Bus session
        (a second instance); otherwise it gets a private one from dbus-run-session."""
        bundle = bundle or self._default_bundle()
        executable = os.path.realpath(os.path.join(bundle, "quillbay"))
        app_env = dict(self.env)
        app_env.update(env or {})
        index = len(self.apps)
        stdout_path = os.path.join(self.dirs["logs"], f"{log_name}{index}.out")
        stderr_path = os.path.join(self.dirs["logs"], f"{log_name}{index}.err")
        if bus_address:
            app_env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
            argv = [executable]
        else:
            app_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            argv = ["dbus-run-session", "--", executable]
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            proc = subprocess.Popen(argv, env=app_env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    start_new_session=True, cwd=self.work)
        self.children.append(proc)
        self.groups.append(proc.pid)
        app = App(self, proc, executable, stdout_path, stderr_path, time.monotonic())
        self.apps.append(app)
        return app

    def _default_bundle(self):
        if self._bundle_copy is None:
            self._bundle_copy = self.bundle_copy()
        return self._bundle_copy

    # --- observations -------------------------------------------------------------------

    @staticmethod
    def _logged_lines(path):
        try:
            with open(path, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def handled_urls(self):
        """Addresses handed to the fake default browser / mail / phone handler, in order."""
        return self._logged_lines(self.handler_log)

    def handler_environments(self):
        """What the fake handler found of the engine's variables, a line per launch."""
        return self._logged_lines(self.handler_env_log)

    def clipboard(self):
        """The CLIPBOARD selection as text, read by a separate process (the owner must keep running)."""
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=10)
        if result.returncode != 0:
            return None
        return result.stdout.decode("utf-8", "replace")

    def set_clipboard(self, text):
        """Puts text on the CLIPBOARD selection, owned by an xclip kept in the foreground
        (it ends itself when another owner takes over, or at the end of the session)."""
        proc = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"], env=self.env,
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.children.append(proc)
        self.groups.append(proc.pid)
        proc.stdin.write(text.encode("utf-8"))
        proc.stdin.close()
        wait_for(lambda: self.clipboard() == text, 10, "xclip to own the clipboard")
        return proc

    def screenshot(self, path, window=None):
        target = "root" if window is None else str(window.id)
        run_tool(["import", "-display", self.display, "-window", target, path], self.env, timeout=30)
        return path

    def processes_in_group(self, pgid):
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            # fields: state ppid pgrp ...
            if int(fields[2]) == pgid and fields[0] != "Z":
                pids.append(int(name))
        return pids

    def marked_processes(self):
        """Live processes whose environment carries this run's marker."""
        needle = f"QB_E2E_RUN={self.marker}".encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or int(name) == os.getpid():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    stat = f.read()
                if stat.rsplit(")", 1)[1].split()[0] == "Z":
                    continue
                with open(f"/proc/{name}/environ", "rb") as f:
                    if needle in f.read().split(b"\0"):
                        comm = stat[stat.index("(") + 1:stat.rindex(")")]
                        found.append((int(name), comm))
            except (OSError, ValueError, IndexError):
                continue
        return found

    # --- tear-down ----------------------------------------------------------------------

    def end_app(self, app, timeout=5):
        """Ends one app: TERM to the app itself first, so that dbus-run-session can end and
        reap its bus daemon; then TERM and KILL to whatever is left of its process group."""
        if app.proc.poll() is None and app._pid is not None:
            try:
                os.kill(app._pid, signal.SIGTERM)
                app.proc.wait(timeout=timeout)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        self._end_group(app.proc.pid, timeout)
        try:
            app.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            pass

    def _end_group(self, pgid, timeout):
        try:
            os.killpg(pgid, signal.SIGTERM)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.processes_in_group(pgid):
            for proc in self.children:
                proc.poll()
            time.sleep(0.1)
        if self.processes_in_group(pgid):
            try:
                os.killpg(pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def __exit__(self, exc_type, exc, tb):
        signal.alarm(0)
        if exc_type not in (None, Skip) and self.display and getattr(self, "xvfb", None) and self.xvfb.poll() is None:
            try:
                shot = self.screenshot(os.path.join(self.work, "failure.png"))
                print(f"screen at failure: {shot}", file=sys.stderr)
            except Exception:
                pass
        if exc_type is not None:
            for app in self.apps:
                try:
                    print(f"--- app stderr ({app.stderr_path}) ---\n{app.stderr()[-3000:]}", file=sys.stderr)
                except OSError:
                    pass
        # Apps first (their web processes go with them), then the window manager, then X.
        for app in reversed(self.apps):
            self.end_app(app)
        for pgid in reversed(self.groups):
            self._end_group(pgid, 5)
        for proc in self.children:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)
        if self.server:
            self.server.stop()
        # Anything left that we started (it carries our marker) is a leak: end it and say so.
        deadline = time.monotonic() + 3
        leftovers = self.marked_processes()
        while leftovers and time.monotonic() < deadline:
            time.sleep(0.2)
            leftovers = self.marked_processes()
        for pid, comm in leftovers:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.leaks = leftovers
        signal.signal(signal.SIGALRM, self._old_alarm)
        if leftovers and exc_type is None:
            raise AssertionError(f"processes left running after the test: {leftovers}")
        return False


# --- page helpers -----------------------------------------------------------------------

def content_offset(window, view_record):
    """Where the web view's top-left lies in the window's client area. The web view fills
    the width and the bottom of the window; anything above it (a menu bar) is the rest."""
    g = window.geometry()
    return g["width"] - view_record["innerWidth"], g["height"] - view_record["innerHeight"]


def element_region(window, view_record, name):
    """The client-area region of the element marked data-test=name."""
    dx, dy = content_offset(window, view_record)
    left, top, width, height = view_record["rects"][name]
    return dx + left, dy + top, width, height


def click_element(window, view_record, name):
    """A real click in the middle of the element marked data-test=name, as reported by the page."""
    left, top, width, height = view_record["rects"][name]
    dx, dy = content_offset(window, view_record)
    window.click(dx + left + width // 2, dy + top + height // 2)


def wait_record(session, timeout=20, after=None, what=None, **match):
    """The first record the pages reported that has all the given fields (and came after
    the monotonic time `after`, when given)."""
    def predicate(r):
        if after is not None and r["_time"] < after:
            return False
        return all(r.get(k) == v for k, v in match.items())
    return session.server.wait_for_record(predicate, timeout, what or f"a page report {match}")


def closed_port():
    """A port on 127.0.0.1 that nobody listens on: bound, then released."""
    import socket
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def png_pixels(path):
    """Decodes an 8-bit RGB or RGBA, non-interlaced PNG: (width, height, rows of (r, g, b))."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise AssertionError(f"unsupported PNG layout {header}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return width, height, rows


def main(test):
    """Entry point of a test file: test(args) raises on failure."""
    args = parse_args()
    started = time.monotonic()
    try:
        test(args)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        sys.exit(77)
    except BaseException:
        traceback.print_exc()
        print(f"FAILED after {time.monotonic() - started:.1f} s")
        sys.exit(1)
    print(f"PASSED in {time.monotonic() - started:.1f} s")
    sys.exit(0)


def check(condition, message):
    if not condition:
        raise AssertionError(message)
