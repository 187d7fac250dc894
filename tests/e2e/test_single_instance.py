"""One instance at a time: launching the app again while it runs (its window minimised) hands
over to the running instance, which shows the same window with the same page."""

from harness import Session, check, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        wait_record(s, page="index", event="load", top=True)
        wait_for(lambda: window.title() == "퀼베이 — 오늘의 이야기", 15, "the page title")

        window.key("ctrl+m")
        wait_for(lambda: not app.windows(), 15, "Ctrl+M to minimise the main window")
        check(app.alive(), "minimising the window ended the app")
        loads = len(s.server.records("load"))

        second = s.start_app(bus_address=app.bus_address(), log_name="second")
        code = second.wait_exit(20)
        check(code == 0, f"the second launch exited with {code}: {second.stderr()[-1500:]}")

        shown = wait_for(lambda: app.windows(), 15, "the main window to come back")
        check(shown == [window], f"expected the same main window back, found {shown} (was {window})")
        check(window.title() == "퀼베이 — 오늘의 이야기", f"title after reopening: {window.title()!r}")
        check(app.alive(), "the first instance ended")
        # Same page, not reloaded.
        window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == s.start_url, 15, "the same page's address")
        check(len(s.server.records("load")) == loads, "reopening reloaded the page")


if __name__ == "__main__":
    main(test)
