"""A request whose server accepts the connection and never answers times out: the main window
then shows the offline page, a popup's load just stops. A page that has begun to arrive is no
longer timed: a server that sends the first 8 KB and holds the rest for twice the timeout ends
with the page shown, not the offline page. Runs the real backend and Browser through
load_timeout_driver with a 3-second timeout (the app's own requests carry 60 s)."""

import os
import socket
import subprocess
import threading
import time

from harness import Session, check, main, wait_for

TIMEOUT_SECONDS = "3"
ARRIVED_HEADING = "도착한 페이지"
FIRST_PART = 8 * 1024


class SilentServer:
    """Accepts connections on 127.0.0.1 and never says a word."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.accepted = []
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            self.accepted.append(connection)

    def close(self):
        self.sock.close()
        for connection in self.accepted:
            connection.close()


class HoldingServer:
    """Answers each request on 127.0.0.1 with the first 8 KB of a page, and the rest once released."""

    def __init__(self):
        head = f"<!doctype html><meta charset=utf-8><title>도착</title><h2>{ARRIVED_HEADING}</h2>\n<!-- "
        self.first = (head.encode() + b"x" * FIRST_PART)[:FIRST_PART]
        self.rest = b"x" * 1024 + b" -->\n<p>\xeb\x81\x9d</p>\n"
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.connections = []
        self.released = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            self.connections.append(connection)
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        try:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                request += chunk
            length = len(self.first) + len(self.rest)
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                               b"Cache-Control: no-store\r\nConnection: close\r\n"
                               + f"Content-Length: {length}\r\n\r\n".encode() + self.first)
            self.held.append(time.monotonic())
            self.released.wait(120)
            connection.sendall(self.rest)
        except OSError:
            pass
        finally:
            connection.close()

    def close(self):
        self.released.set()
        self.sock.close()
        for connection in self.connections:
            connection.close()


def run_driver(s, driver, url, during=None):
    """Runs the driver on url; `during` runs meanwhile. Returns what each window shows."""
    env = dict(s.env)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    proc = subprocess.Popen(["dbus-run-session", "--", driver, url, TIMEOUT_SECONDS], env=env, cwd=s.work,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    s.children.append(proc)
    s.groups.append(proc.pid)
    if during:
        during()
    out, err = proc.communicate(timeout=120)
    out = out.decode("utf-8", "replace")
    print(out)
    check(proc.returncode == 0, f"driver failed ({proc.returncode}): {err.decode()[-2000:]}")
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


def test(args):
    driver = os.path.join(os.path.dirname(os.path.realpath(args.work)), "load_timeout_driver")
    check(os.access(driver, os.X_OK), f"no driver at {driver}; build the load_timeout_driver target")
    silent = SilentServer()
    holding = HoldingServer()
    try:
        with Session(args) as s:
            lines = run_driver(s, driver, f"http://127.0.0.1:{silent.port}/never")
            check(silent.accepted, "the stalled server saw no connection")
            check(lines.get("main", "").startswith("heading=인터넷에 연결할 수 없습니다 "),
                  f"the main window does not show the offline page: {lines.get('main')!r}")
            check(lines.get("popup", "").startswith("heading= "),
                  f"the popup shows something after its load stopped: {lines.get('popup')!r}")

            # Both windows' pages begin to arrive; the rest comes after twice the timeout.
            def hold_then_release():
                wait_for(lambda: len(holding.held) >= 2, 60, "both windows to receive the first 8 KB")
                time.sleep(2 * float(TIMEOUT_SECONDS))
                holding.released.set()

            lines = run_driver(s, driver, f"http://127.0.0.1:{holding.port}/arriving", hold_then_release)
            for which in ("main", "popup"):
                check(lines.get(which, "").startswith(f"heading={ARRIVED_HEADING} "),
                      f"the {which} window does not show the page that arrived slowly: {lines.get(which)!r}")
    finally:
        silent.close()
        holding.close()


if __name__ == "__main__":
    main(test)
