"""Where bubblewrap can start, the app's web process runs inside it, in a mount namespace of
its own that does not hold the user's home folder; a page can read no file of that folder,
by fetch, XMLHttpRequest, a frame or a window it opens."""

import json
import os
import subprocess

from harness import Session, Skip, check, main, wait_for, wait_record

BWRAP = "/usr/bin/bwrap"
SECRET_TEXT = "not for pages"

# Evaluated in the first page: each way of reading the file reports its outcome to the fixture site.
PROBE = """(() => {{
  const url = {url};
  const report = (how, outcome) => fetch('/record?event=file-read&how=' + how + '&outcome=' +
                                         encodeURIComponent(outcome));
  fetch(url).then(r => r.text()).then(t => report('fetch', 'read:' + t), e => report('fetch', 'failed'));
  try {{
    const x = new XMLHttpRequest();
    x.open('GET', url);
    x.onload = () => report('xhr', 'read:' + x.responseText);
    x.onerror = () => report('xhr', 'failed');
    x.send();
  }} catch (e) {{ report('xhr', 'failed'); }}
  // What a frame or a window shows of it, as far as the page can look into them.
  const shown = (doc) => {{ try {{ return doc ? doc.documentElement.textContent : ''; }} catch (e) {{ return ''; }} }};
  // A blocked frame never fires load: it is looked into at the latest when the window probe ends.
  let frameSeen = false;
  const lookIntoFrame = () => {{
    if (frameSeen) return;
    frameSeen = true;
    const t = shown(frame.contentDocument);
    report('iframe', t ? 'read:' + t : 'failed');
  }};
  const frame = document.createElement('iframe');
  frame.onload = lookIntoFrame;
  frame.src = url;
  document.body.appendChild(frame);
  const opened = window.open(url, 'file-window');
  if (!opened) {{
    report('window-open', 'failed');
    lookIntoFrame();
  }} else {{
    let tries = 0;
    const look = () => {{
      let t = '';
      try {{ t = shown(opened.document); }} catch (e) {{ t = ''; }}
      if (t || ++tries >= 30) {{
        report('window-open', t ? 'read:' + t : 'failed');
        lookIntoFrame();
      }} else {{
        setTimeout(look, 100);
      }}
    }};
    look();
  }}
  return 'probing';
}})()"""


def bubblewrap_runs(env):
    if not os.access(BWRAP, os.X_OK):
        return False
    result = subprocess.run([BWRAP, "--ro-bind", "/", "/", "true"], env=env, capture_output=True, timeout=20)
    return result.returncode == 0


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def parent(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def ancestors(pid, stop):
    chain = []
    while pid > 1 and pid != stop:
        pid = parent(pid)
        chain.append(pid)
    return chain


def test(args):
    with Session(args) as s:
        if not bubblewrap_runs(s.env):
            raise Skip(f"{BWRAP} is missing or cannot start a sandbox here (no user namespaces?)")
        secret = os.path.join(s.dirs["home"], "secret.txt")
        with open(secret, "w") as f:
            f.write(SECRET_TEXT)
        url = "file://" + secret
        # QB_EVAL runs in the snapshot mode only.
        snapshot = os.path.join(s.dirs["out"], "main.png")
        app = s.start_app(env={"QB_SNAPSHOT": snapshot, "QB_EVAL": PROBE.format(url=json.dumps(url))})
        app.wait_main_window()
        wait_record(s, page="index", event="load", top=True)

        web = wait_for(app.web_processes, 20, "the app's web process")
        for pid in web:
            chain = [comm(p) for p in ancestors(pid, app.pid)]
            check("bwrap" in chain, f"web process {pid} is not under bubblewrap: its parents are {chain}")
            check(os.readlink(f"/proc/{pid}/ns/mnt") != os.readlink(f"/proc/{app.pid}/ns/mnt"),
                  f"web process {pid} shares the app's mount namespace")
            # Its view of the file system, seen from outside: no home folder of the user's.
            check(not os.path.exists(f"/proc/{pid}/root{secret}"),
                  f"web process {pid} can see {secret}")

        line = wait_for(app.eval_line, 30, "the EVAL line")
        check(line == "EVAL: probing \n", f"the probe did not run: {line!r}")
        for how in ("fetch", "xhr", "iframe", "window-open"):
            record = wait_record(s, event="file-read", how=how)
            check(record["outcome"] == "failed", f"a page read the home folder's file by {how}: {record}")
        check(not any(SECRET_TEXT in str(r) for r in s.server.records()), "the secret reached the site")
        check(not any(u.startswith("file:") for u in s.handled_urls()), f"handed out: {s.handled_urls()}")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
