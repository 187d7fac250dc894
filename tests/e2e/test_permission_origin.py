"""Permissions are judged on the page the window shows, as the engine knows it, never on what a
page says about itself. A question belongs to the page that asked: when that page moves on to a
foreign one, the question is taken away and nothing is kept. A frame of another of the app's
hosts asks on its page's behalf: the question names the page, the frame gets the answer, and the
page's own later asks get the kept answer without a question; a foreign frame the page lets ask
is denied. A foreign page reached by a script
navigation that posts made-up reports naming the service is denied without a question, even
with the service's answer kept as allowed, and even while the window is already loading the
service's address."""

import json
import os
import time
import urllib.parse

from accessibility import ACCESSIBLE_ENV, app_dialogs, atspi_python
from harness import Skip, Session, check, click_element, main, wait_for, wait_record
from test_permissions import click_button

# The engine denies http://127.0.0.1 everything itself (no secure context); localhost and its
# sub-domains are secure. The in-app host is app.localhost (and its sub-domains, such as a
# provider's pay.app.localhost); localhost is a foreign one.
IN_APP_HOST = "app.localhost"
PROVIDER_HOST = f"pay.{IN_APP_HOST}"
LOCATION_QUESTION = f"{IN_APP_HOST}에서 현재 위치를 확인하려고 합니다."
PERMISSION_DENIED = 1


def asking(base, **params):
    """The asking page at base, driven by its query (see asking.html)."""
    return f"{base}/asking.html?" + urllib.parse.urlencode(params)


def test(args):
    with Session(args) as s:
        try:
            atspi_python()
        except RuntimeError as error:
            raise Skip(str(error))
        port = s.server.port
        site = f"http://{IN_APP_HOST}:{port}"
        foreign = f"http://localhost:{port}"
        bundle = s.bundle_copy(start_url=site + "/")
        store = os.path.join(s.env["XDG_DATA_HOME"], "quillbay", "site-permissions.json")

        def start(first):
            started = time.monotonic()
            app = s.start_app(bundle, env=dict(ACCESSIBLE_ENV, QB_START=first))
            return app, app.wait_main_window(), started

        def from_host(host):
            return f"{host}:{port}"

        def kept():
            try:
                with open(store, encoding="utf-8") as f:
                    return json.load(f)
            except FileNotFoundError:
                return {}

        def question(app, window, what):
            dialog = app.wait_new_window([window], what=what)
            asked = wait_for(lambda: app_dialogs(s, app) or None, 20, "the question's text")
            check(len(asked) == 1 and LOCATION_QUESTION in asked[0]["labels"], f"the question says {asked}")
            return dialog

        # The service's page asks, then moves on to a foreign page by script: its question goes
        # with it, and nothing is kept.
        # (Its text is read in the provider's case below: here the page does not wait for it.)
        app, window, t = start(asking(site, ask="geo", go=asking(foreign), wait=6000))
        dialog = app.wait_new_window([window], what="the location question")
        check(f"0x{window.id:x}" in dialog.prop("WM_TRANSIENT_FOR"), "the question is not on the main window")
        wait_record(s, page="asking", event="load", top=True, after=t, _host=from_host("localhost"),
                    what="the foreign page to arrive")
        wait_for(lambda: dialog not in app.windows(), 10, "the question to go with the page that asked")
        check(app.windows() == [window], f"a window beside the main one: {app.windows()}")
        check(kept() == {}, f"kept after the question went: {kept()}")
        s.end_app(app)

        # A provider's frame in the service's page asks: the question names the page; allowed,
        # the frame gets the location (the engine then has none to give, but does not deny).
        app, window, t = start(asking(site, frame=asking(f"http://{from_host(PROVIDER_HOST)}", ask="geo")))
        question(app, window, "the question for the provider's frame")
        click_button(s, app, "허용")
        answer = wait_record(s, page="asking", event="geo", top=False, after=t, _host=from_host(PROVIDER_HOST),
                             what="the provider frame's answer")
        check(answer["code"] != PERMISSION_DENIED, f"the provider's frame was denied: {answer}")
        check(kept() == {site: {"geolocation": "allow"}}, f"kept: {kept()}")
        s.end_app(app)

        # The service's own page gets the kept answer without a question; a foreign frame it lets
        # ask (allow="geolocation") does not, nor a question.
        app, window, t = start(asking(site, ask="geo", frame=asking(foreign, ask="geo")))
        geo = wait_record(s, page="asking", event="geo", top=True, after=t, _host=from_host(IN_APP_HOST))
        check(geo["code"] != PERMISSION_DENIED, f"the service's page was denied its kept answer: {geo}")
        geo = wait_record(s, page="asking", event="geo", top=False, after=t, _host=from_host("localhost"))
        check(geo["code"] == PERMISSION_DENIED, f"the foreign frame was not denied: {geo}")
        check(app.windows() == [window], f"a window beside the main one: {app.windows()}")
        s.end_app(app)

        # A foreign page reached by a script navigation posts a report that names the service
        # before it asks: denied without a question, whether an answer is kept (the location)
        # or not (notifications, asked on a click), and while the window already loads the
        # service's address.
        cases = (
            ({"ask": "geo"}, "geo", lambda r: r["code"] == PERMISSION_DENIED),
            ({"ask": "geo", "slow": site + "/slow?ms=8000"}, "geo", lambda r: r["code"] == PERMISSION_DENIED),
            ({"click": "notify"}, "notify-permission", lambda r: r["permission"] == "denied"),
        )
        for params, event, denied in cases:
            app, window, t = start(asking(site, go=asking(foreign, **{"as": site}, **params)))
            page = wait_record(s, page="asking", event="load", top=True, after=t, _host=from_host("localhost"))
            if "click" in params:
                clicked = time.monotonic()
                click_element(window, page, "ask")
            forged = wait_record(s, page="asking", event="forged", after=t, _host=from_host("localhost"))
            check(forged["forged"], "the foreign page found no report channel to forge on")
            if "click" in params:
                check(forged["_time"] >= clicked, "the foreign page asked before the click")
            answer = wait_record(s, page="asking", event=event, after=t, _host=from_host("localhost"),
                                 what=f"the foreign page's answer ({params})")
            check(denied(answer), f"the foreign page was not denied ({params}): {answer}")
            check(app.windows() == [window], f"a question over the foreign page ({params}): {app.windows()}")
            s.end_app(app)
        check(kept() == {site: {"geolocation": "allow"}}, f"kept at the end: {kept()}")


if __name__ == "__main__":
    main(test)
