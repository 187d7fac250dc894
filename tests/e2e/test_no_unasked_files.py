"""A link to something the view cannot show (an attachment, a file of an unshowable type, a link
with a download attribute) writes nothing anywhere: the page stays, and no file appears in the
home folder, the XDG folders or the temporary folder."""

import os

from harness import Session, check, click_element, main, wait_record

NAMES = ("qb-attachment.txt", "attachment", "binary", "qb-saved-page.html")


def written_files(root):
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.join(folder, name) for name in files if name.startswith(NAMES)]
    return found


def test(args):
    with Session(args) as s:
        page_url = s.server.base + "/files.html"
        app = s.start_app(env={"QB_START": page_url})
        window = app.wait_main_window()
        files = wait_record(s, page="files", event="load", top=True)
        for name, path in (("attachment", "/attachment"), ("binary", "/binary"),
                           ("download", "/page2.html")):
            click_element(window, files, name)
            # The page saw the click; a moment later it reports where it is: still here.
            stayed = wait_record(s, page="files", event="after-click", clicked=s.server.base + path)
            check(stayed["href"] == page_url, f"the page moved after the {name} link: {stayed}")
            if path != "/page2.html":
                check(s.server.requests(path), f"the {name} link was never followed")
        for folder in ("home", "data", "config", "state", "cache", "tmp"):
            written = written_files(s.dirs[folder])
            check(not written, f"files written unasked: {written}")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
