"""Spell checking in text fields with the system's hunspell dictionaries: a misspelt Korean
word is underlined on screen, its right-click menu starts with the spell checker's guesses (then
the editing entries in the menu bar's words), and choosing the first guess replaces the word in
the page. (English words pass: the Korean dictionary takes every word of Latin letters as
correct, and the engine marks only what every dictionary rejects.)

The Korean dictionary (most of a second to read, some 50 MB) is not read while the page's own
script has put the caret in the field, only once the user types there."""

import ctypes
import ctypes.util
import os
import struct
import time

from accessibility import ACCESSIBLE_ENV, shown_names
from harness import Skip, Session, check, content_offset, main, png_pixels, run_tool, wait_for, wait_record

EDITING = ["실행 취소", "오려두기", "복사하기", "붙여넣기", "전체 선택"]


class FileOpens:
    """Opens of one file by any process, seen through inotify."""
    IN_OPEN = 0x20

    def __init__(self, path):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(os.path.realpath(path)), self.IN_OPEN) < 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {path}")
        self.seen = 0

    def count(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.seen
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                offset += 16 + length
                self.seen += bool(mask & self.IN_OPEN)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        os.close(self.fd)


def underlined(s, window, view, what):
    """Whether the editor's first line shows the spelling marks: strongly red pixels, which
    nothing else on the page has."""
    left, top, width, height = view["rects"]["editor"]
    dx, dy = content_offset(window, view)
    shot = s.screenshot(os.path.join(s.dirs["out"], f"spelling-{what}.png"), window)
    _, _, rows = png_pixels(shot)
    for y in range(dy + top, dy + top + height // 2):
        for x in range(dx + left, dx + left + width):
            r, g, b = rows[y][x]
            if r > 180 and g < 100 and b < 100:
                return True
    return False


def menu_on_first_word(s, app, window, view):
    left, top, _, _ = view["rects"]["editor"]
    dx, dy = content_offset(window, view)
    window.activate()
    window.click(dx + left + 40, dy + top + 28, button=3)
    return wait_for(lambda: shown_names(s, app, "menu item"), 20, "the context menu on the word")


def test(args):
    if not os.path.exists("/usr/share/hunspell/ko_KR.dic"):
        raise Skip("no Korean dictionary (scripts/setup installs hunspell-ko)")
    with Session(args) as s, FileOpens("/usr/share/hunspell/ko_KR.aff") as dictionary:
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=s.server.base + "/spelling.html"))
        window = app.wait_main_window()
        view = wait_record(s, page="spelling", event="load", top=True)
        # The page focuses its field at its load; the app used to read the dictionary right then.
        time.sleep(3)
        check(dictionary.count() == 0, "the dictionary was read before anyone typed")

        # Pasted with real keys (xdotool types Hangul by remapping a spare key, which may be
        # missed), then the space typed: the word is checked when it ends.
        word, guess = "안녕하새요", "안녕하세요"
        typed = word + " "
        s.set_clipboard(word)

        def pasted_and_underlined():
            # The dictionaries are read at the first pause after the user's first keys: text
            # pasted before they are in is not checked, so it is pasted again until it is.
            t = time.monotonic()
            window.key("ctrl+a", "BackSpace", "ctrl+v", "space")
            wait_record(s, page="spelling", event="editor", value=typed, after=t, what="the pasted text")
            try:
                return wait_for(lambda: underlined(s, window, view, "misspelt"), 5, "the underline")
            except TimeoutError:
                return False

        wait_for(pasted_and_underlined, 90, "the misspelling underlined", interval=0.5)
        check(dictionary.count() > 0, "the underline came without the dictionary being read")

        items = menu_on_first_word(s, app, window, view)
        check(items[0] == guess, f"the menu starts {items}, expected the guess {guess!r}")
        check(items[-len(EDITING):] == EDITING, f"the editing entries {items}")
        t = time.monotonic()
        run_tool(["xdotool", "key", "--delay", "100", "Down", "Return"], s.env)
        wait_record(s, page="spelling", event="editor", value=guess + " ", after=t,
                    what="the word replaced by the guess")
        wait_for(lambda: not shown_names(s, app, "menu item"), 20, "the menu to close")
        wait_for(lambda: not underlined(s, window, view, "corrected"), 30, "the underline gone")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
