"""What a screen reader finds over the accessibility bus (AT-SPI): every control named; every
menu and item with its Korean name and its shortcut; F10 opening the menu bar; a page's alert and
confirm as alerts with their text and 확인 focused as the default button, a prompt's field
focused and named by its question; the web content of the
main window and of a popup as a document named by its page's title; and the update's offer,
progress window and failure dialog with their texts, the offer's and the failure's default button
focused."""

import json
import os

import accessibility as a11y
from harness import Session, check, click_element, main, wait_record
from update_support import Release

TITLE = "퀼베이 — 오늘의 이야기"

def showing_dialogs(roots):
    return [w for w in a11y.windows(roots, ("alert", "dialog")) if a11y.showing(w)]


def focused_buttons(window):
    """The focused buttons, which must also be the default ones."""
    return [b["name"] for b in a11y.buttons(window) if "focused" in b["states"] and "is-default" in b["states"]]


def settled_focus(s, app, roots, pick, expected, what):
    """The tree (roots, when already so) once the dialog pick(roots) finds has the expected buttons
    focused, or as it is after 15 s: the window manager gives a new window the focus a moment after
    it is shown."""
    def settled(tree):
        dialogs = pick(tree)
        return bool(dialogs) and focused_buttons(dialogs[0]) == expected
    if settled(roots):
        return roots
    try:
        return a11y.wait_tree(s, app, settled, 15, what)
    except TimeoutError:
        return a11y.tree(s, app)


def documents(roots, title):
    """Web documents named title inside the app's window of that title (the window takes the
    page's title), reached through the sandboxed web process's accessible tree."""
    return [node for root in roots for node, path in a11y.walk(root)
            if node["role"] == "document web" and node["name"] == title
            and any(p["role"] == "frame" and p["name"] == title for p in path)]


def check_named(roots, where):
    unnamed = a11y.unnamed_controls(roots)
    check(not unnamed, f"unnamed controls {where}: {unnamed}")


def check_menus(s, app, window):
    roots = a11y.tree(s, app)
    check_named(roots, "in the main window")
    a11y.check_menu_bar(roots, TITLE)

    # F10 opens the menu bar at its first menu; Escape closes it again.
    window.key("F10")
    roots = a11y.wait_tree(s, app, lambda r: "selected" in a11y.menu_bar(r, TITLE)["children"][0]["states"], 15,
                           "F10 to open the first menu")
    opened = a11y.menu_bar(roots, TITLE)["children"][0]
    check(opened["name"] == "퀼베이", f"F10 opened {opened['name']}")
    window.key("Escape")
    window.key("Escape")
    a11y.wait_tree(s, app, lambda r: not any("selected" in m["states"] for m in a11y.menu_bar(r, TITLE)["children"]),
                   15, "Escape to close the menu")


def check_page_dialogs(s, app, window, index):
    for button, text, event in (("alert", "안녕하세요! 퀼베이 알림입니다.", "alert-done"),
                                ("confirm", "이 글을 정말 삭제할까요?", "confirm")):
        click_element(window, index, button)
        roots = a11y.wait_tree(s, app, showing_dialogs, 20, f"the page's {button}")
        roots = settled_focus(s, app, roots, showing_dialogs, ["확인"], f"the focus on the {button}'s 확인")
        dialog = showing_dialogs(roots)[0]
        check(dialog["role"] == "alert", f"{button} has role {dialog['role']}")
        check(text in a11y.labels(dialog), f"{button} says {a11y.labels(dialog)}")
        names = [b["name"] for b in a11y.buttons(dialog) if a11y.showing(b)]
        check(names == (["확인"] if button == "alert" else ["취소", "확인"]), f"{button} buttons {names}")
        check(focused_buttons(dialog) == ["확인"], f"{button}: focused {focused_buttons(dialog)}")
        check_named(roots, f"with the {button}")
        after = s.server.records()[-1]["_time"] if s.server.records() else 0
        window.key("Return")  # the focused default button answers
        record = wait_record(s, event=event, page="index", after=after, what=f"the page's {button} to be answered")
        if button == "confirm":
            check(record["answer"] is True, f"Return answered the confirm with {record}")

    # A prompt: focus lands on its field, named by the question; 확인 stays the default button.
    click_element(window, index, "prompt")
    roots = a11y.wait_tree(s, app, showing_dialogs, 20, "the page's prompt")
    dialog = showing_dialogs(roots)[0]
    fields = [n for n, _ in a11y.walk(dialog) if n["role"] == "text"]
    check(len(fields) == 1 and "focused" in fields[0]["states"] and fields[0]["name"] == "닉네임을 입력해 주세요",
          f"prompt fields {fields}")
    default = [b["name"] for b in a11y.buttons(dialog) if "is-default" in b["states"]]
    check(default == ["확인"], f"prompt: default {default}")
    check_named(roots, "with the prompt")
    after = s.server.records()[-1]["_time"]
    # ASCII: xdotool types other characters by remapping a spare key, which a busy machine may miss.
    window.type("quill")
    window.key("Return")
    record = wait_record(s, event="prompt", page="index", after=after, what="the prompt to be answered")
    check(record["answer"] == "quill", f"the prompt answered {record}")


def check_documents(s, app, window, index):
    roots = a11y.wait_tree(s, app, lambda r: documents(r, TITLE), 20, "the main page as a document")
    click_element(window, index, "popup")
    wait_record(s, page="popup", event="load")
    roots = a11y.wait_tree(s, app, lambda r: documents(r, "퀼베이 로그인"), 20, "the popup's page as a document")
    check(documents(roots, TITLE), "the main page's document went away")
    check_named(roots, "with the popup")


def check_update_windows(s):
    bundle = s.bundle_copy(name="Quillbay apps/Quillbay.app")
    with Release(s, bundle) as release:
        # Served slowly, so that the progress window stays up; then the digest does not match.
        release.tamper()
        feed_path = os.path.join(release.out, "version.json")
        with open(feed_path, encoding="utf-8") as f:
            feed = json.load(f)
        feed["linux"]["url"] = release.server.base + "/slow?ms=6000"
        with open(feed_path, "w", encoding="utf-8") as f:
            json.dump(feed, f)
        app = s.start_app(bundle=bundle, env={"QB_UPDATE_FEED": release.feed_url, "QB_START": s.start_url,
                                              **a11y.ACCESSIBLE_ENV}, log_name="update")
        app.wait_main_window()
        roots = a11y.wait_tree(s, app, showing_dialogs, 40, "the update offer")
        roots = settled_focus(s, app, roots, showing_dialogs, ["업데이트"], "the focus on the offer's 업데이트")
        offer = showing_dialogs(roots)[0]
        check(offer["role"] in ("alert", "dialog"), f"offer role {offer['role']}")
        check("새 버전이 있습니다" in a11y.labels(offer), f"offer labels {a11y.labels(offer)}")
        check(focused_buttons(offer) == ["업데이트"], f"offer: focused {focused_buttons(offer)}")
        check_named(roots, "with the offer")
        check(a11y.press_button(s, app, "업데이트"), "no 업데이트 button")

        def progress_shown(r):
            return [w for w in a11y.windows(r) if w["name"] == "퀼베이 업데이트" and a11y.showing(w)]
        roots = a11y.wait_tree(s, app, progress_shown, 30, "the progress window")
        progress = progress_shown(roots)[0]
        bars = [n for n, _ in a11y.walk(progress) if n["role"] == "progress bar"]
        check(len(bars) == 1 and bars[0]["name"], f"progress bars {bars}")
        check(any(a11y.has_hangul(label) for label in a11y.labels(progress)), f"progress labels {a11y.labels(progress)}")
        check_named(roots, "with the progress window")

        def failure_shown(r):
            return [d for d in showing_dialogs(r) if d["name"] != "퀼베이 업데이트"] if not progress_shown(r) else []
        roots = a11y.wait_tree(s, app, failure_shown, 40, "the failure dialog")
        roots = settled_focus(s, app, roots, failure_shown, ["직접 받기"], "the focus on the failure's 직접 받기")
        failure = failure_shown(roots)[0]
        check(a11y.labels(failure)[:1] == ["업데이트하지 못했습니다"], f"failure labels {a11y.labels(failure)}")
        check(focused_buttons(failure) == ["직접 받기"], f"failure: focused {focused_buttons(failure)}")
        check_named(roots, "with the failure dialog")
        s.end_app(app)


def test(args):
    with Session(args, time_limit=240) as s:
        app = s.start_app(env=a11y.ACCESSIBLE_ENV)
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)
        print("case: menus", flush=True)
        check_menus(s, app, window)
        print("case: page dialogs", flush=True)
        check_page_dialogs(s, app, window, index)
        print("case: web documents", flush=True)
        check_documents(s, app, window, index)
        s.end_app(app)
        print("case: update windows", flush=True)
        check_update_windows(s)


if __name__ == "__main__":
    main(test)
