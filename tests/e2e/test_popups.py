"""Script-opened windows become popup windows of the computed size, centred; a popup that
signs in and calls window.close() goes away and the main page sees the sign-in; a new-window
link to an in-app page loads in the same window."""

from harness import Session, check, click_element, main, wait_for, wait_record


def gone(app, w):
    return w not in app.windows()


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        menu_height = window.geometry()["height"] - index["innerHeight"]
        screen_w, screen_h = (int(n) for n in s.screen.split("x")[:2])

        # window.open(..., 'width=300,height=200'): raised to the 420 x 400 floor.
        click_element(window, index, "popup")
        small = app.wait_new_window([window], what="the sign-in popup")
        popup = wait_record(s, page="popup", event="load")
        check(popup["opener"] and popup["top"], f"popup report: {popup}")
        check((popup["innerWidth"], popup["innerHeight"]) == (420, 400),
              f"popup content is {popup['innerWidth']} x {popup['innerHeight']}, expected 420 x 400")
        g = small.geometry()
        check((g["width"], g["height"]) == (420, 400 + menu_height),
              f"popup client window is {g['width']} x {g['height']}, expected 420 x {400 + menu_height}")
        wait_for(lambda: small.title() == "퀼베이 로그인", 15, "the popup's page title on the popup")
        # Centred on the screen, give or take the window manager's frame.
        centre = (g["x"] + g["width"] / 2, g["y"] + g["height"] / 2)
        check(abs(centre[0] - screen_w / 2) <= 40 and abs(centre[1] - screen_h / 2) <= 40,
              f"popup at {g} is not centred on a {screen_w} x {screen_h} screen")

        # Signing in closes the popup from its own script; the main page sees the new
        # sign-in through the shared storage.
        click_element(small, popup, "signin")
        wait_record(s, page="popup", event="signed-in", user="김퀼베")
        wait_for(lambda: gone(app, small), 15, "the popup to close itself")
        seen = wait_record(s, page="index", event="storage")
        check(seen["signedIn"] == "김퀼베", f"main page storage report: {seen}")
        check(app.windows() == [window], f"windows after the popup closed: {app.windows()}")

        # A requested 1000 x 700 is kept as it is; the window menu's close key closes it.
        click_element(window, index, "popup-big")
        big = app.wait_new_window([window], what="the big popup")
        big_page = wait_record(s, page="popup", event="load", href=s.server.base + "/popup.html?size=big")
        check((big_page["innerWidth"], big_page["innerHeight"]) == (1000, 700),
              f"big popup content is {big_page['innerWidth']} x {big_page['innerHeight']}")
        check(big_page["signedIn"] == "김퀼베", "the popup does not share the sign-in")
        big.key("ctrl+w")
        wait_for(lambda: gone(app, big), 15, "Ctrl+W to close the big popup")
        check(app.windows() == [window], f"windows after closing the popup: {app.windows()}")

        # target=_blank to an in-app page: loaded in place, no new window.
        click_element(window, index, "blank")
        page2 = wait_record(s, page="page2", event="load")
        check(page2["top"] and page2["href"] == s.server.base + "/page2.html?from=blank"
              and not page2["opener"], f"new-window link report: {page2}")
        check(app.windows() == [window], f"a window opened for an in-app new-window link: {app.windows()}")
        wait_for(lambda: window.title() == "두 번째 페이지 — 퀼베이", 15, "the main window's new title")


if __name__ == "__main__":
    main(test)
