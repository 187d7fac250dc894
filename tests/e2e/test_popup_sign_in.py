"""A sign-in popup closes when its sign-in is done, while its last page still loads: the popup is
opened empty with a size and place, sent with location.replace to the provider (a second server
on 127.0.0.1), where the user types into its form and posts it; the provider answers with three
303 redirects to the client's callback page, which hands the answer to the opener and keeps
loading. Then the opener closes the popup at once, or the popup closes itself; either way its
window goes and the main window shows the signed-in state on screen."""

import os
import time

from fixture_server import FixtureServer
from harness import Session, check, click_element, element_region, main, wait_for, wait_record

SIGNED_IN_COLOUR = "srgb(40,120,200)"

# (button on the opener page, who closes the popup, the name typed)
CASES = [
    ("open", "opener", "kim"),
    ("open-self", "self", "lee"),
]


def mapped(w):
    try:
        return w.geometry()["mapped"]
    except RuntimeError:  # no such window any more
        return False


def sign_in(s, provider, app, window, page, button, closer, user):
    started = time.monotonic()
    click_element(window, page, button)
    wait_record(s, page="signin-opener", event="opened", closer=closer, after=started)
    popup = app.wait_new_window([window], what=f"the sign-in popup ({closer})")
    form = provider.wait_for_record(lambda r: r.get("page") == "signin-form" and r["event"] == "load"
                                    and r["_time"] >= started, 20, "the provider's form")

    # Typed into the provider's form and posted, as a user does.
    click_element(popup, form, "login")
    provider.wait_for_record(lambda r: r.get("page") == "signin-form" and r["event"] == "focus"
                             and r["_time"] >= started, 10, "the provider's field to take the focus")
    popup.type(user)
    provider.wait_for_record(lambda r: r.get("page") == "signin-form" and r["event"] == "input"
                             and r.get("value") == user and r["_time"] >= started, 10, f"{user!r} in the field")
    popup.key("Return")

    callback = wait_record(s, page="signin-callback", event="callback", closer=closer, after=started, timeout=30)
    check(callback["opener"] and callback["historyLength"] >= 2,
          f"the callback page's window is not the one a script opened, or its history did not grow: {callback}")
    signed_in = wait_record(s, page="signin-opener", event="signed-in", closer=closer, after=started)
    check(signed_in["user"] == user, f"signed in as {signed_in['user']!r}, typed {user!r}")
    check(signed_in["closed"] or closer == "self", f"the opener's popup.closed after its close(): {signed_in}")

    wait_for(lambda: not mapped(popup), 15, f"the popup to close ({closer} closes it)")
    check(app.windows() == [window], f"windows after the sign-in ({closer}): {app.windows()}")
    x, y, w, h = element_region(window, signed_in, "done")
    wait_for(lambda: window.shows_colour((x + w // 2 - 30, y + h // 2 - 15, 60, 30), SIGNED_IN_COLOUR), 15,
             f"the signed-in state on the main window's screen ({closer})")


def test(args):
    with Session(args) as s:
        provider = FixtureServer(os.path.join(s.source, "tests", "fixtures", "site")).start()
        try:
            app = s.start_app(env={"QB_START": f"{s.server.base}/signin-opener.html?provider={provider.base}"})
            window = app.wait_main_window()
            page = wait_record(s, page="signin-opener", event="load")
            check(not window.shows_colour(element_region(window, page, "open"), SIGNED_IN_COLOUR),
                  "the signed-in colour shows before the sign-in")
            for button, closer, user in CASES:
                sign_in(s, provider, app, window, page, button, closer, user)
        finally:
            provider.stop()


if __name__ == "__main__":
    main(test)
