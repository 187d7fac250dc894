"""The app as a screen reader sees it: its accessible tree read over the accessibility bus
(AT-SPI), which is independent of the display (X11 or Wayland). The bindings (python3-gi,
gir1.2-atspi-2.0) are loaded in a child process; the app must run with ACCESSIBLE_ENV.

A node is a dict: role, name, description, states (AT-SPI state nicks), keys (the key
binding of its first action, as the toolkit spells it), text (of a label or a text field),
extents (the screen box [x, y, width, height] of a showing push button, menu, menu item or
check box outside pages, else None), children. Web documents are read only a few levels deep.

Every other reader here (dialogs, window texts, where a control is) is a view of that tree.
"""

import functools
import json
import subprocess
import sys

from harness import run_tool, wait_for

# Apps to be read need the accessibility bridge (the session turns it off).
ACCESSIBLE_ENV = {"NO_AT_BRIDGE": "0"}

_READER = r"""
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
DOCUMENTS = ("document web", "document frame")
# Only what a test may click gets a box: one more call per showing control, none for the rest.
BOXED = ("push button", "menu", "menu item", "check box")
OPTIONS = json.loads(sys.argv[2]) if len(sys.argv) > 2 else {}
PRESS = OPTIONS.get("press") or ""
WINDOW_ROLES = OPTIONS.get("window_roles")
WEB_PROCESSES = OPTIONS.get("web_processes", True)
PAGES = OPTIONS.get("pages", True)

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

def extents(node, role, states, below_document):
    # Not inside pages: the web process would have to ask the app where its window is.
    if role not in BOXED or "showing" not in states or below_document is not None:
        return None
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
    except GLib.Error:
        return None
    return [box.x, box.y, box.width, box.height]

def wanted(child, depth):
    # Below the app, only the windows asked for: the others are not read at all.
    return depth > 0 or WINDOW_ROLES is None or child.get_role_name() in WINDOW_ROLES

def dump(node, depth, below_document):
    try:
        role = node.get_role_name()
        states = sorted(s.value_nick for s in node.get_state_set().get_states())
    except GLib.Error as error:
        return {"role": "unreachable", "name": "", "description": "", "states": [], "keys": "", "text": "",
                "extents": None, "children": [], "error": str(error)}
    out = {"role": role, "name": node.get_name() or "", "description": node.get_description() or "",
           "states": states, "keys": keys(node), "text": text(node),
           "extents": extents(node, role, states, below_document), "children": []}
    if role in DOCUMENTS and not PAGES:
        return out
    if role == "document web":
        below_document = 0
    if below_document is not None:
        below_document += 1
    if depth >= MAX_DEPTH or (below_document is not None and below_document > DOCUMENT_DEPTH):
        return out
    try:
        for i in range(min(node.get_child_count(), MAX_CHILDREN)):
            child = node.get_child_at_index(i)
            if child is not None and wanted(child, depth):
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
    elif WEB_PROCESSES and not PRESS and "WebProcess" in (app.get_name() or ""):
        apps.append(dump(app, 0, None))
# Pressing in an app that is not on the bus presses nothing.
print(json.dumps(False if PRESS else apps))
"""


@functools.lru_cache(maxsize=None)
def atspi_python():
    """A Python with the AT-SPI and GObject bindings (the test's own may lack them): it reads the
    tree here, and it runs the tests' small D-Bus services."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        try:
            if subprocess.run([candidate, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                              capture_output=True, timeout=20).returncode == 0:
                return candidate
        except (OSError, subprocess.TimeoutExpired):
            continue
    raise RuntimeError("no Python with the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0)")


def _read(session, app, options, timeout):
    env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=app.bus_address())
    return json.loads(run_tool([atspi_python(), "-c", _READER, str(app.pid), json.dumps(options)], env,
                               timeout=timeout))


def tree(session, app, window_roles=None, web_processes=True, pages=True):
    """The accessible trees the bus holds for the app: its own, and (web_processes) any a web
    process of the app registered as an application of its own. window_roles keeps only the app's
    windows of those roles; without pages no web document is read below its own node."""
    return _read(session, app, {"window_roles": list(window_roles) if window_roles else None,
                                "web_processes": web_processes, "pages": pages}, timeout=60)


def press_button(session, app, name):
    """Presses the app's showing button of that name through its accessible action."""
    return _read(session, app, {"press": name}, timeout=30)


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


def names(node, role):
    """The names of the nodes of that role in node's tree, in the tree's order."""
    return [n["name"] for n, _ in walk(node) if n["role"] == role]


def _read_in_full(nodes, what):
    """A part of the tree that could not be read is no answer: the caller asks again."""
    broken = [n.get("error") for node in nodes for n, _ in walk(node) if "error" in n]
    if broken:
        raise RuntimeError(f"{what}: not read in full ({broken[0]})")


DIALOG_ROLES = ("alert", "dialog")


def app_dialogs(session, app):
    """The app's open dialogs as {"labels": [...], "buttons": [...], "checks": [...]} (the names of its
    labels, push buttons and check boxes), in the order the accessibility tree lists them. Only the
    dialog windows are read, not the main window, whose page may be waiting on one of them."""
    roots = tree(session, app, window_roles=DIALOG_ROLES, web_processes=False)
    _read_in_full(roots, "the app's dialogs")
    return [{"labels": names(d, "label"), "buttons": names(d, "push button"), "checks": names(d, "check box")}
            for d in windows(roots, DIALOG_ROLES)]


def window_texts(session, app):
    """What the app's own windows say, pages left out: {"labels": [names], "buttons": [[name, x, y,
    width, height]]} with every push button's screen box, (0, 0, 0, 0) when it is not showing."""
    roots = tree(session, app, web_processes=False, pages=False)
    _read_in_full(roots, "the app's windows")
    return {"labels": [label for root in roots for label in labels(root)],
            "buttons": [[b["name"], *(b["extents"] or (0, 0, 0, 0))] for root in roots for b in buttons(root)]}


def box(roots, name, role="push button"):
    """The screen box [x, y, width, height] of the first showing node of that role and name that
    has a size, or None."""
    for node in find_all(roots, lambda n: n["role"] == role and n["name"] == name):
        if node["extents"] and node["extents"][2] > 0 and node["extents"][3] > 0:
            return node["extents"]
    return None


def control_box(session, app, name, role="push button"):
    """Where the app's showing control of that role and name is on the screen (a button of a
    dialog, a menu or its item), pages left out; None while there is none."""
    roots = tree(session, app, web_processes=False, pages=False)
    found = box(roots, name, role)
    if found is None:
        _read_in_full(roots, f"the app's windows, looking for {name}")
    return found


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
