"""Downloads: an attachment, a file of a type the view cannot show and a link with a download
attribute are saved in the private home's download folder (~/Downloads, XDG unset) under the
server's name, made unique ("보고서 (1).pdf"), with the server's bytes and no temporary file
left; a body cut off half-way leaves nothing under the final name and the window says it failed;
the message's 열기 and 폴더 열기 hand the file and its folder to their default programs; a
foreign download from the main window, by link or by script, goes to the default browser and
not to disk. The window is in front: the desktop hears of none of it. The page's links are reached with real keys (Tab, Return); each key is recorded
by the page, so a window bar that moves the page cannot misplace one."""

import os
import re
import urllib.parse

from accessibility import ACCESSIBLE_ENV, window_texts
from fixture_server import REPORT_BYTES
from harness import Session, check, main, run_tool, wait_for, wait_record
from test_permissions import NotificationServer
from update_support import start_session_bus


def open_files_with_fake_handler(s):
    """The session's fake browser also stands in for the PDF reader and the file manager."""
    desktop = os.path.join(s.dirs["data"], "applications", "qb-fake-browser.desktop")
    with open(desktop) as f:
        text = f.read()
    with open(desktop, "w") as f:
        f.write(re.sub(r"^MimeType=", "MimeType=application/pdf;inode/directory;", text, flags=re.M))
    with open(os.path.join(s.dirs["config"], "mimeapps.list"), "a") as f:
        f.write("application/pdf=qb-fake-browser.desktop\ninode/directory=qb-fake-browser.desktop\n")


def test(args):
    with Session(args) as s:
        open_files_with_fake_handler(s)
        folder = os.path.join(s.dirs["home"], "Downloads")
        page_url = s.server.base + "/downloads.html"
        bus = start_session_bus(s)
        notifications = NotificationServer(s, bus)
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=page_url), bus_address=bus)
        window = app.wait_main_window()
        wait_record(s, page="downloads", event="load", top=True)

        def listing():
            return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

        def press(key):
            """A real key on the page, proven by the page's own record of it."""
            after = s.server.records()[-1]["_time"]
            window.key(key)
            seen = {"Return": "Enter"}.get(key, key)
            wait_record(s, after=after, page="downloads", event="key", key=seen, what=f"{key} on the page")
            return after

        def activate(name):
            after = press("Return")
            pressed = [r for r in s.server.records("key") if r["_time"] > after]
            check(pressed and pressed[0]["focused"] == name, f"Return went to {pressed[:1]}, not {name}")

        def saved(names, what):
            return wait_for(lambda: listing() == sorted(names) and listing(), 30, what)

        # The same attachment three times: three files, none replaced, each with the server's bytes.
        report_names = ["보고서.pdf", "보고서 (1).pdf", "보고서 (2).pdf"]
        for count in range(1, 4):
            activate("report")
            saved(report_names[:count], f"{report_names[count - 1]} in {folder}")
        for name in report_names:
            with open(os.path.join(folder, name), "rb") as f:
                check(f.read() == REPORT_BYTES, f"{name} does not hold the server's bytes")
        check(len(s.server.requests("/download/report")) == 3, "the attachment was not fetched three times")
        texts = wait_for(lambda: (t := window_texts(s, app)) and
                         any("보고서 (2).pdf 파일을 Downloads 폴더에 내려받았습니다." in x for x in t["labels"]) and t,
                         20, "the window's message on the last download")
        # 열기 and 폴더 열기, real clicks: the file, then its folder, reach their default programs. Both
        # are found at once: the message goes by itself after a while.
        buttons = texts["buttons"]

        def click_button(name):
            found = [b for b in buttons if b[0] == name and b[3] > 0]
            check(len(found) == 1, f"no single {name} button: {found}")
            _, x, y, w, h = found[0]
            run_tool(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "sleep", "0.2", "click", "1"], s.env)

        def handed_paths():
            return [urllib.parse.unquote(u[len("file://"):]) if u.startswith("file://") else u
                    for u in s.handled_urls()]

        click_button("열기")
        wait_for(lambda: handed_paths() == [os.path.join(folder, "보고서 (2).pdf")], 15, "the file at its program")
        click_button("폴더 열기")
        wait_for(lambda: handed_paths()[1:] == [folder], 15, "the folder at the file manager")
        opened = len(s.handled_urls())

        # A type the view cannot show, then a link with a download attribute.
        press("Tab")
        activate("binary")
        saved(report_names + ["binary"], "the unknown type saved under its address's name")
        press("Tab")
        activate("download")
        saved(report_names + ["binary", "qb-saved-page.html"], "the download attribute's name")
        with open(os.path.join(folder, "qb-saved-page.html"), "rb") as f, \
                open(os.path.join(s.source, "tests", "fixtures", "site", "page2.html"), "rb") as page:
            check(f.read() == page.read(), "the saved page does not hold the page's bytes")

        # Cut off half-way: a hidden temporary file while it runs, nothing afterwards.
        press("Tab")
        activate("abort")
        partial = wait_for(lambda: [n for n in listing() if n.startswith(".broken.bin.") and n.endswith(".part")],
                           30, "the temporary file of the download that will break")
        check("broken.bin" not in listing(), "the final name exists before the download completed")
        texts = window_texts(s, app)
        check(any("broken.bin 내려받는 중…" in x for x in texts["labels"]), f"no progress shown: {texts}")
        if os.environ.get("QB_DOWNLOAD_SCREENSHOT"):
            s.screenshot(os.environ["QB_DOWNLOAD_SCREENSHOT"], window)
        s.server.release_abort()
        wait_for(lambda: any("broken.bin 파일을 내려받지 못했습니다." in x for x in window_texts(s, app)["labels"]),
                 30, "the window saying the download failed")
        wait_for(lambda: listing() == sorted(report_names + ["binary", "qb-saved-page.html"]), 10,
                 f"no trace of the broken download (had {partial})")

        # Foreign downloads from the main window go to the browser: a download link, then a script.
        foreign = s.server.foreign_base + "/attachment"
        press("Tab")
        activate("foreign")
        wait_for(lambda: s.handled_urls()[opened:] == [foreign], 15, "the foreign download link at the browser")
        press("Tab")
        activate("foreign-script")
        wait_for(lambda: s.handled_urls()[opened:] == [foreign, foreign], 15,
                 "the script's foreign download at the browser")
        wait_record(s, page="downloads", event="after-click", clicked=foreign)
        check(listing() == sorted(report_names + ["binary", "qb-saved-page.html"]),
              f"a foreign download reached the disk: {listing()}")
        leftovers = [os.path.join(d, n) for key in ("home", "tmp", "data", "cache")
                     for d, _, names in os.walk(s.dirs[key]) for n in names
                     if n.endswith((".part", ".wkdownload")) or n.startswith(("qb-attachment", "attachment"))]
        check(not leftovers, f"files left behind: {leftovers}")

        # The window is in front: the desktop hears of none of these ends (test_downloads_quiet.py covers
        # a window that is not).
        check(not notifications.calls("Notify"), f"notifications while the window is in front: "
                                                  f"{notifications.calls('Notify')}")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
