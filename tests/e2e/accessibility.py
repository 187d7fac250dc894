"""The app as a screen reader sees it: its accessible tree read over the accessibility bus
(AT-SPI), which is independent of the display (X11 or Wayland). The bindings (python3-gi,
gir1.2-atspi-2.0) are loaded in a child process; the app must run with ACCESSIBLE_ENV.

A node is a dict: role, name, description, states (AT-SPI state nicks), keys (the key
binding of its first action, as the toolkit spells it), text (of a label or a text field),
children. Web documents are read only a few levels deep.
"""

import json

from harness import run_tool, wait_for
from update_support import ACCESSIBLE_ENV, _atspi_python  # noqa: F401 (re-exported)

_DUMP = r"""
import json, sys, warnings
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

warnings.simplefilter("ignore")
# A web process that waits on a page's dialog answers nothing until the dialog is gone.
Atspi.set_timeout(3000, 10000)

MAX_DEPTH = 40
DOCUMENT_DEPTH = 4
MAX_CHILDREN = 300
PRESS = sys.argv[2] if len(sys.argv) > 2 else ""

def keys(node):
    try:
        action = node.get_action_iface()
        if action is not None and action.get_n_actions() > 0:
            return action.get_key_binding(0) or ""
    except Exception:
        pass
    return ""

def text(node):
    try:
        t = node.get_text_iface()
        if t is not None:
            return t.get_text(0, -1) or ""
    except Exception:
        pass
    return ""

def dump(node, depth, below_document):
    try:
        role = node.get_role_name()
        states = sorted(s.value_nick for s in node.get_state_set().get_states())
    except GLib.Error as error:
        return {"role": "unreachable", "name": "", "description": "", "states": [], "keys": "", "text": "",
                "children": [], "error": str(error)}
    out = {"role": role, "name": node.get_name() or "", "description": node.get_description() or "",
           "states": states, "keys": keys(node), "text": text(node), "children": []}
    if role == "document web":
        below_document = 0
    if below_document is not None:
        below_document += 1
    if depth >= MAX_DEPTH or (below_document is not None and below_document > DOCUMENT_DEPTH):
        return out
    try:
        for i in range(min(node.get_child_count(), MAX_CHILDREN)):
            child = node.get_child_at_index(i)
            if child is not None:
                out["children"].append(dump(child, depth + 1, below_document))
    except GLib.Error as error:
        out["error"] = str(error)
    return out

def press(node, name):
    # A button pressed through its accessible action, as assistive technology does. A page's
    # button that opens a dialog answers only when the dialog is gone.
    try:
        if node.get_role_name() == "push button" and node.get_name() == name and \
                "showing" in [s.value_nick for s in node.get_state_set().get_states()]:
            try:
                node.get_action_iface().do_action(0)
            except GLib.Error:
                pass
            return True
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return False
    return any(press(child, name) for child in children if child is not None)

desktop = Atspi.get_desktop(0)
apps = []
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is None:
        continue
    try:
        pid = app.get_process_id()
    except Exception:
        continue
    if pid == int(sys.argv[1]):
        if PRESS:
            print(json.dumps(press(app, PRESS)))
            sys.exit(0)
        apps.append(dump(app, 0, None))
    elif app.get_name() == "WebKitWebProcess" or "WebProcess" in (app.get_name() or ""):
        apps.append(dump(app, 0, None))
print(json.dumps(apps))
"""


def tree(session, app):
    """The accessible trees the bus holds for the app: its own, and any a web process
    of the app registered as an application of its own."""
    env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=app.bus_address())
    return json.loads(run_tool([_atspi_python(), "-c", _DUMP, str(app.pid)], env, timeout=60))


def press_button(session, app, name):
    """Presses the app's showing button of that name through its accessible action."""
    env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=app.bus_address())
    return json.loads(run_tool([_atspi_python(), "-c", _DUMP, str(app.pid), name], env, timeout=30))


def walk(node, path=()):
    """Every node with the path of nodes above it."""
    yield node, path
    for child in node["children"]:
        yield from walk(child, path + (node,))


def find_all(roots, predicate):
    return [node for root in roots for node, _ in walk(root) if predicate(node)]


def windows(roots, roles=("frame", "dialog", "alert", "window")):
    """The top-level windows of the app's tree, whichever role they have."""
    return [child for root in roots for child in root["children"] if child["role"] in roles]


def showing(node):
    return "showing" in node["states"]


def labels(node):
    return [n["name"] for n, _ in walk(node) if n["role"] == "label"]


def buttons(node):
    return [n for n, _ in walk(node) if n["role"] == "push button"]


def wait_tree(session, app, predicate, timeout, what):
    """The first tree in which predicate(roots) holds."""
    return wait_for(lambda: (lambda roots: roots if predicate(roots) else None)(tree(session, app)), timeout, what,
                    interval=0.5)


# Roles a user acts on or reads: each needs a name a screen reader can say.
NAMED_ROLES = {"push button", "toggle button", "check box", "radio button", "menu", "menu item",
               "check menu item", "radio menu item", "combo box", "progress bar", "alert", "dialog", "frame",
               "page tab", "slider", "spin button", "link", "icon", "image", "text", "entry"}


def unnamed_controls(roots):
    """Controls no screen reader could name, with where they are; web documents not included."""
    found = []
    for root in roots:
        for node, path in walk(root):
            if any(p["role"] == "document web" for p in path):
                continue
            if node["role"] in NAMED_ROLES and not node["name"].strip() and showing_or_in_menu(node, path):
                found.append(" > ".join(f"{p['role']}:{p['name']}" for p in path[1:] + (node,)))
    return found


def showing_or_in_menu(node, path):
    # A menu's items are in the tree before the menu is opened.
    return showing(node) or any(p["role"] == "menu bar" for p in path)


def has_hangul(text):
    return any("\uac00" <= c <= "\ud7a3" for c in text)


def menu_bar(roots, title):
    """The menu bar of the showing frame named title."""
    for window in windows(roots, ("frame",)):
        if window["name"] == title and showing(window):
            bars = [n for n, _ in walk(window) if n["role"] == "menu bar"]
            if bars:
                return bars[0]
    raise AssertionError(f"no showing window {title!r} with a menu bar: {[w['name'] for w in windows(roots)]}")


def menu_items(bar):
    """{menu title: [(item name, key binding)]} of a menu bar, separators left out."""
    return {menu["name"]: [(item["name"], item["keys"]) for item in menu["children"]
                           if item["role"] in ("menu item", "check menu item", "radio menu item")]
            for menu in bar["children"] if menu["role"] == "menu"}


# Shortcuts as the toolkit's accessible key binding spells them (after the last ";", where it
# gives "mnemonic;path;accelerator"); <Primary> is Ctrl.
EXPECTED_KEYS = {
    "퀼베이 종료": "<Primary>q",
    "실행 취소": "<Primary>z",
    "실행 복귀": "<Primary><Shift>z",
    "복사하기": "<Primary>c",
    "붙여넣기": "<Primary>v",
    "현재 페이지 주소 복사": "<Primary><Shift>l",
    "찾기\u2026": "<Primary>f",
    "인쇄\u2026": "<Primary>p",
    "새로고침": "<Primary>r",
    "크게": "<Primary>equal",
    "전체 화면": "F11",
    "처음 화면": "<Primary><Shift>h",
    "뒤로": "<Alt>Left",
    "앞으로": "<Alt>Right",
    "닫기": "<Primary>w",
}
MENUS = ["퀼베이", "파일", "편집", "보기", "이동", "윈도우"]


def check_menu_bar(roots, title):
    """The menu bar of the window named title: its menus in order, every menu and item with a
    Korean name, and the shortcuts of EXPECTED_KEYS on their items."""
    items = menu_items(menu_bar(roots, title))
    if list(items)[:len(MENUS)] != MENUS:
        raise AssertionError(f"menus {list(items)}")
    for menu, entries in items.items():
        if not has_hangul(menu) or not entries:
            raise AssertionError(f"menu {menu!r} without a Korean name or items: {entries}")
        for name, _ in entries:
            if not has_hangul(name):
                raise AssertionError(f"item {name!r} of {menu} has no Korean name")
    keys = {name: k.split(";")[-1] for entries in items.values() for name, k in entries}
    for name, expected in EXPECTED_KEYS.items():
        if keys.get(name) != expected:
            raise AssertionError(f"{name}: key binding {keys.get(name)!r}, expected {expected!r} (all: {keys})")


def shown_nodes(session, app):
    """The app's own shown accessible nodes as [{"role": ..., "name": ...}], pages left out."""
    found = []
    for root in tree(session, app):
        if "WebProcess" in root["name"]:
            continue
        for node, path in walk(root):
            if node["role"] in ("document web", "document frame") or any(
                    p["role"] in ("document web", "document frame") for p in path):
                continue
            if showing(node):
                found.append({"role": node["role"], "name": node["name"]})
    return found


def shown_names(session, app, role):
    return [node["name"] for node in shown_nodes(session, app) if node["role"] == role]
