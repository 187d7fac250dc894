"""Runs the real app for end-to-end tests, bounded in time, and ends all it started.

A Session (a context manager) brings up, in this order:
  - the fixture site on 127.0.0.1 (fixture_server.FixtureServer, port 0);
  - Xvfb on a display it picks itself (-displayfd), with -nolisten tcp;
  - openbox as window manager (focus and activation then behave as on a desktop);
  - a private HOME and XDG directories under the work directory, with a fake default
    handler for http, https, mailto, tel and the custom scheme x-qb-test that appends each
    address it is given to a file;
  - LANG=ko_KR.UTF-8, the users' own locale (scripts/setup generates it); a test passes
    Session(args, locale="C.UTF-8") for a session in the C locale.
Apps are started from a copy of the bundle whose Info.plist points QBStartURL at the
fixture site, so 127.0.0.1 is the in-app host and "localhost" is a foreign one. Each app
runs in its own session (setsid) under dbus-run-session; a second instance can join the
first one's bus. On exit every process group is ended, and any process that still carries
this run's marker in its environment is ended by PID and reported as a leak.

What draws is proven by the screen's pixels, read back from the X server's root window (what
a user sees, whatever the engine believes it drew):
  - Window.capture(region) -> Image; Image.crop, share(colour), dominant(), dark_pixels(),
    matches(other), save(path); Image.from_file reads a PNG (the engine's snapshot, weston's
    screenshot).
  - paint_faults(window, view_record, ...) says what is wrong with the web view's area
    (page_faults(image, view_record, scale, ...) for a picture taken otherwise, e.g. weston's):
    one colour all over (an unpainted view), the page's background or a marked block's colour
    missing where the page reports it (site.js puts "paint" in every view record), a
    mismatch with a reference Image (reference_region: only there, e.g. where a dialog was),
    too few dark pixels in a field text was typed into (typed_in, dark_before from
    field_dark_pixels).
  - assert_painted(window, view_record, what, **checks) raises with the faults and keeps the
    capture in the work directory's out/; wait_painted(...) polls until the screen shows the
    page (timeout) and returns the capture. Pass the latest view record (after a resize,
    the page's "resize" report, or a function that returns it), since the page's boxes are
    where it last said they were.
  - view_region, element_region and click_element work in screen pixels (GDK_SCALE, zoom).

Standard library only. Tools: Xvfb, openbox, xdotool, xwininfo, xprop, xclip, import, convert.
"""

import argparse
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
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
    parser.add_argument("--app-env", action="append", default=[], metavar="NAME=VALUE",
                        help="set in every app's environment (e.g. QB_HARDWARE_ACCELERATION=never)")
    parser.add_argument("--locale", help="the sessions' LANG when a test does not name one (ko_KR.UTF-8)")
    parser.add_argument("--case", action="append", default=[], metavar="NAME",
                        help="run only this case of a test with cases (repeatable)")
    parser.add_argument("--build", help="the build tree (the install and package tests)")
    return parser.parse_args(argv)


# What the fake handler reports when it inherited none of the engine variables the app sets.
UNSET_ENGINE_VARIABLES = "WEBKIT_DISABLE_COMPOSITING_MODE=unset WEBKIT_SKIA_ENABLE_CPU_RENDERING=unset"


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


def run_tool(argv, env, timeout=10, check=True, input_text=None, cwd=None):
    """Runs a short-lived tool with a time limit; returns its stdout as text."""
    result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout, cwd=cwd,
                            input=input_text.encode() if input_text is not None else None)
    if check and result.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({result.returncode}): {result.stderr.decode(errors='replace').strip()}")
    return result.stdout.decode("utf-8", "replace")


class RecordingService:
    """A D-Bus service of a test, run by a Python with the GObject bindings from `script`
    (argv: the bus address and a log file), that writes each call it gets as a line of JSON;
    a first line {"call": "owned"} says it holds its name."""

    def __init__(self, session, bus, script, name, what):
        from accessibility import atspi_python
        self.session = session
        self.bus = bus
        self.log = os.path.join(session.work, f"{name}.jsonl")
        session._spawn([atspi_python(), "-c", script, bus, self.log], session.env, f"{name}.log")
        wait_for(lambda: any(c["call"] == "owned" for c in self.calls()), 20, what)

    def calls(self, kind=None):
        import json
        try:
            with open(self.log, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [e for e in entries if kind is None or e["call"] == kind]


def run_logged(argv, timeout=120, env=None, cwd=None):
    """Runs a command and prints it with its output, for the log of a test that installs or
    builds; returns (exit code, stdout, stdout and stderr together)."""
    print(f"$ {' '.join(argv)}", flush=True)
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env, cwd=cwd)
    output = (result.stdout + result.stderr).strip()
    if output:
        print(output, flush=True)
    return result.returncode, result.stdout, output


def locale_available(name):
    """Whether the C library has the locale (locale -a lists ko_KR.UTF-8 as ko_KR.utf8)."""
    def canonical(text):
        base, _, codeset = text.partition(".")
        return base, codeset.lower().replace("-", "")
    listed = subprocess.run(["locale", "-a"], capture_output=True, timeout=10).stdout.decode(errors="replace")
    return canonical(name) in {canonical(line.strip()) for line in listed.splitlines()}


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

    def capture(self, region=None):
        """What the X server shows in region (x, y, width, height of the client area; the whole
        client area when None), read back from the root window: the screen as a user sees it,
        whatever is stacked over the window included. An Image clipped to the screen."""
        g = self.geometry()
        x, y, w, h = region if region is not None else (0, 0, g["width"], g["height"])
        return self.session.capture_screen((g["x"] + x, g["y"] + y, w, h))

    def frame_extents(self):
        """(left, right, top, bottom) the window manager's frame adds around the client area."""
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", self.prop("_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)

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

    def engine_processes(self, comm_prefix):
        """PIDs of the app's descendants whose command name starts with comm_prefix (the
        engine's processes, inside its sandbox if any), zombies left out."""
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
                if comm.startswith(comm_prefix) and state != "Z":
                    found.append(pid)
        return found

    def web_processes(self):
        """PIDs of the engine's web processes under the app."""
        return self.engine_processes("WebKitWebProces")

    def network_processes(self):
        """PIDs of the engine's network processes under the app."""
        return self.engine_processes("WebKitNetworkPr")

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

    def __init__(self, args, wm=None, time_limit=200, screen="1600x1200x24", locale=None):
        self.args = args
        self.bundle = os.path.realpath(args.bundle)
        self.source = os.path.realpath(args.source)
        self.work = os.path.realpath(args.work)
        self.wm = (not args.no_wm) if wm is None else wm
        self.time_limit = time_limit
        self.screen = screen
        self.locale = locale or getattr(args, "locale", None) or "ko_KR.UTF-8"
        self.marker = uuid.uuid4().hex
        self.groups = []        # process-group leaders we started (setsid)
        self.children = []      # every Popen, to reap
        self.apps = []
        self.server = None
        self.display = None
        self.env = None
        self._bundle_copy = None
        self._short_runtime = None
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
        # Sockets live in the runtime folder (the engine's bus proxies, the accessibility bus),
        # and a socket's path must fit in 108 bytes: a deep work folder gets one of its own.
        if len(d["runtime"]) > 60:
            self._short_runtime = d["runtime"] = tempfile.mkdtemp(prefix="qb-e2e-run-")
        for path in d.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        os.chmod(d["runtime"], 0o700)

        if not self.locale.startswith(("C.", "POSIX")) and not locale_available(self.locale):
            raise RuntimeError(f"the locale {self.locale} is not generated here; run scripts/setup")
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
            "LANG": self.locale,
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
                    'printf "WEBKIT_DISABLE_COMPOSITING_MODE=%s WEBKIT_SKIA_ENABLE_CPU_RENDERING=%s\\n" '
                    '"${WEBKIT_DISABLE_COMPOSITING_MODE-unset}" "${WEBKIT_SKIA_ENABLE_CPU_RENDERING-unset}" '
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
        app_env.update(item.split("=", 1) for item in getattr(self.args, "app_env", []))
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

    def capture_screen(self, area):
        """The screen's pixels in area (x, y, width, height, absolute), as an Image."""
        x, y, w, h = (int(v) for v in area)
        result = subprocess.run(["import", "-display", self.display, "-window", "root", "-crop",
                                 f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                                env=self.env, capture_output=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"import failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return Image.from_ppm(result.stdout)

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
        if self._short_runtime:
            shutil.rmtree(self._short_runtime, ignore_errors=True)
        signal.signal(signal.SIGALRM, self._old_alarm)
        if leftovers and exc_type is None:
            raise AssertionError(f"processes left running after the test: {leftovers}")
        return False


# --- page helpers -----------------------------------------------------------------------

def view_scale(window, view_record, geometry=None):
    """Screen pixels per CSS pixel of the page (GDK_SCALE, page zoom): the web view fills
    the window's width."""
    g = geometry or window.geometry()
    return g["width"] / view_record["innerWidth"]


def view_region(window, view_record, geometry=None):
    """The web view's area in the window's client area, in screen pixels (x, y, width, height).
    It fills the width and the bottom of the window; anything above it (a menu bar) is the rest."""
    g = geometry or window.geometry()
    height = round(view_record["innerHeight"] * view_scale(window, view_record, g))
    return 0, g["height"] - height, g["width"], height


def content_offset(window, view_record):
    """Where the web view's top-left lies in the window's client area."""
    x, y, _, _ = view_region(window, view_record)
    return x, y


def latest_view_report(records):
    """Of a page's reports of its view, the one it made last, by the page's own clock: two sent
    together can reach the server in either order."""
    return max(records, key=lambda r: r.get("at", 0)) if records else None


def current_view(window, view_record, quiet=0.5, timeout=5):
    """The page's latest report of its layout, once none came for `quiet` seconds: what the
    window shows above a page can change after its load (the origin bar comes with the commit,
    the page's resize a moment later), and a page reports each resize."""
    server = window.session.server
    if not any(r is view_record for r in server.records()):
        return view_record  # made up by the test (a frame's elements placed in its page)

    def same():
        return [r for r in server.records()
                if r.get("href") == view_record.get("href") and r.get("top") == view_record.get("top")
                and "rects" in r and r["_time"] >= view_record["_time"]]

    deadline = time.monotonic() + timeout
    while time.monotonic() - max(r["_time"] for r in same() + [view_record]) < quiet and time.monotonic() < deadline:
        time.sleep(0.05)
    return latest_view_report(same()) or view_record


def element_region(window, view_record, name, geometry=None):
    """The client-area region (screen pixels) of the element marked data-test=name."""
    g = geometry or window.geometry()
    if getattr(window, "session", None) is not None and getattr(window.session, "server", None) is not None:
        view_record = current_view(window, view_record)
    dx, dy, _, _ = view_region(window, view_record, g)
    scale = view_scale(window, view_record, g)
    left, top, width, height = view_record["rects"][name]
    return (dx + round(left * scale), dy + round(top * scale), round(width * scale), round(height * scale))


def click_element(window, view_record, name):
    """A real click in the middle of the element marked data-test=name, as reported by the page."""
    x, y, width, height = element_region(window, view_record, name)
    window.click(x + width // 2, y + height // 2)


def click_action(session, window, view_record, name, tries=3):
    """Clicks the data-action element marked data-test=name until the page reports the click:
    a click sent while the window manager is still mapping a restored window can be lost."""
    for attempt in range(tries):
        since = time.monotonic()
        click_element(window, view_record, name)
        try:
            return wait_record(session, 5 if attempt + 1 < tries else 20, after=since, event="action")
        except TimeoutError:
            if attempt + 1 == tries:
                raise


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


# --- what the screen shows -----------------------------------------------------------------

def parse_colour(colour):
    """(r, g, b) from "#rrggbb", "rgb(r, g, b)" or a tuple."""
    if isinstance(colour, tuple):
        return colour
    m = re.fullmatch(r"#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})", colour.strip())
    if m:
        return tuple(int(v, 16) for v in m.groups())
    m = re.fullmatch(r"s?rgb\((\d+),\s*(\d+),\s*(\d+)\)", colour.strip())
    if m:
        return tuple(int(v) for v in m.groups())
    raise ValueError(f"not a colour: {colour!r}")


class Image:
    """8-bit RGB pixels, rows top to bottom. Counts run over every `step`-th pixel of every
    `step`-th row: a page's areas are large, and the test runs in plain Python."""

    def __init__(self, width, height, data):
        if len(data) != width * height * 3:
            raise ValueError(f"{len(data)} bytes for a {width} x {height} image")
        self.width, self.height, self.data = width, height, bytes(data)

    def __repr__(self):
        return f"Image({self.width} x {self.height})"

    @classmethod
    def from_ppm(cls, raw):
        """A binary PPM (P6, maximum 255), as ImageMagick writes it."""
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", raw)
        if not m or int(m.group(3)) != 255:
            raise ValueError(f"not an 8-bit binary PPM: {raw[:20]!r}")
        width, height = int(m.group(1)), int(m.group(2))
        return cls(width, height, raw[m.end():m.end() + width * height * 3])

    @classmethod
    def from_file(cls, path):
        """Any picture ImageMagick reads (the engine's PNG snapshot, weston's screenshot)."""
        result = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
                                capture_output=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"convert {path} failed: {result.stderr.decode(errors='replace')}")
        return cls.from_ppm(result.stdout)

    def save(self, path):
        """Writes a PNG, for a person to look at after a failure."""
        import struct
        import zlib
        rows = b"".join(b"\0" + self.data[y * self.width * 3:(y + 1) * self.width * 3] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 3)) + chunk(b"IEND", b""))
        return path

    def crop(self, region):
        """The part inside region (x, y, width, height), clipped to the image."""
        x, y, w, h = (int(v) for v in region)
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        if x1 <= x0 or y1 <= y0:
            return Image(0, 0, b"")
        rows = [self.data[(row * self.width + x0) * 3:(row * self.width + x1) * 3] for row in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def pixels(self, step=1):
        for y in range(0, self.height, step):
            row = self.data[y * self.width * 3:(y + 1) * self.width * 3]
            yield from zip(row[0::3 * step], row[1::3 * step], row[2::3 * step])

    def dominant(self, step=2):
        """The most frequent colour and its share of the image."""
        from collections import Counter
        counts = Counter(self.pixels(step))
        if not counts:
            return None, 0.0
        colour, n = counts.most_common(1)[0]
        return colour, n / sum(counts.values())

    def share(self, colour, tolerance=10, step=1):
        """The share of pixels within tolerance (per channel) of colour."""
        r, g, b = parse_colour(colour)
        total = near = 0
        for p in self.pixels(step):
            total += 1
            if abs(p[0] - r) <= tolerance and abs(p[1] - g) <= tolerance and abs(p[2] - b) <= tolerance:
                near += 1
        return near / total if total else 0.0

    def dark_pixels(self, limit=110):
        """Pixels darker than limit (mean of the channels): text, not a light border or background."""
        return sum(1 for p in self.pixels() if p[0] + p[1] + p[2] < 3 * limit)

    def matches(self, other, tolerance=40, step=2):
        """The share of pixels equal to other's within tolerance (per channel); 0 when the sizes
        differ. The tolerance takes text antialiased differently by two paths."""
        if (self.width, self.height) != (other.width, other.height) or not self.width:
            return 0.0
        total = near = 0
        for a, b in zip(self.pixels(step), other.pixels(step)):
            total += 1
            if a == b or (abs(a[0] - b[0]) <= tolerance and abs(a[1] - b[1]) <= tolerance
                          and abs(a[2] - b[2]) <= tolerance):
                near += 1
        return near / total if total else 0.0


BLACK = (0, 0, 0)
UNIFORM_SHARE = 0.97     # one colour over this much of a page area: nothing is drawn there
MARK_SHARE = 0.5         # a marked block shows its colour over at least this much of its middle
REFERENCE_SHARE = 0.98   # a page area matches its reference where this much of it agrees
TYPED_DARK = 12          # dark pixels that typed text adds to its field at least


def page_faults(image, view_record, scale=1.0, reference=None, reference_region=None, reference_tolerance=40,
                typed_in=None, dark_before=0, marks=True):
    """What is wrong with image, a picture of the web view's area as the screen showed it;
    an empty list when it shows the page. scale: screen pixels per CSS pixel.

    Always: the area is not one colour (a view left unpainted is uniformly white, black or the
    toolkit's background). With marks, the page's own account of itself (site.js reports it in
    every view record): its background colour is on screen, and every marked block with a solid
    background shows that colour in the middle of its box, where the page says the block is.
    reference: an Image of the view's area (an earlier capture, or the engine's snapshot of the
    page) that the area must match within reference_tolerance per channel (40 takes text the
    engine's snapshot antialiases otherwise; an earlier capture of the screen needs less), only
    inside reference_region (x, y, width, height in the view's area) when given: the place a
    dialog covered must show the page again. typed_in: the marked field where text was typed shows at
    least TYPED_DARK more dark pixels than dark_before (its count before the typing)."""
    faults = []
    width, height = round(view_record["innerWidth"] * scale), round(view_record["innerHeight"] * scale)
    if (image.width, image.height) != (width, height):
        faults.append(f"the view's area {width} x {height} is only partly on screen ({image.width} x {image.height})")
    colour, share = image.dominant()
    if share >= UNIFORM_SHARE:
        faults.append(f"the page area is uniformly {colour} ({share:.1%})")

    def box(name, inset):
        left, top, w, h = (v * scale for v in view_record["rects"][name])
        return round(left + w * inset), round(top + h * inset), round(w * (1 - 2 * inset)), round(h * (1 - 2 * inset))

    paint = view_record.get("paint") if marks else None
    if paint:
        background = paint.get("background")
        if background and image.share(background, step=3) < 0.03:
            faults.append(f"the page's background {background} is not on screen")
        for name, mark in sorted(paint.get("marks", {}).items()):
            left, top, w, h = view_record["rects"][name]
            if (left < 0 or top < 0 or left + w > view_record["innerWidth"]
                    or top + h > view_record["innerHeight"] or min(w, h) * scale < 8):
                continue  # partly outside the view, or too small to tell
            seen = image.crop(box(name, 0.2)).share(mark)
            if seen < MARK_SHARE:
                faults.append(f"{name} shows its colour {mark} on {seen:.0%} of its middle")
    if reference is not None:
        area = reference_region or (0, 0, width, height)
        agreed = image.crop(area).matches(reference.crop(area), reference_tolerance)
        if agreed < REFERENCE_SHARE:
            faults.append(f"the area {area} matches the reference on {agreed:.1%} only")
    if typed_in is not None:
        dark = image.crop(box(typed_in, 0.0)).dark_pixels()
        if dark < dark_before + TYPED_DARK:
            faults.append(f"{typed_in} shows {dark} dark pixels, {dark_before} before the typing")
    return faults


def paint_faults(window, view_record, **checks):
    """page_faults for what the X server shows in the window's web view now:
    (faults, capture of the view's area)."""
    g = window.geometry()
    image = window.capture(view_region(window, view_record, g))
    return page_faults(image, view_record, view_scale(window, view_record, g), **checks), image


def field_dark_pixels(window, view_record, name):
    """Dark pixels the screen shows in the marked field now: the baseline for typed_in."""
    g = window.geometry()
    return window.capture(element_region(window, view_record, name, g)).dark_pixels()


_failed_captures = 0


def keep_capture(session, image, label):
    """Saves a capture that failed a check in the work directory's out/; returns its path."""
    global _failed_captures
    _failed_captures += 1
    name = re.sub(r"[^a-z0-9]+", "-", label.lower()).strip("-")[:40] or "capture"
    path = os.path.join(session.dirs["out"], f"unpainted-{_failed_captures}-{name}.png")
    try:
        return image.save(path)
    except OSError:
        return None


def assert_painted(window, view_record, what="the page", **checks):
    """Raises AssertionError unless the screen shows the page in the window's web view now
    (paint_faults' checks; the keywords are its own). Returns the capture of the view's area."""
    faults, image = paint_faults(window, view_record, **checks)
    if faults:
        kept = keep_capture(window.session, image, what)
        raise AssertionError(f"{what} is not on screen: {'; '.join(faults)} (capture: {kept})")
    return image


def wait_painted(window, view_record, what="the page", timeout=30, **checks):
    """Polls the screen until it shows the page in the window's web view (paint_faults' checks);
    returns the capture, or raises AssertionError with the last faults and keeps that capture.
    view_record may be a function that returns the page's latest view record, read each time."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            record = view_record() if callable(view_record) else view_record
            faults, image = paint_faults(window, record, **checks)
        except (RuntimeError, subprocess.TimeoutExpired) as error:  # the window moving under us
            faults, image = [str(error)], None
        if not faults:
            return image
        if time.monotonic() >= deadline:
            kept = keep_capture(window.session, image, what) if image is not None else None
            raise AssertionError(f"{what} did not come on screen within {timeout:g} s: "
                                 f"{'; '.join(faults)} (capture: {kept})")
        time.sleep(0.3)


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
