"""What the app's windows show, read through the accessibility bus: the texts of labels and
the items of a popup menu are in no X property. The reader runs in a Python that has the
AT-SPI bindings (python3-gi, gir1.2-atspi-2.0), in a child process; the app must have been
started with ACCESSIBLE_ENV (the session turns the bridge off)."""

import json

from harness import run_tool
from update_support import ACCESSIBLE_ENV, _atspi_python  # noqa: F401  (ACCESSIBLE_ENV: for the tests)

# Every shown node of the app's windows as (role, name), pages' documents left out.
_READ_NODES = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

PAGE_ROLES = {"document web", "document frame"}

def walk(node, out, depth):
    role = node.get_role_name()
    if role in PAGE_ROLES:
        return
    states = node.get_state_set()
    if states.contains(Atspi.StateType.SHOWING):
        out.append({"role": role, "name": node.get_name() or ""})
    if depth < 30:
        for i in range(min(node.get_child_count(), 200)):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, out, depth + 1)

found = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is None or app.get_process_id() != int(sys.argv[1]):
        continue
    walk(app, found, 0)
print(json.dumps(found))
"""


def shown_nodes(session, app):
    """The app's shown accessible nodes as [{"role": ..., "name": ...}], pages left out."""
    env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=app.bus_address())
    return json.loads(run_tool([_atspi_python(), "-c", _READ_NODES, str(app.pid)], env, timeout=30))


def shown_names(session, app, role):
    return [node["name"] for node in shown_nodes(session, app) if node["role"] == role]
