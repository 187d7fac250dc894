"""A start URL whose server presents a certificate nobody vouches for (self-signed, made for
this test) shows a page of its own, not the offline page: it says the connection is not
secure, names the host, and offers no way to go on to the site."""

import http.server
import os
import ssl
import subprocess
import threading

from harness import APP_TITLE, Session, check, main, wait_for

PROBE = ("document.querySelector('h2').textContent + '|' + document.querySelector('strong').textContent + '|' + "
         "document.querySelectorAll('a, button, form, input, [onclick], [href]').length + '|' + document.title")
HEADING = "안전하지 않은 연결입니다"


class Handler(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        Handler.requests.append(self.path)
        body = b"<!doctype html><title>secret</title>reached"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def self_signed(work):
    key, cert = os.path.join(work, "tls-key.pem"), os.path.join(work, "tls-cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True, timeout=60)
    return key, cert


def test(args):
    with Session(args) as s:
        key, cert = self_signed(s.work)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            start = f"https://127.0.0.1:{server.server_address[1]}/"
            snapshot = os.path.join(s.dirs["out"], "tls.png")
            app = s.start_app(s.bundle_copy(start_url=start), env={"QB_SNAPSHOT": snapshot, "QB_EVAL": PROBE})
            window = app.wait_main_window()
            line = wait_for(app.eval_line, 30, "the QB_EVAL line on standard error")
            expected = f"EVAL: {HEADING}|127.0.0.1|0|{HEADING} \n"
            check(line == expected, f"the page shown gave {line!r}, expected {expected!r}")
            wait_for(lambda: window.title() == HEADING, 10, "the window title")
            check(window.title() != APP_TITLE, "the window kept the product name")
            check(not Handler.requests, f"the site was reached over the refused connection: {Handler.requests}")
            wait_for(lambda: os.path.exists(snapshot) and os.path.getsize(snapshot) > 0, 30, "the snapshot")
        finally:
            server.shutdown()
            server.server_close()


if __name__ == "__main__":
    main(test)
