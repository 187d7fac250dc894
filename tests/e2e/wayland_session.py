"""A Session under a headless Wayland compositor (weston's headless back end) in place of Xvfb
and openbox: apps run as native Wayland clients (GDK_BACKEND=wayland). Wayland gives clients
no window positions and the headless output has no seat, so there is no X tool and no injected
input here: pages report what they see, the snapshot mode's script drives them, and windows and
dialogs are read over the accessibility bus."""

import os
import shutil
import subprocess
import tempfile

from harness import Image, Session, Skip, Window, run_tool, wait_for

WESTON = "weston"
SCREENSHOOTER = "weston-screenshooter"


class WaylandSession(Session):
    """seat=True runs weston in a window on a private Xvfb instead (its X11 back end), which
    gives the compositor a seat: keys typed into that window with xdotool reach the focused
    Wayland client, and the clipboard exists."""

    def __init__(self, args, seat=False, capture=False, **kwargs):
        """capture=True has the headless compositor draw its output (pixman) and lets
        capture_output read it back (weston's screenshooter, which asks for --debug)."""
        super().__init__(args, wm=False, **kwargs)
        self.seat = seat
        self.capture = capture
        self.wayland_display = None

    def _start_xvfb(self):
        if shutil.which(WESTON) is None:
            raise Skip("weston is not installed")
        width, height = self.screen.split("x")[:2]
        self.wayland_display = f"qb-wayland-{os.getpid()}"
        socket = os.path.join(self.dirs["runtime"], self.wayland_display)
        argv = [WESTON, f"--socket={self.wayland_display}", "--idle-time=0"]
        env = self.base_env
        if self.seat:
            super()._start_xvfb()
            env = dict(self.base_env, DISPLAY=self.display)
            argv += ["--backend=x11-backend.so", "--use-pixman", f"--width={int(width) - 200}",
                     f"--height={int(height) - 200}"]
        else:
            argv += ["--backend=headless-backend.so", f"--width={width}", f"--height={height}"]
            if self.capture:
                if shutil.which(SCREENSHOOTER) is None:
                    raise Skip(f"{SCREENSHOOTER} is not installed")
                argv += ["--use-pixman", "--debug"]
        self.weston = self._spawn(argv, env, "weston.log")

        def listening():
            if self.weston.poll() is not None:
                raise RuntimeError(f"weston exited with {self.weston.returncode}; see {self.dirs['logs']}/weston.log")
            return os.path.exists(socket)
        wait_for(listening, 20, "weston's socket")
        if not self.seat:
            self.display = None
        self.base_env["WAYLAND_DISPLAY"] = self.wayland_display
        self.base_env["GDK_BACKEND"] = "wayland"

    def _start_wm(self):
        pass  # the compositor is the window manager

    def capture_output(self):
        """What the compositor's output shows now, as an Image (capture=True)."""
        folder = tempfile.mkdtemp(prefix="shot-", dir=self.dirs["tmp"])
        try:
            run_tool([SCREENSHOOTER], dict(self.base_env), timeout=30, cwd=folder)
            shots = [name for name in os.listdir(folder) if name.endswith(".png")]
            if len(shots) != 1:
                raise RuntimeError(f"{SCREENSHOOTER} wrote {shots}")
            return Image.from_file(os.path.join(folder, shots[0]))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def compositor_window(self):
        """weston's own X window (seat=True), where keys are typed."""
        out = run_tool(["xdotool", "search", "--class", "weston"], self.env, check=False)
        window = Window(self, wait_for(lambda: out.split()[0], 1, "weston's window"))
        # weston takes the keyboard state of its window when the pointer is in it.
        run_tool(["xdotool", "mousemove", "--window", str(window.id), "1", "1"], self.env, check=False)
        return window

    def clipboard(self):
        """The Wayland clipboard as text, read by wl-paste (a client of its own); None when empty."""
        result = subprocess.run(["wl-paste", "--no-newline"], env=dict(self.env, GDK_BACKEND="wayland"),
                                capture_output=True, timeout=10)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None
