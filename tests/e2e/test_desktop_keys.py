"""Keys and menus as a GNOME desktop has them: the 이동 menu shows Alt+Left and Alt+Right for
뒤로 and 앞으로 (Ctrl+[ and Ctrl+] still step through history, after the page has seen them), and
the application menu has no hiding item, so Ctrl+H reaches the page and hides no window."""

import time

import accessibility as a11y
from harness import Session, check, click_element, main, wait_for, wait_record

TITLE = "단축키"
PAGE_BACKGROUND = "srgb(246,247,251)"  # #F6F7FB, the fixture site's page


def test(args):
    with Session(args) as s:
        start = s.server.base + "/keys.html"
        app = s.start_app(env=dict(a11y.ACCESSIBLE_ENV, QB_START=start))
        window = app.wait_main_window()
        first = wait_record(s, page="keys", event="load", top=True)

        # The menus as a screen reader reads them: the desktop's keys on 뒤로 and 앞으로.
        roots = a11y.wait_tree(s, app, lambda r: a11y.menu_bar(r, TITLE), 20, "the menu bar")
        items = a11y.menu_items(a11y.menu_bar(roots, TITLE))
        keys = {name: k.split(";")[-1] for name, k in items["이동"]}
        check(keys.get("뒤로") == "<Alt>Left", f"뒤로: {keys}")
        check(keys.get("앞으로") == "<Alt>Right", f"앞으로: {keys}")
        names = [name for entries in items.values() for name, _ in entries]
        check("퀼베이 가리기" not in names, f"a hiding item in the menus: {items['퀼베이']}")
        check([name for name, _ in items["퀼베이"]] == ["퀼베이 정보", "업데이트 확인\u2026", "사이트 권한 초기화",
                                                        "퀼베이 종료"], f"application menu: {items['퀼베이']}")

        # Ctrl+[ and Ctrl+] reach a page that leaves them alone, then step back and forward.
        plain = s.server.base + "/keys.html?handle=0"
        click_element(window, first, "plain")
        page = wait_record(s, page="keys", event="load", href=plain)
        for key, char, href in (("ctrl+bracketleft", "[", start), ("ctrl+bracketright", "]", plain)):
            pressed = time.monotonic()
            window.key(key)
            seen = wait_record(s, page="keys", event="key", key=char, after=pressed, what=f"the page to see {key}")
            check(seen["handled"] is False, f"{key} report: {seen}")
            wait_record(s, page="keys", event="show", href=href, after=pressed, what=f"{key} to show {href}")

        # Ctrl+H goes to the page, and nothing takes it after: the next key (Ctrl+Z, which the page
        # reports too) finds the window still on screen, showing the page.
        click_element(window, page, "editor")
        pressed = time.monotonic()
        window.key("ctrl+h")
        seen = wait_record(s, page="keys", event="key", key="h", href=plain, after=pressed,
                           what="the page to see Ctrl+H")
        check(seen["handled"] is False, f"Ctrl+H report: {seen}")
        window.key("ctrl+z")
        wait_record(s, page="keys", event="key", key="z", href=plain, after=pressed, what="the key after Ctrl+H")
        geometry = window.geometry()
        check(geometry["mapped"], f"the window went off screen after Ctrl+H: {geometry}")
        check("_NET_WM_STATE_HIDDEN" not in window.prop("_NET_WM_STATE"), "the window was minimised")
        wait_for(lambda: window.shows_colour((0, geometry["height"] - 40, geometry["width"], 20), PAGE_BACKGROUND),
                 15, "the page on screen after Ctrl+H")
        check(app.alive(), "the app ended")


if __name__ == "__main__":
    main(test)
