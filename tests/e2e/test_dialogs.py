"""Page alerts, confirmations and prompts become dialogs on the page's window (the main window
or a popup); the keyboard answers them: Return is the first button ("확인"), Escape cancels."""

from harness import Session, check, click_element, main, wait_for, wait_record

# (what the page asks, what the user does, the answer the page must see). Korean text goes
# in by pasting: xdotool cannot type non-ASCII characters reliably.
STEPS = [
    ("confirm", [("key", "Return")], True),
    ("confirm", [("key", "Escape")], False),
    ("prompt", [("type", "hello 42"), ("key", "Return")], "hello 42"),
    ("prompt", [("paste", "퀼베이 만세"), ("type", "!"), ("key", "Return")], "퀼베이 만세!"),
    ("prompt", [("type", "erase me"), ("key", "Escape")], None),
    ("prompt", [("key", "Return")], ""),
    ("alert", [("key", "Return")], None),
]


def test(args):
    with Session(args) as s:
        auto = ",".join(step[0] for step in STEPS)
        app = s.start_app(env={"QB_START": f"{s.start_url}?auto={auto}"})
        window = app.wait_main_window()
        index = wait_record(s, page="index", event="load", top=True)

        def answers():
            return [r for r in s.server.records() if r["event"] in ("confirm", "prompt", "alert-done")]

        for step, (kind, actions, expected) in enumerate(STEPS):
            dialog = app.wait_new_window([window], what=f"the {kind} dialog of step {step + 1}")
            transient = dialog.prop("WM_TRANSIENT_FOR")
            check(f"0x{window.id:x}" in transient, f"{kind} dialog is not on the main window: {transient!r}")
            for action, value in actions:
                if action == "type":
                    dialog.type(value)
                elif action == "paste":
                    s.set_clipboard(value)
                    dialog.key("ctrl+v")
                else:
                    dialog.key(value)
            record = wait_for(lambda: answers()[step] if len(answers()) > step else None, 15,
                              f"the page's answer to step {step + 1} ({kind})")
            check(record["event"] == ("alert-done" if kind == "alert" else kind),
                  f"step {step + 1}: expected the {kind} to end, got {record}")
            if kind != "alert":
                check(record["answer"] == expected and type(record["answer"]) is type(expected),
                      f"step {step + 1} ({kind}, {actions}): page got {record['answer']!r}, expected {expected!r}")
            wait_for(lambda: dialog not in app.windows(), 10, f"the {kind} dialog to close")
        check(app.windows() == [window], f"windows left: {app.windows()}")

        # A popup's page asks: the dialog goes on the popup, not on the main window.
        click_element(window, index, "popup")
        popup_window = app.wait_new_window([window], what="the popup")
        popup = wait_record(s, page="popup", event="load")
        click_element(popup_window, popup, "signout")
        dialog = app.wait_new_window([window, popup_window], what="the popup's confirm dialog")
        transient = dialog.prop("WM_TRANSIENT_FOR")
        check(f"0x{popup_window.id:x}" in transient, f"the popup's dialog is not on the popup: {transient!r}")
        dialog.key("Return")
        record = wait_record(s, page="popup", event="confirm")
        check(record["answer"] is True, f"the popup's page got {record['answer']!r}")


if __name__ == "__main__":
    main(test)
