"""Which frame a link click navigates: inside a foreign frame an SVG link and a link whose address
the page rewrites in its click handler load in the frame; a frame's target=_top link is the main
window's and goes to the default browser; a main-page link into a named frame loads there; Enter
on a focused foreign link of the main page goes to the default browser."""

from harness import Session, check, click_element, content_offset, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app(env={"QB_START": s.server.base + "/frames.html"})
        window = app.wait_main_window()
        page = wait_record(s, page="frames", event="load", top=True)
        frames = {case: wait_record(s, page="frame-links", event="load",
                                    href=s.server.foreign_base + f"/frame-links.html?case={case}")
                  for case in ("svg", "rewrite", "top")}
        foreign = s.server.foreign_base + "/foreign.html"
        handed = []

        def click_in_frame(case):
            fx, fy, _, _ = page["rects"][f"frame-{case}"]
            lx, ly, lw, lh = frames[case]["rects"][case]
            dx, dy = content_offset(window, page)
            window.click(dx + fx + 2 + lx + lw // 2, dy + fy + 2 + ly + lh // 2)  # 2: the frame's border

        def loaded_in_frame(via):
            record = wait_record(s, page="foreign", event="load", href=f"{foreign}?via={via}",
                                 what=f"the {via} link's page")
            check(record["top"] is False, f"the {via} link did not load in its frame: {record}")

        # Enter on the focused foreign link of the main page.
        window.key("Return")
        handed.append(f"{foreign}?via=keyboard")
        wait_for(lambda: s.handled_urls() == handed, 15, "the keyboard-activated link at the default browser")

        click_in_frame("svg")
        loaded_in_frame("svg")
        click_in_frame("rewrite")
        loaded_in_frame("rewritten")
        click_element(window, page, "named")
        loaded_in_frame("named")
        click_in_frame("top")
        handed.append(f"{foreign}?via=top")
        wait_for(lambda: s.handled_urls() == handed, 15, "the frame's target=_top link at the default browser")
        wait_record(s, page="frame-links", event="after-click", clicked=f"{foreign}?via=top")
        check(s.handled_urls() == handed, f"handed out: {s.handled_urls()}, expected {handed}")
        check(not [r for r in s.server.records("load") if r.get("page") == "foreign" and r.get("top")],
              "a foreign page loaded in the main window")


if __name__ == "__main__":
    main(test)
