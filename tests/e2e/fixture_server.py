"""The local stand-in for the service: serves tests/fixtures/site on 127.0.0.1.

Besides the static pages it answers a few endpoints that tests and pages use:
  /echo-ua        the request's User-Agent, as plain text
  /record         pages report what they see here (query string and/or JSON body)
  /slow?ms=N      answers after N milliseconds (at most 10 s); with &fail=1 it closes the
                  connection then instead, without an answer
  /redirect?n=N&to=URL  a chain of N 303 redirects (at most 10) ending at URL, an address on
                  127.0.0.1, as a sign-in provider answers a posted form
  /attachment     a small text file sent as an attachment (Content-Disposition)
  /binary         a small file of a type no browser shows (application/octet-stream)
  /download/report  REPORT_BYTES as an attachment with a Korean name (filename*) and an ASCII one
  /download/abort   an attachment whose body stops half-way: the connection closes once a test
                    calls release_abort() (or after a minute)
  /download/late    "late.pdf": the headers and the first 2 KiB at once, the rest once a test calls
                    release_abort()
  /download/slow    "slow.bin": 8 MiB sent 16 KiB at a time, every 0.1 s, until the client goes
  /download/named/NAME  a small attachment named NAME
  anything under /status/NNN answers with that status

Every request is logged (path, host, user agent), so a test can see which pages
were fetched and by whom. Run as a program it serves until interrupted and
prints its base URL on the first line of standard output.
"""

import argparse
import json
import mimetypes
import os
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REPORT_BYTES = b"%PDF-1.4\n% quillbay report\n" + bytes(range(256))
ABORT_SENT = 64 * 1024
SLOW_BYTES = 8 * 1024 * 1024
LATE_BYTES = REPORT_BYTES * 16
LATE_SENT = 2048

DEFAULT_SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "site")


class FixtureServer:
    def __init__(self, site_dir=DEFAULT_SITE, host="127.0.0.1", port=0):
        self.site_dir = os.path.realpath(site_dir)
        self._lock = threading.Lock()
        self._cond = threading.Condition(self._lock)
        self._requests = []
        self._records = []
        self._connections = set()
        self._abort_release = threading.Event()
        outer = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            server_version = "QuillbayFixture/1"

            def log_message(self, *args):  # quiet; tests read the request log instead
                pass

            def do_GET(self):
                outer._handle(self, body=b"")

            def do_HEAD(self):
                outer._handle(self, body=b"", head=True)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(min(length, 1 << 20)) if length > 0 else b""
                outer._handle(self, body=body)

        class Server(ThreadingHTTPServer):
            daemon_threads = True

            def process_request(self, request, client_address):
                with outer._lock:
                    outer._connections.add(request)
                super().process_request(request, client_address)

            def shutdown_request(self, request):
                with outer._lock:
                    outer._connections.discard(request)
                super().shutdown_request(request)

            def handle_error(self, request, client_address):
                # A client that goes away mid-request (an app being ended) is not news.
                if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
                    return
                super().handle_error(request, client_address)

        self.httpd = Server((host, port), Handler)
        self.port = self.httpd.server_address[1]
        self._thread = None

    @property
    def base(self):
        return f"http://127.0.0.1:{self.port}"

    @property
    def foreign_base(self):
        # Same server under another host name: not an in-app host for the app.
        return f"http://localhost:{self.port}"

    def start(self):
        self._thread = threading.Thread(target=self.httpd.serve_forever, name="fixture-server", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        """Stops listening and drops open keep-alive connections: the site is gone."""
        self.httpd.shutdown()
        self.httpd.server_close()
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        if self._thread:
            self._thread.join(timeout=5)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def release_abort(self):
        """Lets /download/abort close its connection half-way through the body."""
        self._abort_release.set()

    # --- what tests read -------------------------------------------------------------

    def requests(self, path=None):
        with self._lock:
            return [r for r in self._requests if path is None or r["path"] == path]

    def records(self, event=None):
        with self._lock:
            return [r for r in self._records if event is None or r.get("event") == event]

    def _wait_for(self, items, predicate, timeout, what, recent):
        """The first of items (oldest first) that satisfies predicate, waiting up to timeout seconds;
        recent(items) describes the latest ones for the timeout's message."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for item in items:
                    if predicate(item):
                        return item
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"timed out waiting for {what}; {recent(items)}")
                self._cond.wait(min(left, 0.5))

    def wait_for_record(self, predicate, timeout, what="a record"):
        """The first record (oldest first) that satisfies predicate, waiting up to timeout seconds."""
        return self._wait_for(self._records, predicate, timeout, what,
                              lambda records: f"records so far: {records[-12:]}")

    def wait_for_request(self, predicate, timeout, what="a request"):
        return self._wait_for(self._requests, predicate, timeout, what,
                              lambda requests: f"requests so far: {[x['path'] for x in requests[-20:]]}")

    # --- serving ---------------------------------------------------------------------

    def _log(self, entry, record=None):
        with self._cond:
            self._requests.append(entry)
            if record is not None:
                self._records.append(record)
            self._cond.notify_all()

    def _handle(self, h, body, head=False):
        parsed = urllib.parse.urlsplit(h.path)
        path = urllib.parse.unquote(parsed.path)
        query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        entry = {
            "time": time.monotonic(),
            "method": h.command,
            "path": path,
            "query": query,
            "host": h.headers.get("Host", ""),
            "user_agent": h.headers.get("User-Agent", ""),
            "referer": h.headers.get("Referer", ""),
        }

        if path == "/record":
            record = dict(query)
            if body:
                try:
                    data = json.loads(body.decode("utf-8"))
                    if isinstance(data, dict):
                        record.update(data)
                except (ValueError, UnicodeDecodeError):
                    record["body"] = body.decode("utf-8", "replace")
            record.setdefault("event", "")
            record["_host"] = entry["host"]
            record["_user_agent"] = entry["user_agent"]
            record["_time"] = entry["time"]
            self._log(entry, record)
            return self._send(h, 204, b"", "text/plain", head)

        self._log(entry)
        if path == "/echo-ua":
            return self._send(h, 200, entry["user_agent"].encode("utf-8"), "text/plain; charset=utf-8", head)
        if path == "/slow":
            try:
                ms = max(0, min(int(query.get("ms", "1000")), 10000))
            except ValueError:
                ms = 1000
            time.sleep(ms / 1000)
            if query.get("fail"):
                return self._hang_up(h)
            return self._send(h, 200, "<!doctype html><meta charset=utf-8><title>느린 페이지</title>늦게 왔습니다".encode(),
                              "text/html; charset=utf-8", head)
        if path == "/redirect":
            target = query.get("to", "")
            parsed = urllib.parse.urlsplit(target)
            if parsed.scheme != "http" or parsed.hostname != "127.0.0.1":
                return self._send(h, 400, b"", "text/plain", head)
            try:
                hops = max(1, min(int(query.get("n", "1")), 10))
            except ValueError:
                hops = 1
            location = target if hops == 1 else "/redirect?" + urllib.parse.urlencode({"n": hops - 1, "to": target})
            return self._send(h, 303, b"", "text/plain", head, {"Location": location})
        if path == "/attachment":
            return self._send(h, 200, b"quillbay attachment\n", "text/plain; charset=utf-8", head,
                              {"Content-Disposition": 'attachment; filename="qb-attachment.txt"'})
        if path == "/download/report":
            return self._send(h, 200, REPORT_BYTES, "application/pdf", head, {
                "Content-Disposition": "attachment; filename=\"report.pdf\"; "
                                       "filename*=UTF-8''%EB%B3%B4%EA%B3%A0%EC%84%9C.pdf"})
        if path == "/download/abort":
            return self._send_half(h)
        if path == "/download/late":
            return self._send_late(h)
        if path == "/download/slow":
            return self._send_slow(h)
        if path.startswith("/download/named/"):
            name = urllib.parse.quote(path[len("/download/named/"):])
            return self._send(h, 200, b"quillbay named attachment\n", "application/octet-stream", head,
                              {"Content-Disposition": f"attachment; filename*=UTF-8''{name}"})
        if path == "/binary":
            return self._send(h, 200, b"\x00qb-binary\x00", "application/octet-stream", head)
        if path.startswith("/status/"):
            try:
                code = int(path[len("/status/"):])
            except ValueError:
                code = 400
            if not 200 <= code <= 599:
                code = 400
            return self._send(h, code, b"", "text/plain", head)
        return self._serve_file(h, path, head)

    def _serve_file(self, h, path, head):
        if path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(self.site_dir, path.lstrip("/")))
        if not (full == self.site_dir or full.startswith(self.site_dir + os.sep)) or not os.path.isfile(full):
            page = "<!doctype html><meta charset=utf-8><title>없는 페이지</title><h1>페이지를 찾을 수 없습니다</h1>"
            return self._send(h, 404, page.encode("utf-8"), "text/html; charset=utf-8", head)
        with open(full, "rb") as f:
            data = f.read()
        ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
        if ctype.startswith("text/") or ctype in ("application/javascript", "application/json"):
            ctype += "; charset=utf-8"
        return self._send(h, 200, data, ctype, head)

    def _send_half(self, h):
        h.send_response(200)
        h.send_header("Content-Type", "application/octet-stream")
        h.send_header("Content-Disposition", 'attachment; filename="broken.bin"')
        h.send_header("Content-Length", str(4 * ABORT_SENT))
        h.send_header("Cache-Control", "no-store")
        h.end_headers()
        h.wfile.write(b"\xab" * ABORT_SENT)
        h.wfile.flush()
        self._abort_release.wait(60)
        h.close_connection = True
        try:
            h.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _send_late(self, h):
        h.send_response(200)
        h.send_header("Content-Type", "application/pdf")
        h.send_header("Content-Disposition", 'attachment; filename="late.pdf"')
        h.send_header("Content-Length", str(len(LATE_BYTES)))
        h.send_header("Cache-Control", "no-store")
        h.end_headers()
        # Enough for the engine's content sniffing, which holds the response back until it has them.
        h.wfile.write(LATE_BYTES[:LATE_SENT])
        h.wfile.flush()
        self._abort_release.wait(60)
        h.wfile.write(LATE_BYTES[LATE_SENT:])

    @staticmethod
    def _send_slow(h):
        chunk, total = 16 * 1024, SLOW_BYTES
        h.send_response(200)
        h.send_header("Content-Type", "application/octet-stream")
        h.send_header("Content-Disposition", 'attachment; filename="slow.bin"')
        h.send_header("Content-Length", str(total))
        h.send_header("Cache-Control", "no-store")
        h.end_headers()
        h.close_connection = True
        try:
            for _ in range(total // chunk):
                h.wfile.write(b"\x5a" * chunk)
                h.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass

    @staticmethod
    def _hang_up(h):
        h.close_connection = True
        try:
            h.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    @staticmethod
    def _send(h, code, data, ctype, head, extra_headers=None):
        h.send_response(code)
        h.send_header("Content-Type", ctype)
        for name, value in (extra_headers or {}).items():
            h.send_header(name, value)
        h.send_header("Content-Length", str(len(data)))
        h.send_header("Cache-Control", "no-store")
        h.end_headers()
        if data and not head:
            h.wfile.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--site", default=DEFAULT_SITE)
    args = parser.parse_args()
    server = FixtureServer(args.site, port=args.port)
    print(server.base + "/", flush=True)
    try:
        server.httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.httpd.server_close()


if __name__ == "__main__":
    sys.exit(main())
