"""Where link clicks go: a foreign link in the main window goes to the default browser while
the page stays; a telephone link goes to its handler; a foreign page inside a frame loads; in a
popup a foreign link stays in the popup and a mail link goes to the mail handler."""

from harness import Session, check, click_element, main, wait_for, wait_record


def test(args):
    with Session(args) as s:
        app = s.start_app()
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        foreign_url = s.server.foreign_base + "/foreign.html"

        # The foreign page inside the frame loads there (a sub-frame may show any web page).
        frame = wait_record(s, page="frame", event="load")
        check(frame["top"] is False and frame["href"] == s.server.foreign_base + "/frame.html",
              f"frame report: {frame}")

        # A real click on a foreign link: handed to the default browser, page stays.
        click_element(window, index, "foreign")
        wait_for(lambda: foreign_url in s.handled_urls(), 15, "the foreign link at the default browser")
        after = wait_record(s, page="index", event="after-click", clicked=foreign_url)
        check(after["href"] == s.start_url and after["top"], f"the page moved: {after}")
        check(not s.server.requests("/foreign.html"), "the app itself fetched the foreign page")
        check(window.title() == "퀼베이 — 오늘의 이야기", f"title changed to {window.title()!r}")

        # A telephone link goes to the system's handler from the main window too.
        click_element(window, index, "tel")
        wait_for(lambda: "tel:+82-2-1234-5678" in s.handled_urls(), 15, "the tel: link at its handler")
        check(app.windows() == [window], f"unexpected windows {app.windows()}")

        # A popup: a foreign link navigates inside it, a mail link goes out.
        click_element(window, index, "popup")
        popup_window = app.wait_new_window([window], what="the sign-in popup")
        popup = wait_record(s, page="popup", event="load")
        click_element(popup_window, popup, "mailto")
        mail = "mailto:help@quillbay.kr?subject=%EB%A1%9C%EA%B7%B8%EC%9D%B8%20%EB%AC%B8%EC%9D%98"
        wait_for(lambda: mail in s.handled_urls(), 15, "the mail link at the mail handler")
        stayed = wait_record(s, page="popup", event="after-click", clicked=mail)
        check(stayed["href"] == s.server.base + "/popup.html", f"the popup moved: {stayed}")

        handed_before = len(s.handled_urls())
        click_element(popup_window, popup, "popup-foreign")
        inside = wait_record(s, page="foreign", event="load")
        check(inside["top"] and inside["opener"], f"the foreign page did not load in the popup: {inside}")
        wait_for(lambda: popup_window.title() == "바깥 사이트", 15, "the foreign page's title on the popup")
        check(len(s.handled_urls()) == handed_before,
              f"a popup link went to the browser: {s.handled_urls()[handed_before:]}")
        check(window.title() == "퀼베이 — 오늘의 이야기", f"main title changed to {window.title()!r}")
        check(s.handled_urls() == [foreign_url, "tel:+82-2-1234-5678", mail],
              f"handed out: {s.handled_urls()}")


if __name__ == "__main__":
    main(test)
