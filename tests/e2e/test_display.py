#!/usr/bin/env python3
"""End-to-end tests of the second display on a desktop with a window manager
(openbox) and two monitors made with `xrandr --setmonitor`: "left" on the
screen's output at 0,0 and "right", without an output, at 800,0.
Usage: test_display.py <executable> <case>"""
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Failure, Session, check, main, wait_for  # noqa: E402

MAIN_TITLE = "\u0632\u0627\u0631\u0646\u0648 \u06a9\u0633\u0628\u200c\u0648\u06a9\u0627\u0631"
DISPLAY_TITLE = "\u0635\u0641\u062d\u0647\u0654 \u062f\u0648\u0645"  # the second half of the display's title
LEFT = (0, 0, 800, 1000)
RIGHT = (800, 0, 800, 1000)
MONITORS = [
    {"id": "left@0,0", "name": "left", "width": 800, "height": 1000, "primary": True},
    {"id": "right@800,0", "name": "right", "width": 800, "height": 1000, "primary": False},
]


class Desktop:
    """openbox on the session's screen, split into the two monitors."""

    def __init__(self, session):
        self.s = session

    def __enter__(self):
        s = self.s
        # The window manager first: Xvfb resets itself, monitors and all, when
        # its last client leaves, and xrandr is gone once it has set one.
        s.start_window_manager()
        s.x("xrandr", "--setmonitor", "left", "800/211x1000/264+0+0", "screen", check_result=True)
        s.x("xrandr", "--setmonitor", "right", "800/211x1000/264+800+0", "none", check_result=True)
        listed = s.x("xrandr", "--listmonitors").stdout
        check("Monitors: 2" in listed, "two monitors: %r" % listed)
        return self

    def __exit__(self, *exc):
        Session._stop(self.s.window_manager)
        return False

    def window(self, title, timeout=30):
        """The largest window of that title (the tray's own small window bears the main title too)."""
        found = wait_for(lambda: self.s.all_windows(title), timeout, "a window named " + title)
        return max(found, key=lambda w: self.area(w)[2] * self.area(w)[3])

    def area(self, window):
        """The window's rectangle on the root window, as X reports it."""
        out = self.s.x("xwininfo", "-id", str(window), check_result=True).stdout
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))  # noqa: E731
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def fullscreen(self, window):
        return "_NET_WM_STATE_FULLSCREEN" in self.s.x("xprop", "-id", str(window), "_NET_WM_STATE").stdout

    def active(self):
        out = self.s.x("xprop", "-root", "_NET_ACTIVE_WINDOW").stdout
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else None

    def focused(self):
        out = self.s.x("xdotool", "getwindowfocus").stdout.strip()
        return int(out) if out.isdigit() else None

    def wait_covering(self, window, area, what):
        wait_for(lambda: self.area(window) == area and self.fullscreen(window), 15, what)

    def check_main_has_focus(self, main_window, what):
        check(self.active() == main_window and self.focused() == main_window,
              "the main window keeps the focus %s (active %r, focus %r, main %r)"
              % (what, self.active(), self.focused(), main_window))


def run(s, command, args=None):
    """Has the main window's page call `command`; returns its {ok, value|error}."""
    kind = "action:" + command
    before = len(s.reports(kind))
    s.control_panel(action={"command": command, "args": args or {}})
    return wait_for(lambda: s.reports(kind)[before:], 20, "the answer of " + command)[0]


def display_pages(s):
    return s.panel_state()["display_pages"]


def open_move_close(app):
    """list_monitors marks the primary; open_display covers exactly the chosen
    monitor without taking the focus; a second one moves it without loading
    the page again; close_display removes it; its place is never saved."""
    with Session(app, scenario="remote") as s, Desktop(s) as desk:
        s.start_panel()
        s.start_app()
        s.wait_report("loaded")
        main_window = desk.window(MAIN_TITLE)
        wait_for(lambda: desk.active() == main_window, 10, "the main window to have the focus")

        check(run(s, "list_monitors") == {"ok": True, "value": MONITORS}, "the monitors")
        opened = run(s, "open_display", {"monitor": "right@800,0"})
        check(opened == {"ok": True, "value": None}, "open_display answered null: %r" % opened)
        loaded = s.wait_report("display:loaded")
        check(loaded["href"] == s.panel_url + "/display", "the display page: %r" % loaded)
        check(loaded["bridge"], "the display page has the bridge")
        check(loaded["target"] is None, "the display page has no page global: %r" % loaded)
        check(" ZarnuDesktop/" in loaded["userAgent"], "the shared user agent: %r" % loaded)
        listed = s.wait_report("display:list_monitors")
        check(listed == {"ok": True, "value": MONITORS}, "the display page may call a command: %r" % listed)

        display = desk.window(DISPLAY_TITLE)
        desk.wait_covering(display, RIGHT, "the display to cover the right monitor")
        desk.check_main_has_focus(main_window, "when the display opens")

        check(run(s, "open_display", {"monitor": "left@0,0"}) == {"ok": True, "value": None}, "moved")
        desk.wait_covering(display, LEFT, "the display to move to the left monitor")
        time.sleep(1.0)  # a reload, if any, would report within this
        check(display_pages(s) == 1 and len(s.reports("display:loaded")) == 1, "the page was not loaded again")
        check(s.all_windows(DISPLAY_TITLE) == [display], "the same window: %r" % s.all_windows(DISPLAY_TITLE))
        desk.check_main_has_focus(main_window, "when the display moves")

        check(run(s, "close_display") == {"ok": True, "value": None}, "close_display answered null")
        wait_for(lambda: not s.all_windows(DISPLAY_TITLE), 10, "the display window to go")
        check(run(s, "close_display") == {"ok": True, "value": None}, "close_display with none open")

        # Without a key: the first monitor that is not the primary.
        check(run(s, "open_display") == {"ok": True, "value": None}, "opened again")
        desk.wait_covering(desk.window(DISPLAY_TITLE), RIGHT, "the display on the right monitor again")
        check(s.stop_app() == 0, "the app ended with 0")
        with open(os.path.join(s.data_folder, ".window-state.json")) as f:
            saved = json.load(f)
        check("main" in saved and "display" not in saved, "only the main window's state is saved: %r" % saved)


def start_and_tray(app):
    """With openOnStart the display opens on the monitor setting after start-up,
    without the focus; the tray's "display" item opens it there too."""
    with Session(app, scenario="remote") as s, Desktop(s) as desk:
        os.makedirs(s.data_folder, exist_ok=True)
        with open(os.path.join(s.data_folder, "settings.json"), "w") as f:
            json.dump({"display": {"monitor": "left@0,0", "openOnStart": True}}, f)
        watcher = subprocess.Popen([os.environ["ZARNU_E2E_SNI_WATCHER"]], env=s.env, stdout=subprocess.PIPE,
                                   text=True)
        try:
            check(watcher.stdout.readline().strip() == "ready", "the watcher owns its name")
            s.start_panel()
            s.start_app()
            item = watcher.stdout.readline().strip()
            check(item.startswith("org.kde.StatusNotifierItem-"), "the icon registered: %r" % item)
            main_window = desk.window(MAIN_TITLE)
            wait_for(lambda: desk.active() == main_window, 10, "the main window to have the focus")

            s.wait_report("display:loaded")
            display = desk.window(DISPLAY_TITLE)
            desk.wait_covering(display, LEFT, "the display on the monitor setting")
            desk.check_main_has_focus(main_window, "when the display opens at start")

            check(run(s, "close_display") == {"ok": True, "value": None}, "closed")
            wait_for(lambda: not s.all_windows(DISPLAY_TITLE), 10, "the display window to go")

            result = subprocess.run(["gdbus", "call", "--session", "--dest", item, "--object-path", "/MenuBar",
                                     "--method", "com.canonical.dbusmenu.Event", "2", "clicked", "<''>", "0"],
                                    env=s.env, capture_output=True, text=True, timeout=10)
            check(result.returncode == 0, "the menu event was sent: %s" % result.stderr)
            desk.wait_covering(desk.window(DISPLAY_TITLE), LEFT, "the tray item to open the display")
            desk.check_main_has_focus(main_window, "when the tray opens the display")
            wait_for(lambda: display_pages(s) == 2, 20, "the display page to load again")
        finally:
            watcher.terminate()
            watcher.wait(5)


if __name__ == "__main__":
    sys.exit(main({
        "open_move_close": open_move_close,
        "start_and_tray": start_and_tray,
    }))
