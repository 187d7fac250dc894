"""Site permissions and desktop notifications. An in-app page that asks for notifications or the
location gets a question on its window (차단 on the left and the default, 허용 on the right); the
answer is kept in the data folder across runs and forgotten by the menu's 사이트 권한 초기화, after
a question of its own (취소 | 지우기). A foreign frame inside the in-app page is denied without a
question. An allowed page's notification reaches the notification server on the app's session bus
(a recording one here) under the app's name, and a click on it brings the window forward and
reaches the page's onclick. A page's queries of its permissions read the kept answers; its
foreign frame's do not."""

import json
import os
import time

from accessibility import ACCESSIBLE_ENV, app_dialogs, atspi_python, control_box
from harness import (RecordingService, Skip, Session, check, click_action, click_element, current_view, main, run_tool,
                     wait_for, wait_record)
from update_support import start_session_bus

SERVER_NAME = "org.freedesktop.Notifications"
SERVER_PATH = "/org/freedesktop/Notifications"

# A notification server that records what it is sent and emits ActionInvoked when the test
# calls its extra method. Run by a Python that has the GObject bindings.
_RECORDING_SERVER = r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

XML = '''<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>'''
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"
log = open(sys.argv[2], "a", buffering=1)
state = {"next": 0}

def record(entry):
    log.write(json.dumps(entry, ensure_ascii=False) + "\n")

def on_call(connection, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        state["next"] += 1
        record({"call": "Notify", "id": state["next"], "app_name": app, "app_icon": icon, "summary": summary,
                "body": body, "actions": actions, "hints": {k: str(v) for k, v in hints.items()}})
        invocation.return_value(GLib.Variant("(u)", (state["next"],)))
    elif method == "CloseNotification":
        record({"call": "CloseNotification", "id": params.unpack()[0]})
        invocation.return_value(None)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "test", "1", "1.2")))
    elif method == "Invoke":
        number, action = params.unpack()
        connection.emit_signal(None, PATH, IFACE, "ActionInvoked", GLib.Variant("(us)", (number, action)))
        connection.emit_signal(None, PATH, IFACE, "NotificationClosed", GLib.Variant("(uu)", (number, 2)))
        invocation.return_value(None)

bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
bus.register_object(PATH, info, on_call, None, None)
loop = GLib.MainLoop()
def owned(*_):
    record({"call": "owned"})
def lost(*_):
    record({"call": "lost"})
    loop.quit()
Gio.bus_own_name_on_connection(bus, IFACE, Gio.BusNameOwnerFlags.NONE, owned, lost)
loop.run()
"""

# The engine treats http://127.0.0.1 as no secure context and denies it everything itself;
# localhost and its sub-domains are secure. So the in-app host here is app.localhost, and the
# foreign frame comes from localhost (above it, not below).
IN_APP_HOST = "app.localhost"
NOTIFY_QUESTION = f"{IN_APP_HOST}에서 알림을 보내려고 합니다."
LOCATION_QUESTION = f"{IN_APP_HOST}에서 현재 위치를 확인하려고 합니다."
PERMISSION_DENIED = 1
FORGET_QUESTION = "저장된 사이트 권한을 모두 지우시겠습니까?"
DIALOG_BACKGROUND = "srgb(246,245,244)"  # #F6F5F4, the desktop theme's dialog


class NotificationServer(RecordingService):
    def __init__(self, session, bus):
        super().__init__(session, bus, _RECORDING_SERVER, "notifications", "the notification server's name")

    def invoke(self, number, action):
        env = dict(self.session.env, DBUS_SESSION_BUS_ADDRESS=self.bus)
        run_tool(["gdbus", "call", "--session", "--dest", SERVER_NAME, "--object-path", SERVER_PATH,
                  "--method", "org.freedesktop.Notifications.Invoke", str(number), action], env, timeout=20)


def question(session, app):
    """The one permission question open on the app: its labels and buttons."""
    dialogs = wait_for(lambda: app_dialogs(session, app) or None, 20, "the question's text")
    check(len(dialogs) == 1, f"expected one question, found {dialogs}")
    return dialogs[0]


def click_button(session, app, name, role="push button"):
    """A real click on the named button of the open question (or on a menu or its item)."""
    x, y, w, h = wait_for(lambda: control_box(session, app, name, role), 20, f"the {name} button")
    run_tool(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "sleep", "0.2", "click", "1"], session.env)


def frame_click(window, top, frame_view, name):
    """A real click on an element of the foreign frame, from where the frame lies in the page."""
    top, frame_view = current_view(window, top), current_view(window, frame_view)
    left, upper, _, _ = top["rects"]["foreign-frame"]
    x, y, width, height = frame_view["rects"][name]
    # Already the latest layout, in the top page's terms: without its time the harness takes it as
    # it is instead of swapping in the frame's own report, whose places are the frame's.
    inner = {key: value for key, value in frame_view.items() if key != "_time"}
    inner.update(innerWidth=top["innerWidth"], innerHeight=top["innerHeight"],
                 rects={name: [left + x, upper + y, width, height]})
    click_element(window, inner, name)


def expect_no_dialog(app, window):
    check(app.windows() == [window], f"a window beside the main one: {app.windows()}")


def test(args):
    with Session(args) as s:
        try:
            atspi_python()
        except RuntimeError as error:
            raise Skip(str(error))
        bus = start_session_bus(s)
        server = NotificationServer(s, bus)
        store = os.path.join(s.env["XDG_DATA_HOME"], "quillbay", "site-permissions.json")
        site = f"http://{IN_APP_HOST}:{s.server.port}"
        bundle = s.bundle_copy(start_url=site + "/")

        def start():
            started = time.monotonic()
            app = s.start_app(bundle, env=dict(ACCESSIBLE_ENV, QB_START=site + "/permissions.html"), bus_address=bus)
            window = app.wait_main_window()
            top = wait_record(s, page="permissions", event="load", top=True, after=started)
            frame = wait_record(s, page="permission-frame", event="load", after=started)
            return app, window, top, frame

        def states(page, after):
            """What navigator.permissions.query told the page at its load."""
            return wait_record(s, page=page, event="permission-states", after=after)["states"]

        # First run: the question, answered 허용 with a click.
        app, window, top, frame = start()
        check(top["notificationPermission"] == "default", f"a fresh page's permission: {top}")
        since = top["_time"]
        fresh = states("permissions", app.started)
        check(fresh["notifications"] == fresh["geolocation"] == "prompt", f"a fresh page's queries: {fresh}")
        click_element(window, top, "notify-ask")
        dialog = app.wait_new_window([window], what="the notification question")
        check(f"0x{window.id:x}" in dialog.prop("WM_TRANSIENT_FOR"), "the question is not on the main window")
        asked = question(s, app)
        check(NOTIFY_QUESTION in asked["labels"], f"the question says {asked['labels']}")
        check(asked["buttons"] == ["차단", "허용"], f"buttons left to right: {asked['buttons']}")
        click_button(s, app, "허용")
        answer = wait_record(s, page="permissions", event="notify-permission", after=since)
        check(answer["permission"] == "granted", f"the page got {answer}")
        wait_for(lambda: dialog not in app.windows(), 10, "the question to close")
        with open(store, encoding="utf-8") as f:
            kept = json.load(f)
        check(kept == {site: {"notifications": "allow"}}, f"kept: {kept}")

        # A foreign frame in the same page is denied without a question.
        frame_click(window, top, frame, "notify-ask")
        denied = wait_record(s, page="permission-frame", event="notify-permission", after=since)
        check(denied["permission"] == "denied", f"the foreign frame got {denied}")
        expect_no_dialog(app, window)

        # The notification reaches the desktop's server under the app's name.
        click_element(window, top, "notify-show")
        sent = wait_for(lambda: server.calls("Notify"), 20, "the notification at the server")[0]
        check(sent["app_name"] == "퀼베이" and sent["summary"] == "제목" and sent["body"] == "본문",
              f"sent: {sent}")
        check(sent["actions"][:2] == ["default", "열기"], f"actions: {sent['actions']}")
        check(sent["app_icon"].startswith("file:///") and sent["app_icon"].endswith(".png"),
              f"icon: {sent['app_icon']}")
        wait_record(s, page="permissions", event="notify-shown", after=since)

        # The page closes it: it goes from the desktop too.
        click_element(window, top, "notify-close")
        wait_record(s, page="permissions", event="notify-closed", after=since)
        wait_for(lambda: [c for c in server.calls("CloseNotification") if c["id"] == sent["id"]], 20,
                 "the notification to be closed at the server")

        # A click on the next one brings the hidden window back and reaches the page.
        click_element(window, top, "notify-show")
        sent = wait_for(lambda: server.calls("Notify")[1:], 20, "the second notification at the server")[0]
        run_tool(["xdotool", "windowminimize", "--sync", str(window.id)], s.env, timeout=20, check=False)
        wait_for(lambda: window not in app.windows(), 10, "the window to be minimised")
        server.invoke(sent["id"], "default")
        wait_record(s, page="permissions", event="notify-click", after=since)
        wait_for(lambda: window in app.windows(), 10, "the window to come back")

        # The location: asked, and Return answers 차단.
        click_action(s, window, top, "geo")
        dialog = app.wait_new_window([window], what="the location question")
        check(LOCATION_QUESTION in question(s, app)["labels"], "the location question's text")
        dialog.key("Return")
        geo = wait_record(s, page="permissions", event="geo", after=since)
        check(geo["code"] == PERMISSION_DENIED, f"the page's location error: {geo}")
        s.end_app(app)

        # Second run: both answers are kept; the engine knows the notification one at load.
        app, window, top, frame = start()
        since = top["_time"]
        check(top["notificationPermission"] == "granted", f"a known page's permission: {top}")
        # Its queries read the kept answer too, a foreign frame's do not. (The engine shows a page
        # a refusal as "prompt", so the location reads so in both.)
        known, framed = states("permissions", app.started), states("permission-frame", app.started)
        check(known["notifications"] == "granted", f"a known page's queries: {known}")
        check(framed["notifications"] != "granted", f"the foreign frame's queries: {framed}")
        click_element(window, top, "notify-ask")
        answer = wait_record(s, page="permissions", event="notify-permission", after=since)
        check(answer["permission"] == "granted", f"the page got {answer}")
        click_action(s, window, top, "geo")
        geo = wait_record(s, page="permissions", event="geo", after=since)
        check(geo["code"] == PERMISSION_DENIED, f"the page's location error: {geo}")
        expect_no_dialog(app, window)

        # 사이트 권한 초기화 in the first menu asks first: 취소 keeps the answers, 지우기 forgets them.
        kept = json.load(open(store, encoding="utf-8"))
        check(kept, "no answers kept before the reset")
        for button in ("취소", "지우기"):
            click_button(s, app, "퀼베이", role="menu")
            click_button(s, app, "사이트 권한 초기화", role="menu item")
            dialog = app.wait_new_window([window], what="the question before forgetting")
            asked = question(s, app)
            check(asked["labels"][:1] == [FORGET_QUESTION], f"the question's text: {asked}")
            check(asked["buttons"] == ["취소", "지우기"], f"the question's buttons: {asked}")
            g = dialog.geometry()
            wait_for(lambda: dialog.shows_colour((0, 0, g["width"], g["height"]), DIALOG_BACKGROUND), 15,
                     "the question on screen")
            click_button(s, app, button)
            wait_for(lambda: dialog not in app.windows(), 15, f"the question to close on {button}")
            if button == "취소":
                check(json.load(open(store, encoding="utf-8")) == kept, "취소 forgot the answers")
        wait_for(lambda: json.load(open(store, encoding="utf-8")) == {}, 10, "the kept answers to go")
        # A page keeps the location answer it had; once loaded again it is asked.
        reloaded = time.monotonic()
        window.key("ctrl+r")
        top = wait_record(s, page="permissions", event="load", top=True, after=reloaded)
        click_action(s, window, top, "geo")
        dialog = app.wait_new_window([window], what="the location question after the reset")
        check(LOCATION_QUESTION in question(s, app)["labels"], "the location question's text")
        dialog.key("Escape")
        s.end_app(app)

        # Third run: the notification question comes again.
        app, window, top, frame = start()
        check(top["notificationPermission"] == "default", f"a forgotten page's permission: {top}")
        click_element(window, top, "notify-ask")
        app.wait_new_window([window], what="the notification question after the reset")
        check(NOTIFY_QUESTION in question(s, app)["labels"], "the notification question's text")
        s.end_app(app)

        # Fourth run, on answers kept for every power a page can query: each reads "granted".
        with open(store, "w", encoding="utf-8") as f:
            json.dump({site: {"geolocation": "allow", "camera": "allow", "microphone": "allow"}}, f)
        app, window, top, frame = start()
        allowed = states("permissions", app.started)
        check(all(allowed[name] == "granted" for name in ("geolocation", "camera", "microphone")),
              f"the queries of a page allowed its location, camera and microphone: {allowed}")
        s.end_app(app)


if __name__ == "__main__":
    main(test)
