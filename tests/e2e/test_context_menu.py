"""The page's context menu is the app's short Korean one. On a foreign link it offers only
브라우저에서 링크 열기 and 링크 주소 복사; choosing the first (with real keys) hands the link to the
default browser while the window stays on its page. In a text field it offers the editing
entries, on the page itself the history and reload entries; nothing opens a page in the app."""

import time

from accessibility import ACCESSIBLE_ENV, shown_names
from harness import Session, check, click_element, content_offset, main, run_tool, wait_for, wait_record

# The menu bar's words for the commands both menus have.
ALLOWED = {"브라우저에서 링크 열기", "링크 주소 복사", "복사하기", "실행 취소", "오려두기", "붙여넣기", "전체 선택",
           "이미지 복사", "이미지 저장", "뒤로", "앞으로", "새로고침"}


def right_click(window, record, name):
    left, top, width, height = record["rects"][name]
    dx, dy = content_offset(window, record)
    window.activate()
    window.click(dx + left + min(width // 2, 30), dy + top + height // 2, button=3)


def test(args):
    with Session(args) as s:
        start = s.server.base + "/tools.html"
        app = s.start_app(env=dict(ACCESSIBLE_ENV, QB_START=start))
        window = app.wait_main_window()
        tools = wait_record(s, page="tools", event="load", top=True)

        # Some history: to the second page and back, so the page's menu has 앞으로.
        t = time.monotonic()
        click_element(window, tools, "inapp")
        wait_record(s, page="page2", event="load", after=t)
        t = time.monotonic()
        window.key("ctrl+bracketleft")
        tools = wait_record(s, page="tools", event="show", after=t, what="the step back to the tools page")

        def menu_items():
            return shown_names(s, app, "menu item")

        def open_menu(name, expected):
            right_click(window, tools, name)
            items = wait_for(lambda: menu_items(), 20, f"the context menu on {name}")
            check(set(items) <= ALLOWED, f"entries outside the allowed Korean ones on {name}: {items}")
            check(items == expected, f"menu on {name}: {items}, expected {expected}")

        # A foreign link: open in the browser, with real keys on the menu.
        foreign = s.server.foreign_base + "/foreign.html?via=menu"
        open_menu("foreign", ["브라우저에서 링크 열기", "링크 주소 복사"])
        run_tool(["xdotool", "key", "--delay", "100", "Down", "Return"], s.env)
        wait_for(lambda: s.handled_urls() == [foreign], 20, "the link at the default browser")
        wait_for(lambda: not menu_items(), 20, "the menu to close")
        # The window stayed where it was: its address is still the tools page's.
        window.key("ctrl+shift+l")
        wait_for(lambda: s.clipboard() == start, 15, "the window's own address on the clipboard")
        check(not s.server.requests("/foreign.html"), "the foreign page was fetched by the app")

        # Copy the link address: the stock entry, with its Korean label.
        open_menu("foreign", ["브라우저에서 링크 열기", "링크 주소 복사"])
        run_tool(["xdotool", "key", "--delay", "100", "Down", "Down", "Return"], s.env)
        wait_for(lambda: s.clipboard() == foreign, 15, "the link's address on the clipboard")

        # A text field: the editing entries. Escape closes the menu.
        open_menu("editor", ["실행 취소", "오려두기", "복사하기", "붙여넣기", "전체 선택"])
        run_tool(["xdotool", "key", "Escape"], s.env)
        wait_for(lambda: not menu_items(), 20, "the menu to close")

        # The page itself: forward (the second page is ahead) and reload, which reloads.
        open_menu("text", ["앞으로", "새로고침"])
        t = time.monotonic()
        run_tool(["xdotool", "key", "--delay", "100", "Down", "Down", "Return"], s.env)
        counter = wait_record(s, page="tools", event="counter", after=t, what="the reload from the menu")
        check(counter["loads"] >= 2, f"after reload: {counter}")
        check(s.handled_urls() == [foreign], f"handed out: {s.handled_urls()}")


if __name__ == "__main__":
    main(test)
