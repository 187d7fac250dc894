"""With the web process in its sandbox, a file of the user's home folder can still be uploaded
when the user picks it: a click on the page's file field opens the file chooser, the path typed
there (Ctrl+L) is chosen, and the page reads the file's content with a FileReader."""

import os

from harness import Session, Skip, check, click_element, main, wait_for, wait_record
from test_web_process_sandbox import bubblewrap_runs, comm, ancestors

CONTENT = "올릴 내용 — uploaded by the user"


def test(args):
    with Session(args) as s:
        if not bubblewrap_runs(s.env):
            raise Skip("bubblewrap is missing or cannot start a sandbox here")
        chosen = os.path.join(s.dirs["home"], "Documents", "note.txt")
        os.makedirs(os.path.dirname(chosen))
        with open(chosen, "w", encoding="utf-8") as f:
            f.write(CONTENT)

        app = s.start_app(env={"QB_START": s.server.base + "/upload.html"})
        window = app.wait_main_window()
        page = wait_record(s, page="upload", event="load", top=True)
        web = wait_for(app.web_processes, 20, "the app's web process")
        check(all("bwrap" in [comm(p) for p in ancestors(pid, app.pid)] for pid in web),
              "the web process is not in the sandbox")

        click_element(window, page, "file")
        chooser = app.wait_new_window([window], what="the file chooser")
        chooser.key("ctrl+l")
        chooser.type(chosen)

        def chosen_by_return():
            # Return may first only complete the typed path; it is pressed again while the chooser stays.
            records = s.server.records("file-chosen")
            if records:
                return records[-1]
            if chooser in app.windows():
                chooser.key("Return")
            return None
        record = wait_for(chosen_by_return, 30, "the page to read the chosen file", interval=2)
        check(record.get("content") == CONTENT and record["name"] == "note.txt",
              f"the page read {record}")
        wait_for(lambda: chooser not in app.windows(), 15, "the file chooser to close")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
