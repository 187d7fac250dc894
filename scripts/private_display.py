#!/usr/bin/env python3
"""A private Xvfb display for the tests, the benchmarks and the scripts. Xvfb picks a free display
number itself and reports it through -displayfd, so parallel runs never collide.

As a module: start_xvfb(screen, spawn) starts one and returns (process, ":N").
As a program: private_display.py SCREEN COMMAND [ARG...] runs the command with DISPLAY set to a
fresh display of that size (e.g. 1280x1024x24) and ends the display afterwards."""

import os
import select
import subprocess
import sys
import time


def xvfb_argv(write_fd, screen):
    return ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"]


def start_reporting(argv_for, spawn, what, timeout=20):
    """Starts a program that writes one line to a descriptor it is given on its command line
    (`argv_for(fd)` builds that command line; `spawn(argv, pass_fds)` starts it and returns its
    Popen) and returns (process, the line without its end)."""
    read_fd, write_fd = os.pipe()
    try:
        proc = spawn(argv_for(write_fd), (write_fd,))
    finally:
        os.close(write_fd)
    line = b""
    deadline = time.monotonic() + timeout
    try:
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or proc.poll() is not None:
                raise RuntimeError(f"{what} did not start")
            if not select.select([read_fd], [], [], min(left, 0.1))[0]:
                continue
            chunk = os.read(read_fd, 512)
            if not chunk:
                raise RuntimeError(f"{what} ended before it reported")
            line += chunk
    finally:
        os.close(read_fd)
    return proc, line.decode().strip()


def start_xvfb(screen, spawn, timeout=20):
    """`spawn(argv, pass_fds)` starts the process and returns its Popen; the display's name
    comes back once Xvfb has reported it."""
    proc, number = start_reporting(lambda fd: xvfb_argv(fd, screen), spawn, "Xvfb", timeout)
    return proc, ":" + number


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} SCREEN COMMAND [ARG...]", file=sys.stderr)
        return 2

    def spawn(command, pass_fds):
        return subprocess.Popen(command, pass_fds=pass_fds, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    xvfb, display = start_xvfb(argv[1], spawn)
    try:
        return subprocess.run(argv[2:], env=dict(os.environ, DISPLAY=display)).returncode
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
