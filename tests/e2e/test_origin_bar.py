"""A window that shows a page of another host than the service's says so in a slim bar under
its menu bar: a script redirect in the main window and a popup that moves on to another site
both get the bar (the host, and "안전하지 않음" for http, on the bar's and the warning's own
colours), and it goes when the window is back on the service. The page gives the bar its
height; nothing covers it."""

import time

from harness import Session, check, click_element, element_region, latest_view_report, main, wait_for, wait_record

# The origin bar's background and the warning's, from the app's style sheet.
BAR = "srgb(241,239,246)"
WARNING = "srgb(251,227,228)"


def shows_bar(window, region):
    return window.shows_colour(region, BAR) and window.shows_colour(region, WARNING)


def viewport(s, page, fits, after, what):
    """The page's first report after `after`, at its load, show or a resize, whose viewport
    height fits: the bar comes and goes with the new page, which hears of its viewport's new
    height only just after."""
    return s.server.wait_for_record(
        lambda r: r["_time"] >= after and r.get("page") == page and r["event"] in ("load", "show", "resize")
        and fits(r["innerHeight"]), 15, what)


def room_above(s, window, page, after):
    """How far below the window's top the page's viewport begins, by the page's latest report."""
    reports = [r for r in s.server.records() if r["_time"] >= after and r.get("page") == page and "innerHeight" in r]
    return window.geometry()["height"] - latest_view_report(reports)["innerHeight"] if reports else None


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        g = window.geometry()
        menu_height = g["height"] - index["innerHeight"]
        strip = (0, menu_height, g["width"], 40)
        logo = element_region(window, index, "logo")
        wait_for(lambda: window.shows_colour(logo, "srgb(49,130,246)"), 15, "the start page on screen")
        check(not window.shows_colour(strip, BAR), "a bar over the service's own page")

        # A script sends the main window to another host: it stays in the app, with the bar.
        t = time.monotonic()
        click_element(window, index, "foreign-script")
        foreign = wait_record(s, page="foreign", event="load", after=t, what="the script's foreign page")
        check(foreign["href"].startswith("http://localhost:") and foreign["top"], f"foreign page: {foreign}")
        foreign = viewport(s, "foreign", lambda h: h < index["innerHeight"], t, "room for the bar")
        bar_height = index["innerHeight"] - foreign["innerHeight"]
        check(10 <= bar_height <= 40, f"the page lost {bar_height} px to the bar")
        bar = (0, menu_height, g["width"], bar_height)
        wait_for(lambda: shows_bar(window, bar), 15, "the origin bar with its warning under the menu bar")

        # Back on the service: no bar, the page has its height back.
        t = time.monotonic()
        window.key("alt+Left")
        wait_record(s, page="index", event="show", top=True, after=t, what="Alt+Left to the start page")
        back = viewport(s, "index", lambda h: h == index["innerHeight"], t, "the start page's full height back")
        wait_for(lambda: not window.shows_colour(bar, BAR), 15, "the origin bar to go")

        # A popup on the service has none; once it moves on to another site it has one too.
        click_element(window, back, "popup")
        popup_window = app.wait_new_window([window], what="the popup")
        popup = wait_record(s, page="popup", event="load")
        pg = popup_window.geometry()
        check(pg["height"] - popup["innerHeight"] == menu_height, "the service's popup has more than a menu bar")
        t = time.monotonic()
        click_element(popup_window, popup, "popup-foreign")
        moved = wait_record(s, page="foreign", event="load", after=t, what="the popup's foreign page")
        check(moved["opener"], f"the foreign page is not in the popup: {moved}")
        # At its smallest already, the popup grows by the bar rather than shrink its page.
        wait_for(lambda: room_above(s, popup_window, "foreign", t) == menu_height + bar_height, 15,
                 "room for the popup's bar above its page")
        wait_for(lambda: shows_bar(popup_window, (0, menu_height, pg["width"], bar_height)), 15,
                 "the origin bar in the popup")
        check(not window.shows_colour(bar, BAR), "the main window shows a bar for its popup's page")


if __name__ == "__main__":
    main(test)
