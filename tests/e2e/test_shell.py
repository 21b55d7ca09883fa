#!/usr/bin/env python3
"""End-to-end tests of the desktop shell. Usage: test_shell.py <executable> <case>"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Failure, Session, check, main, wait_for  # noqa: E402

NAVY = (0x08, 0x29, 0x38)
CREAM = (0xFF, 0xF4, 0xE6)
PANEL_GREEN = (0x1D, 0x7A, 0x3A)
MAIN_TITLE = "\u0632\u0627\u0631\u0646\u0648"  # the first word of the main window's title


def start_page(app):
    """The start page shows at once and replaces itself with the panel once it answers."""
    with Session(app) as s:
        s.start_app()
        s.main_window()
        navy, cream = wait_for(lambda: (lambda c: c if c[0] > 500_000 else None)(
            s.pixel_counts(s.screenshot("start.png"), [NAVY, CREAM])), 30, "the start page to be painted")
        check(cream > 500, "the mark and the heading are drawn in cream (%d pixels)" % cream)
        s.start_panel()
        seen = s.wait_report("loaded", timeout=20)
        check(seen["location"].rstrip("/") == s.panel_url, "the page is the panel: %s" % seen["location"])
        state = s.panel_state()
        check(state["probes"] >= 1, "the start page probed the panel")
        green = wait_for(lambda: (lambda c: c if c[0] > 500_000 else None)(
            s.pixel_counts(s.screenshot("panel.png"), [PANEL_GREEN])), 10, "the panel to be painted")
        check(green, "the panel replaced the start page")


def offline_retry(app):
    """An unreachable panel gives the offline state, and the page retries by itself."""
    with Session(app) as s:
        s.start_panel("--drop-probes")
        s.start_app()
        s.main_window()
        wait_for(lambda: s.panel_state()["probes"] >= 1, 15, "the first probe")
        # The offline state adds the cream retry button: about 8,000 cream pixels
        # against about 3,000 for the mark and the heading of the loading state.
        wait_for(lambda: s.pixel_counts(s.screenshot("offline.png"), [CREAM])[0] > 6000, 15, "the offline state")
        first = s.panel_state()["probes"]
        # The automatic retry comes 8 s after the failure.
        wait_for(lambda: s.panel_state()["probes"] > first, 12, "the automatic retry")
        check(s.panel_state()["pages"] == 0, "no navigation while offline")
        s.control_panel(drop_probes=False)
        seen = s.wait_report("loaded", timeout=15)
        check(seen["target"] == s.panel_url, "the panel was opened after the retry")


def bridge(app):
    """The panel page gets the page global and the bridge; a forged message is not answered."""
    with Session(app) as s:
        s.start_panel()
        s.start_app()
        seen = s.wait_report("loaded")
        check(seen["target"] == s.panel_url, "window.__ZARNU_TARGET__ is the panel address: %r" % seen["target"])
        check(seen["bridge"], "window.zarnu is there")
        info = s.wait_report("app_info")
        check(info["ok"] and info["value"]["panelUrl"] == s.panel_url, "app_info answered: %r" % info)
        shown = s.wait_report("show_main")
        check(shown == {"ok": True, "value": None}, "show_main answered null: %r" % shown)
        unknown = s.wait_report("unknown")
        check(unknown == {"ok": False, "error": "Command no_such_command not allowed by ACL"},
              "an unknown name is refused: %r" % unknown)
        check(s.wait_report("keyless") == "no answer", "a message without the key is not answered")
        check(s.wait_report("event") == {"n": 1}, "an emitted event reaches the page's listener")


def hidden_start(app):
    """"--hidden" and the start-hidden marker start hidden; other spellings do not."""
    with Session(app, scenario="idle") as s:
        s.start_panel()

        def start(*args):
            s.control_panel(clear=True)
            s.start_app(*args)
            s.wait_report("loaded")  # the page runs, hidden or not
            time.sleep(0.5)
            visible = bool(s.visible_windows(MAIN_TITLE))
            code = s.stop_app()
            check(code == 0, "the app ended cleanly (%s)" % code)
            return visible

        check(not start("first", "--hidden", "last"), "--hidden, in any position, starts hidden")
        check(start("--HIDDEN"), "other letter case starts visible")
        marker = os.path.join(s.data_folder, "start-hidden")
        os.makedirs(s.data_folder, exist_ok=True)
        open(marker, "w").close()
        check(not start(), "the marker starts hidden")
        check(not os.path.exists(marker), "the marker is deleted")
        check(start(), "one marker hides one start")


def close_hides(app):
    """Closing the main window hides it; the process goes on and show_main brings it back."""
    with Session(app, scenario="remote") as s:
        s.start_panel()
        s.start_app()
        s.wait_report("loaded")
        window = s.main_window()
        wait_for(lambda: window in s.visible_windows(), 10, "the window to show")
        subprocess.run([os.environ["ZARNU_E2E_CLOSE_WINDOW"], str(window)], env=s.env, check=True, timeout=10)
        wait_for(lambda: window not in s.visible_windows(), 10, "the window to hide")
        time.sleep(0.5)
        check(s.app.poll() is None, "the process goes on")
        check(window in s.all_windows(), "the window still exists")
        s.control_panel(action={"command": "show_main"})
        check(s.wait_report("action:show_main") == {"ok": True, "value": None}, "show_main answered null")
        wait_for(lambda: window in s.visible_windows(), 10, "show_main to show the window again")


def window_state(app):
    """Size and position survive a restart; an off-screen position is not restored."""
    with Session(app, scenario="idle") as s:
        s.start_panel()
        s.start_app()
        s.wait_report("loaded")
        window = s.main_window()
        wait_for(lambda: window in s.visible_windows(), 10, "the window to show")
        s.x("xdotool", "windowsize", str(window), "1000", "700", check_result=True)
        s.x("xdotool", "windowmove", str(window), "130", "90", check_result=True)
        wait_for(lambda: s.geometry(window) == (130, 90, 1000, 700), 10, "the window to move")
        time.sleep(0.3)
        check(s.stop_app() == 0, "the app ended cleanly")
        with open(os.path.join(s.data_folder, ".window-state.json")) as f:
            saved = json.load(f)
        check(saved["main"]["width"] == 1000 and saved["main"]["height"] == 700, "size saved: %r" % saved)
        check((saved["main"]["x"], saved["main"]["y"]) == (130, 90), "position saved: %r" % saved)

        s.start_app()
        window = s.main_window()
        wait_for(lambda: s.geometry(window) == (130, 90, 1000, 700), 10,
                 "the saved geometry (have %r)" % (s.geometry(window),))
        check(s.stop_app() == 0, "the app ended cleanly")

        saved["main"].update({"x": 5000, "y": 5000})
        with open(os.path.join(s.data_folder, ".window-state.json"), "w") as f:
            json.dump(saved, f)
        s.start_app()
        window = s.main_window()
        wait_for(lambda: s.geometry(window)[2:] == (1000, 700), 10, "the saved size")
        x, y, _, _ = s.geometry(window)
        check(x < 1600 and y < 1000, "a position off every monitor is not applied: %r" % ((x, y),))


def late_panel_link(app):
    """The link that started the app reaches a panel that comes up only after the first 4 s."""
    with Session(app, scenario="events") as s:
        s.start_panel("--drop-probes")
        started = time.monotonic()
        s.start_app("zarnu-tiv://open/late")
        wait_for(lambda: s.panel_state()["probes"] >= 1, 15, "the first probe")
        # Past the 4 s with no page to hand the link to.
        time.sleep(max(0.0, 5.0 - (time.monotonic() - started)))
        check(not s.reports("listening"), "the panel was not up yet")
        s.control_panel(drop_probes=False)
        s.wait_report("listening", timeout=20)
        link = s.wait_report("event:deep-link", timeout=10)
        check(link == {"url": "zarnu-tiv://open/late"}, "the start-up link arrived: %r" % link)
        time.sleep(0.5)
        check(len(s.reports("event:deep-link")) == 1, "once: %r" % s.reports("event:deep-link"))


def deep_settings(app):
    """A settings.json nested 200,000 levels deep starts the app on the defaults, and the log says so."""
    with Session(app, scenario="remote") as s:
        os.makedirs(s.data_folder, exist_ok=True)
        deep = '{"display":' + "[" * 200_000 + "]" * 200_000 + ',"sound":false}'
        settings_file = os.path.join(s.data_folder, "settings.json")
        with open(settings_file, "w") as f:
            f.write(deep)
        s.start_panel()
        s.start_app()
        s.wait_report("loaded")
        s.control_panel(action={"command": "get_settings"})
        answer = s.wait_report("action:get_settings")
        defaults = {"sound": True,
                    "callerId": {"source": "off", "serialPort": None, "baudRate": 9600, "httpPort": 47115,
                                 "bringToFront": True},
                    "printer": {"name": None, "paperMm": 80, "autoPrint": False},
                    "display": {"monitor": None, "openOnStart": False}}
        check(answer == {"ok": True, "value": defaults}, "the default settings: %r" % answer)
        log_file = os.path.join(s.dir, "state", "app.zarnu.tiv.desktop", "logs", "zarnu.log")
        with open(log_file) as f:
            log = f.read()
        check("[zarnu_desktop_lib][WARN] settings.json cannot be used, starting with the default settings: "
              "JSON nested deeper than 256 levels\n" in log, "the log names the unusable file:\n" + log)
        with open(settings_file) as f:
            check(f.read() == deep, "the file is left for the user")
        check(s.stop_app() == 0, "the app ended cleanly")


def bench(app):
    """Figures: start to painted start page, and app_info round trips from the page."""
    with Session(app, scenario="bench") as s:
        started = time.monotonic()
        s.start_app()
        wait_for(lambda: s.pixel_counts(s.screenshot("start.png"), [NAVY])[0] > 500_000, 20,
                 "the start page to be painted", interval=0.01)
        painted = time.monotonic() - started
        s.start_panel()
        result = s.wait_report("bench", timeout=60)
        print("start to start page painted: %.0f ms (includes screenshot polling)" % (painted * 1000))
        print("app_info round trip over %d calls: mean %.3f ms; per call median %.3f ms, p99 %.3f ms "
              "(page clock); per call in batches of ten: median %.3f ms, p99 %.3f ms"
              % (result["calls"], result["mean_ms"], result["median_ms"], result["p99_ms"],
                 result["batch_median_ms"], result["batch_p99_ms"]))


if __name__ == "__main__":
    sys.exit(main({f.__name__: f for f in (start_page, offline_retry, bridge, hidden_start, close_hides,
                                          window_state, late_panel_link, deep_settings, bench)}))
