"""A request whose server accepts the connection and never answers times out: the main window
then shows the offline page, a popup's load just stops. Runs the real backend and Browser through
load_timeout_driver with a 3-second timeout (the app's own requests carry 60 s)."""

import os
import socket
import subprocess
import threading

from harness import Session, check, main

TIMEOUT_SECONDS = "3"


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


def test(args):
    driver = os.path.join(os.path.dirname(os.path.realpath(args.work)), "load_timeout_driver")
    check(os.access(driver, os.X_OK), f"no driver at {driver}; build the load_timeout_driver target")
    silent = SilentServer()
    try:
        with Session(args) as s:
            url = f"http://127.0.0.1:{silent.port}/never"
            env = dict(s.env)
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            result = subprocess.run(["dbus-run-session", "--", driver, url, TIMEOUT_SECONDS], env=env,
                                    cwd=s.work, capture_output=True, timeout=120, start_new_session=True)
            out = result.stdout.decode("utf-8", "replace")
            print(out)
            check(result.returncode == 0, f"driver failed ({result.returncode}): {result.stderr.decode()[-2000:]}")
            check(silent.accepted, "the stalled server saw no connection")
            lines = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
            check(lines.get("main", "").startswith("heading=인터넷에 연결할 수 없습니다 "),
                  f"the main window does not show the offline page: {lines.get('main')!r}")
            check(lines.get("popup", "").startswith("heading= "),
                  f"the popup shows something after its load stopped: {lines.get('popup')!r}")
    finally:
        silent.close()


if __name__ == "__main__":
    main(test)
