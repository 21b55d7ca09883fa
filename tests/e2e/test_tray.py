#!/usr/bin/env python3
"""End-to-end tests of single instance, deep links and the notification-area icon.
Usage: test_tray.py <executable> <case>"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Failure, Session, check, main, read_line, wait_for  # noqa: E402

MAIN_TITLE = "\u0632\u0627\u0631\u0646\u0648"  # the first word of the main window's title
NUMBER = "09121234567"


def second_start(s, *args):
    """Starts the program again beside the running one; returns the finished process."""
    env = dict(s.env)
    env["ZARNU_E2E_PANEL_URL"] = s.panel_url
    return subprocess.run([s.app_path, *args], env=env, cwd=s.dir, capture_output=True, text=True, timeout=20)


def second_start_call(app):
    """A second start with a call link ends with 0 and the panel gets exactly one "caller-id"."""
    with Session(app, scenario="events") as s:
        s.start_panel()
        s.start_app()
        s.wait_report("listening")
        result = second_start(s, "zarnu-tiv://call?phone=" + NUMBER)
        check(result.returncode == 0, "the second start ended with 0: %s %s" % (result.returncode, result.stderr))
        check(result.stdout == "", "the second start logged nothing: %r" % result.stdout)
        call = s.wait_report("event:caller-id")
        check(call == {"number": NUMBER, "source": "link"}, "the call arrived: %r" % call)
        time.sleep(1.0)  # the second hand-on of the same link comes at once, if at all
        check(len(s.reports("event:caller-id")) == 1, "one caller-id: %r" % s.reports("event:caller-id"))
        check(not s.reports("event:deep-link"), "no deep-link: %r" % s.reports("event:deep-link"))
        check(s.app.poll() is None, "the first process goes on")
        check(len(s.visible_windows(MAIN_TITLE)) == 1, "no second window: %r" % s.visible_windows(MAIN_TITLE))


def second_start_shows(app):
    """A second start without a link brings the hidden main window back."""
    with Session(app, scenario="events") as s:
        s.start_panel()
        s.start_app("--hidden")
        s.wait_report("listening")
        check(not s.visible_windows(MAIN_TITLE), "the window starts hidden")
        result = second_start(s, "--hidden")
        check(result.returncode == 0, "the second start ended with 0: %s" % result.returncode)
        wait_for(lambda: s.visible_windows(MAIN_TITLE), 10, "the second start to show the window")
        check(not s.reports("event:deep-link"), "no deep-link")


def tray_click_and_quit(app):
    """The icon's left click shows the window; "quit" ends with 0 and saves the window state."""
    with Session(app, scenario="events") as s:
        watcher = subprocess.Popen([os.environ["ZARNU_E2E_SNI_WATCHER"]], env=s.env, stdout=subprocess.PIPE,
                                   text=True)
        try:
            check(read_line(watcher, 10, "the watcher") == "ready", "the watcher owns its name")
            s.start_panel()
            s.start_app("--hidden")
            item = read_line(watcher, 20, "the icon to register")
            check(item.startswith("org.kde.StatusNotifierItem-"), "the icon registered: %r" % item)
            s.wait_report("loaded")
            check(not s.visible_windows(MAIN_TITLE), "the window starts hidden")

            tooltip = s.gdbus("--dest", item, "--object-path", "/StatusNotifierItem", "--method",
                              "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip")
            check(MAIN_TITLE in tooltip, "the tooltip is the title: %r" % tooltip)

            s.gdbus("--dest", item, "--object-path", "/StatusNotifierItem", "--method",
                    "org.kde.StatusNotifierItem.Activate", "0", "0")
            wait_for(lambda: s.visible_windows(MAIN_TITLE), 10, "the left click to show the window")

            state_file = os.path.join(s.data_folder, ".window-state.json")
            check(not os.path.exists(state_file), "nothing saved before the loop ends")
            s.gdbus("--dest", item, "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.Event",
                    "4", "clicked", "<''>", "0")
            try:
                code = s.app.wait(15)
            except subprocess.TimeoutExpired:
                raise Failure("quit did not end the process")
            s.app = None
            check(code == 0, "quit ended the process with 0 (%s)" % code)
            check(os.path.exists(state_file), "the window state was saved")
            with open(state_file) as f:
                check("main" in f.read(), "the main window's state was saved")
        finally:
            watcher.terminate()
            watcher.wait(5)


if __name__ == "__main__":
    sys.exit(main({
        "second_start_call": second_start_call,
        "second_start_shows": second_start_shows,
        "tray_click_and_quit": tray_click_and_quit,
    }))
