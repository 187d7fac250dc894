"""A stand-in for NetworkManager on a private system bus, so that a test can tell the app's
network monitor (GLib's, which asks NetworkManager when it runs) that the connection went away
and came back. The real network is never touched.

    with FakeNetworkManager(session) as nm:
        app = session.start_app(env=nm.env)
        nm.set_online(False)
        nm.set_online(True)
"""

import os
import subprocess

from accessibility import atspi_python
from harness import wait_for

_SERVICE = r"""
import sys
import gi
from gi.repository import Gio, GLib

PATH = "/org/freedesktop/NetworkManager"
IFACE = "org.freedesktop.NetworkManager"
XML = f'''<node><interface name="{IFACE}">
  <property name="State" type="u" access="read"/>
  <property name="Connectivity" type="u" access="read"/>
  <property name="Metered" type="u" access="read"/>
  <signal name="PropertiesChanged"><arg type="a{{sv}}"/></signal>
</interface></node>'''
CONNECTED_GLOBAL, DISCONNECTED = 70, 20
FULL, NONE = 4, 1
state = {"State": CONNECTED_GLOBAL, "Connectivity": FULL, "Metered": 2}

connection = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
connection.register_object(PATH, info, None, lambda *a: GLib.Variant("u", state[a[4]]), None)

def changed(online):
    state["State"] = CONNECTED_GLOBAL if online else DISCONNECTED
    state["Connectivity"] = FULL if online else NONE
    values = {k: GLib.Variant("u", state[k]) for k in ("State", "Connectivity")}
    # The standard signal updates a client's cached values; NetworkManager's own makes GLib look again.
    connection.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                           GLib.Variant("(sa{sv}as)", (IFACE, values, [])))
    connection.emit_signal(None, PATH, IFACE, "PropertiesChanged", GLib.Variant("(a{sv})", (values,)))
    connection.flush_sync(None)

def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    changed(line.strip() == "online")
    print("done", flush=True)
    return True

loop = GLib.MainLoop()
def owned(*_):
    print("ready", flush=True)
Gio.bus_own_name_on_connection(connection, "org.freedesktop.NetworkManager", Gio.BusNameOwnerFlags.NONE,
                               owned, None)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
"""


class FakeNetworkManager:
    """A private bus standing in for the system bus, with the stand-in on it. `env` is what an
    app needs to see it."""

    def __init__(self, session):
        self.session = session
        self.socket = os.path.join(session.work, "system-bus")
        self.address = f"unix:path={self.socket}"
        self.env = {"DBUS_SYSTEM_BUS_ADDRESS": self.address, "GIO_USE_NETWORK_MONITOR": "networkmanager"}
        self.service = None

    def __enter__(self):
        s = self.session
        s._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
                 s.env, "system-bus.log")
        wait_for(lambda: os.path.exists(self.socket), 20, "the private system bus")
        self.service = subprocess.Popen([atspi_python(), "-c", _SERVICE, self.address], env=s.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        s.children.append(self.service)
        s.groups.append(self.service.pid)
        line = self.service.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the NetworkManager stand-in did not start: {line!r}")
        return self

    def set_online(self, online):
        """Reports the connection gone or back, and returns once the signals are on the bus."""
        self.service.stdin.write("online\n" if online else "offline\n")
        self.service.stdin.flush()
        line = self.service.stdout.readline().strip()
        if line != "done":
            raise RuntimeError(f"the NetworkManager stand-in answered {line!r}")

    def __exit__(self, *exc):
        if self.service and self.service.poll() is None:
            self.service.stdin.close()
        return False
