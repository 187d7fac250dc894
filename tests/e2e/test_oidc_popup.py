"""A popup sign-in with a real OpenID Connect provider and a real browser client library
(both from the npm registry, pinned by tests/e2e/oidc/package-lock.json): the client page
opens the provider's login in a popup, the user types the credentials into the provider's
form and submits, the provider redirects the popup back to the client's callback page,
which hands the answer to the opener, and the opener closes the popup at once. The popup's
window goes away and the main window shows the signed-in page on screen."""

import hashlib
import json
import os
import shutil
import subprocess

from harness import Session, check, click_element, element_region, main, wait_for, wait_record

OIDC_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "oidc")
SIGNED_IN_COLOUR = "srgb(18,150,96)"


def node_modules(args):
    """The lock's packages, installed with `npm ci` into the build tree once per lock. A machine
    without node, npm or the registry fails here, saying so."""
    for tool in ("node", "npm"):
        if not shutil.which(tool):
            raise RuntimeError(f"{tool} is not installed; scripts/setup installs it")
    digest = hashlib.sha256()
    for name in ("package.json", "package-lock.json"):
        with open(os.path.join(OIDC_DIR, name), "rb") as f:
            digest.update(f.read())
    stamp_text = digest.hexdigest()
    deps = os.path.join(os.path.dirname(os.path.realpath(args.work)), "oidc-deps")
    stamp = os.path.join(deps, "installed.sha256")
    modules = os.path.join(deps, "node_modules")
    try:
        with open(stamp) as f:
            if f.read().strip() == stamp_text and os.path.isdir(modules):
                return modules
    except FileNotFoundError:
        pass
    shutil.rmtree(deps, ignore_errors=True)
    os.makedirs(deps)
    for name in ("package.json", "package-lock.json"):
        shutil.copyfile(os.path.join(OIDC_DIR, name), os.path.join(deps, name))
    try:
        result = subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--ignore-scripts"], cwd=deps,
                                capture_output=True, timeout=240)
    except subprocess.TimeoutExpired:
        raise RuntimeError("npm ci did not finish within 240 s: is the npm registry reachable?") from None
    if result.returncode != 0:
        raise RuntimeError("npm ci failed (is the npm registry reachable?):\n"
                           + result.stderr.decode(errors="replace")[-3000:])
    with open(stamp, "w") as f:
        f.write(stamp_text + "\n")
    return modules


def start_site(s, modules):
    """The provider and the client site; their addresses from the first line they print."""
    proc = s._spawn(["node", os.path.join(OIDC_DIR, "site.mjs"), "--modules", modules,
                     "--record", s.server.base], dict(s.base_env), "oidc-site.log")
    log = os.path.join(s.dirs["logs"], "oidc-site.log")

    def addresses():
        if proc.poll() is not None:
            with open(log, errors="replace") as f:
                raise RuntimeError(f"the OIDC site exited with {proc.returncode}: {f.read()[-2000:]}")
        with open(log, errors="replace") as f:
            for line in f:
                if line.startswith("{"):
                    return json.loads(line)
        return None

    return wait_for(addresses, 30, "the OIDC provider and client site to listen")


def test(args):
    modules = node_modules(args)
    with Session(args) as s:
        site = start_site(s, modules)
        app = s.start_app(env={"QB_START": site["client"] + "/"})
        window = app.wait_main_window()
        page = wait_record(s, page="oidc-client", event="load")
        check(not window.shows_colour(element_region(window, page, "signin"), SIGNED_IN_COLOUR),
              "the signed-in colour shows before the sign-in")

        # The library's popup sign-in, from a real click on the page's button.
        click_element(window, page, "signin")
        wait_record(s, page="oidc-client", event="signin-clicked")
        popup = app.wait_new_window([window], what="the provider's login popup")
        form = wait_record(s, page="oidc-login", event="load")

        # Typed into the provider's form and submitted, as a user does.
        click_element(popup, form, "login")
        wait_record(s, page="oidc-login", event="focus", field="login")
        popup.type("kim")
        wait_record(s, page="oidc-login", event="input", field="login", value="kim")
        click_element(popup, form, "password")
        wait_record(s, page="oidc-login", event="focus", field="password")
        popup.type("sesame")
        wait_record(s, page="oidc-login", event="input", field="password", length=6)
        popup.key("Return")

        # The provider took the typed account: the client's tokens name it.
        signed_in = wait_record(s, page="oidc-client", event="signed-in", timeout=30)
        check(signed_in["user"] == "kim", f"signed in as {signed_in['user']!r}, typed 'kim'")
        callback = wait_record(s, page="oidc-client", event="callback")
        check(callback["opener"], f"the callback page had no opener: {callback}")

        # The opener closed the popup: its X window is gone or unmapped.
        wait_for(lambda: not mapped(popup), 15, "the popup to close after the sign-in")
        check(app.windows() == [window], f"windows after the sign-in: {app.windows()}")

        # The main window shows the signed-in page.
        x, y, w, h = element_region(window, signed_in, "state")
        region = (x + w // 2 - 30, y + h // 2 - 15, 60, 30)
        wait_for(lambda: window.shows_colour(region, SIGNED_IN_COLOUR), 15,
                 "the signed-in state on the main window's screen")
        check(not [r for r in s.server.records() if r.get("event") in ("signin-error", "callback-error")],
              f"the client library reported an error: {s.server.records()}")


def mapped(w):
    try:
        return w.geometry()["mapped"]
    except RuntimeError:  # no such window any more
        return False


if __name__ == "__main__":
    main(test)
