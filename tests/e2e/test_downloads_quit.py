"""Quitting while downloads run, and what earlier runs left. At start the app removes its own
temporary files of a run that was killed (".NAME.TOKEN.part" and the engine's ".wkdownload"
beside it) and nothing else: not a temporary file another process holds, not a name that only
looks alike. With a download running, Ctrl+Q asks on the main window ("내려받는 중인 파일이 1개
있습니다. 종료하면 내려받기가 취소됩니다.", 취소 on the left and on Escape | 종료): 취소 keeps the app
and the download, 종료 quits and leaves no temporary file. The system's quit signal does not ask."""

import fcntl
import os
import signal

from accessibility import app_dialogs
from download_support import start_on_page, expect_alive, folder_of, listing, press, temporaries, wait_label
from harness import Session, check, main, wait_for
from test_permissions import click_button
from update_support import start_session_bus

LEFT_BY_A_KILLED_RUN = [".보고서.pdf.Ab12cd.part", ".보고서.pdf.Ab12cd.part.wkdownload", ".x.y.ZZ99zz.part.wkdownload"]
NOT_OURS = ["notes.txt", ".x.part", "a.Ab12cd.part", ".a.Ab12cde.part", ".a.Ab12cd.part.bak", ". a.Ab12cd.part"]
HELD = [".running.bin.Q1w2e3.part", ".running.bin.Q1w2e3.part.wkdownload"]


def start(s, bus):
    return start_on_page(s, bus, "slow")


def start_slow_download(s, app, window):
    press(s, window, "Return")
    wait_label(s, app, "slow.bin 내려받는 중…", what="the slow download's row")
    wait_for(lambda: temporaries(s), 30, "the download's temporary file")


def test(args):
    with Session(args) as s:
        folder = folder_of(s)
        os.makedirs(folder)
        for name in LEFT_BY_A_KILLED_RUN + NOT_OURS + HELD:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        # Another instance's running download: it holds its temporary file.
        held = os.open(os.path.join(folder, HELD[0]), os.O_RDONLY)
        fcntl.flock(held, fcntl.LOCK_SH)

        bus = start_session_bus(s)
        app, window = start(s, bus)
        wait_for(lambda: sorted(NOT_OURS + HELD) == listing(s), 20,
                 f"only the killed run's files to go (have {listing(s)})")
        os.close(held)

        # Ctrl+Q while a download runs: the question, on the main window.
        start_slow_download(s, app, window)
        window.key("ctrl+q")
        dialogs = wait_for(lambda: app_dialogs(s, app) or None, 20, "the quit question")
        check(len(dialogs) == 1 and "내려받는 중인 파일이 1개 있습니다. 종료하면 내려받기가 취소됩니다." in dialogs[0]["labels"],
              f"the quit question: {dialogs}")
        check(sorted(dialogs[0]["buttons"]) == ["종료", "취소"], f"its buttons: {dialogs}")
        dialog = [w for w in app.windows() if w != window][0]
        dialog.key("Escape")
        wait_for(lambda: not app_dialogs(s, app), 20, "the question to close")
        expect_alive(app, "after 취소")
        wait_label(s, app, "slow.bin 내려받는 중…", what="the download still running")

        window.key("ctrl+q")
        wait_for(lambda: app_dialogs(s, app) or None, 20, "the quit question again")
        click_button(s, app, "종료")
        code = app.wait_exit(30)
        check(code == 0, f"the app ended with {code}")
        check(not [n for n in temporaries(s) if n.startswith(".slow.bin.")], f"files left: {listing(s)}")

        # The system's quit signal: no question, and no file left either.
        app, window = start(s, bus)
        start_slow_download(s, app, window)
        os.kill(app.pid, signal.SIGTERM)
        app.wait_exit(30)
        check(not [n for n in temporaries(s) if n.startswith(".slow.bin.")], f"files left: {listing(s)}")


if __name__ == "__main__":
    main(test)
