"""A download folder that is a file: the download fails under the file's real name ("보고서.pdf
파일을 내려받지 못했습니다.", not the name kept for files without one), and the file in the
folder's place is left as it was."""

from download_support import start_on_page, expect_alive, folder_of, press, wait_label
from harness import Session, check, main
from update_support import start_session_bus


def test(args):
    with Session(args) as s:
        folder = folder_of(s)
        with open(folder, "w") as f:
            f.write("not a folder")
        bus = start_session_bus(s)
        app, window = start_on_page(s, bus, "report")
        press(s, window, "Return")
        wait_label(s, app, "보고서.pdf 파일을 내려받지 못했습니다.", what="the failure under the file's name")
        with open(folder) as f:
            check(f.read() == "not a folder", "the file in the folder's place changed")
        expect_alive(app, "after the failure")


if __name__ == "__main__":
    main(test)
