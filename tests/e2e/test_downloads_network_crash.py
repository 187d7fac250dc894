"""A download whose network process dies ends as failed and nothing calls into it afterwards:
with a slow download running, WebKit's network process (a child of the app) is killed; the row
gives way to "slow.bin 파일을 내려받지 못했습니다.", the temporary files go, the page loads again,
a click where 취소 was and then Ctrl+Q end nothing but the app itself, which quits normally."""

import os
import signal

from download_support import (start_on_page, button_box, click_at, expect_alive, labels, listing, press,
                              temporaries, wait_label)
from harness import Session, check, main, wait_for, wait_record
from update_support import start_session_bus


def test(args):
    with Session(args) as s:
        bus = start_session_bus(s)
        app, window = start_on_page(s, bus, "slow")

        press(s, window, "Return")
        wait_label(s, app, "slow.bin 내려받는 중…", what="the slow download's row")
        wait_for(lambda: any(n.endswith(".part.wkdownload") for n in temporaries(s)), 30, "the engine's stream")
        cancel = wait_for(lambda: button_box(s, app, "취소"), 20, "the row's 취소")
        processes = wait_for(lambda: app.network_processes(), 20, "the engine's network process")

        # A key just before: the page is in use, so it is loaded again rather than replaced by the crash page.
        loaded = press(s, window, "Escape")["_time"]
        for pid in processes:
            os.kill(pid, signal.SIGKILL)
        wait_label(s, app, "slow.bin 파일을 내려받지 못했습니다.", what="the failed download's message")
        check(not any("내려받는 중" in x for x in labels(s, app)), f"the row is still there: {labels(s, app)}")
        wait_for(lambda: not temporaries(s), 20, f"the temporary files to go (have {listing(s)})")
        check(listing(s) == [], f"files left: {listing(s)}")
        # The page is loaded again, as after its own process ended.
        wait_record(s, after=loaded, page="downloads-more", event="view", top=True, what="the page loaded again")

        # Where 취소 was, a real click; then the quit key.
        click_at(s, cancel)
        expect_alive(app, "after the click where 취소 was")
        window.key("ctrl+q")
        code = app.wait_exit(30)
        check(code == 0, f"the app ended with {code}: {app.stderr()[-3000:]}")


if __name__ == "__main__":
    main(test)
