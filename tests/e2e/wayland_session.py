"""A Session under a headless Wayland compositor (weston's headless back end) in place of Xvfb
and openbox: apps run as native Wayland clients (GDK_BACKEND=wayland). Wayland gives clients
no window positions and the headless output has no seat, so there is no X tool and no injected
input here: pages report what they see, the snapshot mode's script drives them, and windows and
dialogs are read over the accessibility bus."""

import os
import shutil

from harness import Session, Skip, wait_for

WESTON = "weston"


class WaylandSession(Session):
    def __init__(self, args, **kwargs):
        super().__init__(args, wm=False, **kwargs)
        self.wayland_display = None

    def _start_xvfb(self):
        if shutil.which(WESTON) is None:
            raise Skip("weston is not installed")
        width, height = self.screen.split("x")[:2]
        self.wayland_display = f"qb-wayland-{os.getpid()}"
        socket = os.path.join(self.dirs["runtime"], self.wayland_display)
        self.weston = self._spawn([WESTON, "--backend=headless-backend.so", f"--socket={self.wayland_display}",
                                   "--idle-time=0", f"--width={width}", f"--height={height}"],
                                  self.base_env, "weston.log")

        def listening():
            if self.weston.poll() is not None:
                raise RuntimeError(f"weston exited with {self.weston.returncode}; see {self.dirs['logs']}/weston.log")
            return os.path.exists(socket)
        wait_for(listening, 20, "weston's socket")
        self.display = None
        self.base_env["WAYLAND_DISPLAY"] = self.wayland_display
        self.base_env["GDK_BACKEND"] = "wayland"

    def _start_wm(self):
        pass  # the compositor is the window manager
