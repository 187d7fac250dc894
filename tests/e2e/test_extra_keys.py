"""Keys and pointer inputs beside the menu's: Alt+Left and Alt+Right and the pointer's back and
forward buttons step through history, F5 reloads (the page counts its loads in its session
storage), Ctrl+Shift+= and Ctrl with the keypad's +, − and 0 zoom like the menu, and so does
Ctrl with the wheel. Each is proved by the page: a step, a load, or a viewport of the zoomed
width. A key nobody takes reaches the page once."""

import time

from harness import Session, check, click_element, main, run_tool, wait_record


def test(args):
    with Session(args) as s:
        start = s.server.base + "/tools.html"
        app = s.start_app(env={"QB_START": start})
        window = app.wait_main_window()
        tools = wait_record(s, page="tools", event="load", top=True)
        first = wait_record(s, page="tools", event="counter")

        t = time.monotonic()
        click_element(window, tools, "inapp")
        wait_record(s, page="page2", event="load", after=t)

        def step(keys, page, pointer_button=None):
            t = time.monotonic()
            if pointer_button:
                g = window.geometry()
                window.click(g["width"] // 2, g["height"] - 40, button=pointer_button)
            else:
                window.key(keys)
            return wait_record(s, page=page, event="show", top=True, after=t,
                               what=f"{keys or 'button ' + str(pointer_button)} to show {page}")

        step("alt+Left", "tools")
        step("alt+Right", "page2")
        step(None, "tools", pointer_button=8)
        step(None, "page2", pointer_button=9)
        back = step("alt+Left", "tools")

        # F5 reloads: the page counts one more load in this tab.
        t = time.monotonic()
        window.key("F5")
        counter = wait_record(s, page="tools", event="counter", after=t, what="F5 to reload")
        check(counter["loads"] > first["loads"], f"loads before {first['loads']}, after F5 {counter['loads']}")

        # Zoom: the CSS viewport narrows and widens by the zoom factor.
        width = back["innerWidth"]

        def zoomed(action, factor):
            t = time.monotonic()
            action()
            expected = width / factor
            s.server.wait_for_record(
                lambda r: r["_time"] >= t and r["event"] == "resize" and r["page"] == "tools"
                and abs(r["innerWidth"] - expected) <= 1, 15, f"a {expected:.1f} px wide viewport")

        def wheel(button):
            window.activate()
            g = window.geometry()
            run_tool(["xdotool", "mousemove", "--window", str(window.id), str(g["width"] // 2),
                      str(g["height"] - 60), "keydown", "ctrl", "click", str(button), "keyup", "ctrl"], s.env)

        zoomed(lambda: window.key("ctrl+shift+equal"), 1.1)
        zoomed(lambda: window.key("ctrl+KP_Add"), 1.2)
        zoomed(lambda: window.key("ctrl+KP_Subtract"), 1.1)
        zoomed(lambda: window.key("ctrl+KP_0"), 1.0)
        zoomed(lambda: wheel(4), 1.1)
        zoomed(lambda: wheel(5), 1.0)
        zoomed(lambda: wheel(5), 0.9)
        zoomed(lambda: window.key("ctrl+0"), 1.0)

        # A key neither the page nor the menu takes reaches the page once: the key after it
        # finds one report of each before its own.
        t = time.monotonic()
        window.key("ctrl+9")
        window.key("x")
        x = wait_record(s, page="tools", event="key", key="x", after=t)
        seen = [r["key"] for r in s.server.records("key") if t <= r["_time"] <= x["_time"] and r["key"] != "x"]
        check(seen.count("Control") == 1 and seen.count("9") <= 1, f"keys the page saw for Ctrl+9: {seen}")


if __name__ == "__main__":
    main(test)
