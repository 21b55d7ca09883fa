"""End-to-end harness: the real executable under a private Xvfb, a private
session bus, private XDG folders and the loopback test panel.

Everything started here runs in a temporary folder and is stopped by PID when
the session ends. Nothing listens anywhere but on loopback.
"""
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PANEL_SERVER = os.path.join(HERE, "..", "panel", "panel_server.py")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def read_line(process, timeout, what):
    """The next line a helper process prints, without its line end."""
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    check(ready, "timed out waiting for " + what)
    return process.stdout.readline().strip()


class Session:
    """One private desktop. Use as a context manager."""

    def __init__(self, app, scenario="basic", width=1600, height=1000):
        self.app_path = os.path.abspath(app)
        self.scenario = scenario
        self.size = (width, height)
        self.dir = tempfile.mkdtemp(prefix="zarnu-e2e-")
        self.env = None
        self.xvfb = None
        self.dbus_pid = None
        self.panel = None
        self.panel_port = None
        self.app = None
        self.app_log = None
        self.window_manager = None

    # -- set-up -----------------------------------------------------------
    def __enter__(self):
        try:
            self._start_display()
            self._start_bus()
            self.panel_port = self._reserve_panel_port()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_display(self):
        # Xvfb picks a free display number itself and reports it on a pipe, so
        # sessions running side by side never race for the same number.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while time.monotonic() < deadline and not number.endswith(b"\n"):
                chunk = pipe.read(16)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit() or self.xvfb.poll() is not None:
            self._stop(self.xvfb)
            raise Failure("Xvfb did not start")
        self.display = ":%d" % int(number)
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        for folder in ("home", "data", "state", "config", "cache", "runtime"):
            os.makedirs(os.path.join(self.dir, folder), exist_ok=True)
        os.chmod(runtime, 0o700)
        self.env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "XDG_STATE_HOME": os.path.join(self.dir, "state"),
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })

    def start_window_manager(self):
        """Openbox on the display, so that focus and stacking are real."""
        log_path = os.path.join(self.dir, "openbox.log")
        log = open(log_path, "ab")
        launches = 0

        def running():
            nonlocal launches
            # Openbox now and then gives up at start on a busy machine; it is
            # started again, and what it said goes into the failure.
            if self.window_manager is None or self.window_manager.poll() is not None:
                if launches == 3:
                    with open(log_path, errors="replace") as said:
                        raise Failure("the window manager ended at start three times: " + said.read()[-2000:])
                launches += 1
                self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                       stdout=log, stderr=log)
            return "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout

        try:
            wait_for(running, 30, "the window manager")
        except Failure as failure:
            with open(log_path, errors="replace") as said:
                raise Failure("%s; it said: %s" % (failure, said.read()[-2000:])) from None
        finally:
            log.close()

    def _start_bus(self):
        out = subprocess.run(["dbus-launch", "--sh-syntax"], env=self.env, capture_output=True, text=True,
                             timeout=10, check=True).stdout
        for line in out.splitlines():
            if line.startswith("DBUS_SESSION_BUS_ADDRESS="):
                self.env["DBUS_SESSION_BUS_ADDRESS"] = line.split("=", 1)[1].rstrip(";").strip("'")
            if line.startswith("DBUS_SESSION_BUS_PID="):
                self.dbus_pid = int(line.split("=", 1)[1].rstrip(";"))

    def _reserve_panel_port(self):
        import socket
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            return probe.getsockname()[1]

    @property
    def panel_url(self):
        return "http://127.0.0.1:%d" % self.panel_port

    @property
    def data_folder(self):
        return os.path.join(self.dir, "data", "app.zarnu.tiv.desktop")

    def start_panel(self, *extra):
        self.panel = subprocess.Popen(
            [sys.executable, PANEL_SERVER, "--port", str(self.panel_port), "--scenario", self.scenario, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.panel.stdout.readline()
        check(line.strip() == str(self.panel_port), "the test panel did not start")

    def stop_panel(self):
        self._stop(self.panel)
        self.panel = None

    def start_app(self, *args):
        env = dict(self.env)
        env["ZARNU_E2E_PANEL_URL"] = self.panel_url
        self.app_log = open(os.path.join(self.dir, "app-%d.log" % time.monotonic_ns()), "w+")
        self.app = subprocess.Popen([self.app_path, *args], env=env, stdout=self.app_log,
                                    stderr=subprocess.STDOUT, cwd=self.dir)
        return self.app

    def stop_app(self, sig=signal.SIGTERM, timeout=10):
        """Asks the app to end its loop; returns its exit code."""
        if not self.app:
            return None
        if self.app.poll() is None:
            self.app.send_signal(sig)
        try:
            code = self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            self.app.kill()
            code = self.app.wait()
            raise Failure("the app did not end after a signal")
        self.app = None
        return code

    def app_output(self):
        if not self.app_log:
            return ""
        self.app_log.flush()
        with open(self.app_log.name) as f:
            return f.read()

    def control_panel(self, **settings):
        request = urllib.request.Request(self.panel_url + "/control", data=json.dumps(settings).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=5):
            pass

    # -- what the panel saw ---------------------------------------------------
    def panel_state(self):
        with urllib.request.urlopen(self.panel_url + "/reports", timeout=5) as response:
            return json.loads(response.read())

    def reports(self, kind=None):
        try:
            found = self.panel_state()["reports"]
        except OSError:
            return []
        return [r["data"] for r in found if kind is None or r["kind"] == kind]

    def wait_report(self, kind, timeout=40):
        def get():
            self._check_app_alive()
            found = self.reports(kind)
            return found[0] if found else None
        try:
            return wait_for(lambda: (lambda r: [r] if r is not None else None)(get()), timeout,
                            "the panel's report " + kind)[0]
        except Failure:
            raise Failure("no report %s; app output:\n%s" % (kind, self.app_output()))

    def _check_app_alive(self):
        if self.app and self.app.poll() is not None:
            raise Failure("the app ended with %s; output:\n%s" % (self.app.returncode, self.app_output()))

    # -- the screen -------------------------------------------------------------
    def x(self, *command, check_result=False):
        result = subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=15)
        if check_result and result.returncode != 0:
            raise Failure("%s failed: %s" % (command[0], result.stderr))
        return result

    def gdbus(self, *args):
        """A method call on the session's bus; gdbus's printed reply."""
        result = subprocess.run(["gdbus", "call", "--session", *args], env=self.env, capture_output=True,
                                text=True, timeout=10)
        check(result.returncode == 0, "gdbus %s failed: %s" % (args, result.stderr))
        return result.stdout

    def visible_windows(self, name="."):
        result = self.x("xdotool", "search", "--onlyvisible", "--name", name)
        return [int(w) for w in result.stdout.split()]

    def all_windows(self, name="."):
        result = self.x("xdotool", "search", "--name", name)
        return [int(w) for w in result.stdout.split()]

    def main_window(self, timeout=30):
        title = "\u0632\u0627\u0631\u0646\u0648"
        return wait_for(lambda: self.all_windows(title), timeout, "the main window")[0]

    def geometry(self, window):
        out = self.x("xdotool", "getwindowgeometry", "--shell", str(window), check_result=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, name="screen.png"):
        path = os.path.join(self.dir, name)
        self.x("import", "-window", "root", path, check_result=True)
        return path

    def pixel_counts(self, png, colours, tolerance=6):
        """About how many pixels of the screenshot are near each RGB colour: every
        8th pixel each way is looked at (no blending), and the counts scaled up."""
        out = subprocess.run(["convert", png, "-sample", "12.5%", "-depth", "8", "rgb:-"], capture_output=True,
                             timeout=30, check=True).stdout
        counts = [0] * len(colours)
        for i in range(0, len(out) - 2, 3):
            r, g, b = out[i], out[i + 1], out[i + 2]
            for index, (cr, cg, cb) in enumerate(colours):
                if abs(r - cr) <= tolerance and abs(g - cg) <= tolerance and abs(b - cb) <= tolerance:
                    counts[index] += 64
        return counts

    # -- tear-down ----------------------------------------------------------------
    @staticmethod
    def _stop(process):
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        if self.app:
            self._stop(self.app)
        self._stop(self.panel)
        self._stop(self.window_manager)
        if self.dbus_pid:
            try:
                os.kill(self.dbus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self._stop(self.xvfb)
        if self.app_log:
            self.app_log.close()
        if os.environ.get("ZARNU_E2E_KEEP"):
            print("kept", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


def main(cases):
    """Runs the case named on the command line: <script> <executable> <case>."""
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        print("usage: %s <executable> <%s>" % (sys.argv[0], "|".join(cases)), file=sys.stderr)
        return 2
    try:
        cases[sys.argv[2]](sys.argv[1])
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        return 1
    print("ok")
    return 0
