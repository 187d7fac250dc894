"""Shared by the download tests: the page of tests/fixtures/site/downloads-more.html driven with
real keys, what the app's windows say (through the accessibility bus), the download folder, the
engine's network process, and a file manager on the session bus that records ShowItems."""

import os

from accessibility import ACCESSIBLE_ENV, window_texts
from harness import RecordingService, check, png_pixels, run_tool, wait_for, wait_record

TEMPORARY_SUFFIXES = (".part", ".part.wkdownload")


def folder_of(session):
    return os.path.join(session.dirs["home"], "Downloads")


def listing(session):
    folder = folder_of(session)
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def temporaries(session):
    return [n for n in listing(session) if n.startswith(".") and n.endswith(TEMPORARY_SUFFIXES)]


def press(session, window, key, page="downloads-more"):
    """A real key on the page, proven by the page's own record of it; answers the record."""
    after = session.server.records()[-1]["_time"]
    window.key(key)
    seen = {"Return": "Enter"}.get(key, key)
    return wait_record(session, after=after, page=page, event="key", key=seen, what=f"{key} on the page")


def labels(session, app):
    return window_texts(session, app)["labels"]


def wait_label(session, app, text, timeout=30, what=None):
    return wait_for(lambda: any(text in x for x in labels(session, app)), timeout, what or f"'{text}' on the window")


def button_box(session, app, name):
    found = [b for b in window_texts(session, app)["buttons"] if b[0] == name and b[3] > 0]
    return found[0][1:] if found else None


def start_on_page(s, bus, fragment):
    """The app on downloads-more.html#fragment, readable over the accessibility bus, once the
    page (this launch's, not an earlier one's) has reported its view."""
    since = s.server.records()[-1]["_time"] if s.server.records() else None
    app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=f"{s.server.base}/downloads-more.html#{fragment}"),
                      bus_address=bus)
    window = app.wait_main_window()
    wait_record(s, after=since, page="downloads-more", event="view", top=True)
    return app, window


_FILE_MANAGER = r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

XML = '''<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
<method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>'''
log = open(sys.argv[2], "a", buffering=1)

def on_call(connection, sender, path, iface, method, params, invocation):
    uris, startup = params.unpack()
    log.write(json.dumps({"call": method, "uris": uris}, ensure_ascii=False) + "\n")
    invocation.return_value(None)

bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
bus.register_object("/org/freedesktop/FileManager1", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call,
                    None, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: log.write(json.dumps({"call": "owned"}) + "\n"), lambda *_: loop.quit())
loop.run()
"""


class FileManagerRecorder(RecordingService):
    """org.freedesktop.FileManager1 on the session bus, recording each call."""

    def __init__(self, session, bus):
        super().__init__(session, bus, _FILE_MANAGER, "file-manager", "the file manager's name")


def click_at(session, box):
    x, y, w, h = box
    run_tool(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "sleep", "0.2", "click", "1"], session.env)


def expect_alive(app, what):
    check(app.alive(), f"the app ended {what}: {app.stderr()[-3000:]}")


class Screen:
    """What the window's client area shows now, read back from the X server."""

    def __init__(self, session, window):
        path = os.path.join(session.work, "screen.png")
        run_tool(["import", "-display", session.display, "-window", str(window.id), "-depth", "8",
                  "PNG24:" + path], session.env, timeout=30)
        self.width, self.height, self.rows = png_pixels(path)

    def shows(self, region, colour, tolerance=6):
        """Whether any pixel of region (x, y, width, height) is colour (r, g, b)."""
        x, y, w, h = (int(v) for v in region)
        for row in self.rows[max(y, 0):min(y + h, self.height)]:
            for pixel in row[max(x, 0):min(x + w, self.width)]:
                if all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)):
                    return True
        return False
