#!/usr/bin/env python3
"""End-to-end tests of notifications, the click-through, the chime and the badge:
the app on the test panel with a stand-in notification service on the private
session bus, a stand-in tray watcher, openbox for real focus and a PulseAudio
null sink for sound.
Usage: test_notify.py <executable> <case>"""
import json
import os
import select
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, check, main, read_line, wait_for  # noqa: E402

MAIN_TITLE = "\u0632\u0627\u0631\u0646\u0648"  # the first word of the main window's title
# "زارنو کسب‌وکار", the plain tooltip; gdbus prints the zero-width non-joiner escaped.
PLAIN_TOOLTIP = "'\u0632\u0627\u0631\u0646\u0648 \u06a9\u0633\u0628\\u200c\u0648\u06a9\u0627\u0631'"
# " · ۵ مورد در انتظار"
FIVE_WAITING = " \u00b7 \u06f5 \u0645\u0648\u0631\u062f \u062f\u0631 \u0627\u0646\u062a\u0638\u0627\u0631'"
URL = "https://panel.example/orders/7?tab=open"
ORANGE = 0xFFF26B1D  # the dot as _NET_WM_ICON holds it: alpha, red, green, blue
RATE = 48000


# -- helpers -------------------------------------------------------------------

def act(s, command, args=None, timeout=30):
    """Has the page call `command`; returns its {ok, value|error}."""
    kind = "action:" + command
    before = len(s.reports(kind))
    s.control_panel(action={"command": command, "args": args or {}})
    return wait_for(lambda: (lambda found: found[before:] and [found[before]])(s.reports(kind)), timeout,
                    "the page's " + command)[0]


def listen(s, event):
    s.control_panel(action={"listen": event})
    s.wait_report("listening:" + event)


class Helper:
    """A stand-in process that prints "ready" and then a line per thing it saw."""

    def __init__(self, s, *command):
        self.process = subprocess.Popen(list(command), env=s.env, stdout=subprocess.PIPE, text=True)
        check(read_line(self.process, 10, command[0]) == "ready", "%s is ready" % os.path.basename(command[0]))

    def line(self, timeout=10, what="a line"):
        return read_line(self.process, timeout, what)

    def quiet(self, seconds):
        ready, _, _ = select.select([self.process.stdout], [], [], seconds)
        return not ready

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)


def notification_service(s, *args):
    return Helper(s, os.environ["ZARNU_E2E_NOTIFICATION_SERVICE"], *args)


def tray_watcher(s):
    return Helper(s, os.environ["ZARNU_E2E_SNI_WATCHER"])


def tray_tooltip(s, item):
    return s.gdbus("--dest", item, "--object-path", "/StatusNotifierItem", "--method",
                   "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip")


def tray_click(s, item):
    s.gdbus("--dest", item, "--object-path", "/StatusNotifierItem", "--method",
            "org.kde.StatusNotifierItem.Activate", "0", "0")


def window_icons(s, window):
    """_NET_WM_ICON of the window as [(width, height, [ARGB, ...]), ...]."""
    out = s.x("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON").stdout
    if "=" not in out:
        return []
    values = [int(v) for v in out.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]
    icons = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons.append((width, height, values[2:2 + width * height]))
        values = values[2 + width * height:]
    return icons


class Sink:
    """A PulseAudio daemon with a null sink, in the session's private runtime
    folder, and recordings of what the sink plays."""

    def __init__(self, s):
        self.s = s
        socket = os.path.join(s.env["XDG_RUNTIME_DIR"], "pulse", "native")
        self.daemon = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "-L", "module-null-sink sink_name=testsink", "-L", "module-native-protocol-unix"],
            env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.env["PULSE_SERVER"] = "unix:" + socket
        wait_for(lambda: self.daemon.poll() is None and subprocess.run(
            ["pactl", "info"], env=s.env, capture_output=True, timeout=10).returncode == 0, 15, "PulseAudio")
        self.recorder = None
        self.path = os.path.join(s.dir, "sink.raw")

    def record(self):
        self.output = open(self.path, "wb")
        self.recorder = subprocess.Popen(
            ["parec", "--device=testsink.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1", "--raw"],
            env=self.s.env, stdout=self.output, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.getsize(self.path) > 0, 10, "the recording to start")

    def samples(self, start=0):
        """The recorded samples from sample `start` on."""
        self.output.flush()
        with open(self.path, "rb") as f:
            f.seek(start * 2)
            data = f.read()
        data = data[:len(data) // 2 * 2]
        return list(struct.unpack("<%dh" % (len(data) // 2), data))

    def length(self):
        return os.path.getsize(self.path) // 2

    def stop(self):
        for process in (self.recorder, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait(5)


def loud_span(samples, threshold=1000):
    loud = [i for i, v in enumerate(samples) if abs(v) > threshold]
    return (loud[0], loud[-1]) if loud else None


def measure_tones(samples):
    """The sound as [(frequency Hz, duration ms), ...], one entry per run of
    periods of about the same length, from upward zero crossings."""
    start, end = loud_span(samples)
    crossings = [i + samples[i] / (samples[i] - samples[i + 1])
                 for i in range(start, end) if samples[i] < 0 <= samples[i + 1]]
    runs = []  # [first crossing, last crossing, number of periods]
    for a, b in zip(crossings, crossings[1:]):
        if runs and abs((b - a) - (runs[-1][1] - runs[-1][0]) / runs[-1][2]) < 2:
            runs[-1][1] = b
            runs[-1][2] += 1
        else:
            runs.append([a, b, 1])
    runs = [r for r in runs if r[2] >= 5]  # a stray period at an edge is no tone
    check(runs, "the sound has tones")
    tones = []
    for index, (first, last, periods) in enumerate(runs):
        begin = start if index == 0 else first
        finish = end if index == len(runs) - 1 else runs[index + 1][0]
        tones.append((RATE * periods / (last - first), 1000.0 * (finish - begin) / RATE))
    return tones


# -- cases -----------------------------------------------------------------------

def notify_service(app):
    """notify reaches the service with the exact texts and the app's identity; a
    refusing or missing service is the reply."""
    with Session(app, scenario="remote") as s:
        service = notification_service(s)
        try:
            s.start_panel()
            s.start_app()
            s.wait_report("loaded")
            title = "\u0633\u0641\u0627\u0631\u0634 \u062a\u0627\u0632\u0647 \"7\""
            body = "line one\nline two \u2014 <b>not markup</b> & \u06f1\u06f2"
            reply = act(s, "notify", {"input": {"title": title, "body": body, "url": URL, "chime": False}})
            check(reply == {"ok": True, "value": None}, "notify answered null: %r" % reply)
            seen = json.loads(service.line(what="the Notify call"))
            del seen["at_ns"]
            check(seen == {"app": "Zarnu Tiv", "replaces": 0, "icon": "", "summary": title, "body": body,
                           "actions": [], "hints": {"desktop-entry": "app.zarnu.tiv.desktop-zarnu-tiv-handler"}, "timeout": -1,
                           "refused": False}, "the service got title and body only: %r" % seen)
            check(service.quiet(0.5), "one call for one notification")
            service.stop()

            service = notification_service(s, "--refuse")
            reply = act(s, "notify", {"input": ["t", "b", None]})
            check(reply == {"ok": False, "error": "notifications are switched off"}, "the refusal: %r" % reply)
            check(json.loads(service.line(what="the refused call"))["refused"], "the call reached the service")
            service.stop()

            reply = act(s, "notify", {"input": {"title": "t", "body": "b"}})
            check(reply == {"ok": False, "error": "The name org.freedesktop.Notifications was not provided by any "
                                                  ".service files"}, "no service: %r" % reply)
        finally:
            service.stop()


def click_through(app):
    """A notification with a URL while the window is hidden becomes one
    "notification-click" when a tray click brings the window back."""
    with Session(app, scenario="remote") as s:
        s.start_window_manager()
        watcher = tray_watcher(s)
        service = notification_service(s)
        try:
            s.start_panel()
            s.start_app("--hidden")
            item = watcher.line(20, "the icon to register")
            s.wait_report("loaded")
            listen(s, "notification-click")
            check(not s.visible_windows(MAIN_TITLE), "the window starts hidden")

            check(act(s, "notify", {"input": {"title": "t", "body": "b", "url": URL}})["ok"], "notify answered")
            service.line(what="the Notify call")
            time.sleep(0.5)
            check(not s.reports("event:notification-click"), "no click before the window comes back")

            tray_click(s, item)
            wait_for(lambda: s.visible_windows(MAIN_TITLE), 10, "the tray click to show the window")
            click = s.wait_report("event:notification-click", timeout=10)
            check(click == {"url": URL}, "the click carries the URL: %r" % click)

            # The slot is empty now: hiding and showing the window again emits nothing.
            window = s.main_window()
            subprocess.run([os.environ["ZARNU_E2E_CLOSE_WINDOW"], str(window)], env=s.env, check=True, timeout=10)
            wait_for(lambda: window not in s.visible_windows(), 10, "the window to hide")
            tray_click(s, item)
            wait_for(lambda: window in s.visible_windows(), 10, "the window to come back")
            time.sleep(1.0)
            check(len(s.reports("event:notification-click")) == 1,
                  "one click only: %r" % s.reports("event:notification-click"))
        finally:
            service.stop()
            watcher.stop()


def badge(app):
    """set_badge 5 puts the dot on the window's icon and the Persian count in the
    tray's tooltip; 0 takes both away."""
    with Session(app, scenario="remote") as s:
        watcher = tray_watcher(s)
        try:
            s.start_panel()
            s.start_app()
            item = watcher.line(20, "the icon to register")
            s.wait_report("loaded")
            window = s.main_window()
            plain = wait_for(lambda: window_icons(s, window), 10, "the window's icon")
            check(PLAIN_TOOLTIP in tray_tooltip(s, item), "the plain tooltip: %r" % tray_tooltip(s, item))

            check(act(s, "set_badge", {"count": 5}) == {"ok": True, "value": None}, "set_badge 5 answered null")
            marked = window_icons(s, window)
            check([icon[:2] for icon in marked] == [icon[:2] for icon in plain], "the same icon sizes")
            for (width, height, pixels), (_, _, before) in zip(marked, plain):
                side = min(width, height) // 2
                centre = (height - side + side // 2) * width + (width - side + side // 2)
                check(pixels[centre] == ORANGE, "the dot's middle is orange: %08x" % pixels[centre])
                check(pixels[:width * (height - side)] == before[:width * (height - side)],
                      "the upper half is the plain icon")
                check(pixels[(height - 1) * width + width - 1] == before[(height - 1) * width + width - 1],
                      "the dot's transparent corner leaves the icon as it was")
            tooltip = tray_tooltip(s, item)
            check(PLAIN_TOOLTIP[:-1] + FIVE_WAITING in tooltip, "the count in the tooltip: %r" % tooltip)

            check(act(s, "set_badge", {"count": 0}) == {"ok": True, "value": None}, "set_badge 0 answered null")
            check(window_icons(s, window) == plain, "the plain icon is back")
            check(PLAIN_TOOLTIP in tray_tooltip(s, item), "the plain tooltip is back: %r" % tray_tooltip(s, item))
            bad = act(s, "set_badge", {"count": -1})
            check(bad == {"ok": False, "error": "invalid args `count` for command `set_badge`: invalid value: "
                                                "integer `-1`, expected u32"}, "a negative count: %r" % bad)
        finally:
            watcher.stop()


def chime(app):
    """The chime is heard as 880 Hz then 1318.5 Hz; without `sound` or `chime` nothing is."""
    with Session(app, scenario="remote") as s:
        sink = Sink(s)
        service = notification_service(s)
        try:
            s.start_panel()
            s.start_app()
            s.wait_report("loaded")
            sink.record()

            def notify_and_listen(chime_asked, seconds):
                start = sink.length()
                check(act(s, "notify", {"input": {"title": "t", "body": "b", "chime": chime_asked}})["ok"],
                      "notify answered")
                time.sleep(seconds)
                return sink.samples(start)

            start = sink.length()
            check(act(s, "notify", {"input": {"title": "t", "body": "b", "chime": True}})["ok"], "notify answered")

            def ended():
                span = loud_span(sink.samples(start))
                return span and sink.length() - start - span[1] > RATE // 2
            wait_for(ended, 20, "the chime to be heard and to end")
            tones = measure_tones(sink.samples(start))
            check(len(tones) == 2, "two tones: %r" % tones)
            (f1, d1), (f2, d2) = tones
            check(abs(f1 - 880) < 4 and abs(f2 - 1318.5) < 6, "880 Hz, then 1318.5 Hz: %r" % tones)
            check(abs(d1 - 140) < 15 and abs(d2 - 260) < 15, "about 140 ms, then about 260 ms: %r" % tones)

            silent = notify_and_listen(False, 3)
            check(not loud_span(silent, 300), "chime false plays nothing")
            check(act(s, "set_settings", {"patch": {"sound": False}})["ok"], "sound switched off")
            silent = notify_and_listen(True, 3)
            check(not loud_span(silent, 300), "sound off plays nothing")
            check(s.app.poll() is None, "the app goes on")
        finally:
            service.stop()
            sink.stop()


def chime_without_audio(app):
    """With no audio server at all notify still answers null."""
    with Session(app, scenario="remote") as s:
        s.env["PULSE_SERVER"] = "unix:" + os.path.join(s.dir, "no-such-server")
        service = notification_service(s)
        try:
            s.start_panel()
            s.start_app()
            s.wait_report("loaded")
            for _ in range(2):
                reply = act(s, "notify", {"input": {"title": "t", "body": "b", "chime": True}})
                check(reply == {"ok": True, "value": None}, "notify answered null: %r" % reply)
            time.sleep(3)
            check(s.app.poll() is None, "the app goes on")
        finally:
            service.stop()


def bench(app):
    """Figures, run by hand: notify from the page to the service over 200 calls,
    and the chime's first sample at the sink after the call."""
    with Session(app, scenario="notify_bench") as s:
        sink = Sink(s)
        service = notification_service(s)
        arrivals = {}
        chunks = []  # (wall-clock seconds at arrival, samples recorded up to then)

        def collect_calls():
            for line in service.process.stdout:
                seen = json.loads(line)
                arrivals[seen["summary"]] = seen["at_ns"] / 1e9

        def collect_sound(recorder):
            while True:
                data = recorder.stdout.read1(4096)
                if not data:
                    return
                chunks.append((time.time(), data))

        threading.Thread(target=collect_calls, daemon=True).start()
        recorder = subprocess.Popen(
            ["parec", "--device=testsink.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1", "--raw",
             "--latency-msec=2"], env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=collect_sound, args=(recorder,), daemon=True).start()
        try:
            s.start_panel()
            s.start_app()
            result = s.wait_report("bench", timeout=120)
            time.sleep(1.0)
            delays = sorted((arrivals[title] - at / 1000.0) * 1000 for title, at in result["calls"].items())
            trips = sorted(result["round_trips_ms"])
            print("notify, page call to the service receiving it, over %d calls: median %.2f ms, p99 %.2f ms; "
                  "page round trip median %.2f ms, p99 %.2f ms"
                  % (len(delays), delays[len(delays) // 2], delays[int(len(delays) * 0.99)],
                     trips[len(trips) // 2], trips[int(len(trips) * 0.99)]))

            # When each loud stretch began, from the arrival times of the recorded chunks.
            starts = []
            quiet_since = 0
            for arrived, data in chunks:
                samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])
                for index, value in enumerate(samples):
                    if abs(value) > 1000:
                        if quiet_since > RATE // 10 or not starts:
                            starts.append(arrived - (len(samples) - index) / RATE)
                        quiet_since = 0
                    else:
                        quiet_since += 1
            latencies = []
            for at in result["chimes"]:
                later = [start for start in starts if start >= at / 1000.0 - 0.005]
                if later:
                    latencies.append((later[0] - at / 1000.0) * 1000)
            print("chime, page call to the first sample at the sink: %s ms (first call first)"
                  % ", ".join("%.1f" % v for v in latencies))
        finally:
            recorder.terminate()
            service.stop()
            sink.stop()


if __name__ == "__main__":
    sys.exit(main({f.__name__: f for f in (notify_service, click_through, badge, chime, chime_without_audio,
                                          bench)}))
