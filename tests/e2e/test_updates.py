#!/usr/bin/env python3
"""End-to-end tests of self-update: the app, copied into the session's folder so
that it may replace itself, against a loopback HTTPS update service that offers
9.9.9. The package is a small signed script standing in for the new version: it
writes down how it was started.

Usage: test_updates.py <executable> <case>"""
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Failure, Session, check, main, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
UPDATE_SERVICE = os.path.join(HERE, "..", "support", "update_service.py")
MAIN_TITLE = "\u0632\u0627\u0631\u0646\u0648"  # the first word of the main window's title
QUERY = "/api/app/desktop/update/linux/x86_64/1.0.0"


class UpdateService:
    """The service, its test authority and a minisign key, all in the session's folder."""

    def __init__(self, session):
        self.folder = os.path.join(session.dir, "service")
        os.makedirs(self.folder)
        self.process = subprocess.Popen([sys.executable, UPDATE_SERVICE, self.folder], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        port = self.process.stdout.readline().strip()
        check(port.isdigit(), "the update service did not start")
        self.url = "https://127.0.0.1:%s" % port
        self.minisign("-G", "-W", "-p", "key.pub", "-s", "key.sec")
        with open(os.path.join(self.folder, "key.pub"), "rb") as f:
            self.pubkey = base64.b64encode(f.read()).decode()

    def minisign(self, *args):
        subprocess.run(["minisign", *args], cwd=self.folder, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def sign(self, name):
        self.minisign("-S", "-s", "key.sec", "-m", name, "-x", name + ".minisig")
        with open(os.path.join(self.folder, name + ".minisig"), "rb") as f:
            return base64.b64encode(f.read()).decode()

    def offer(self, package, signature, times=None):
        """Offers 9.9.9 with the package; `times` answers, then 204."""
        release = {"status": 200, "body": json.dumps({
            "version": "9.9.9", "notes": "the stand-in", "pub_date": "2026-01-31T08:05:09Z",
            "platforms": {"linux-x86_64-bin": {"url": self.url + "/package", "signature": signature}}})}
        answers = [release] * times + [{"status": 204}] if times else [release]
        self.routes({QUERY: answers, "/package": [{"status": 200, "file": package}]})

    def routes(self, routes):
        path = os.path.join(self.folder, "routes.json")
        with open(path + ".tmp", "w") as f:
            json.dump(routes, f)
        os.replace(path + ".tmp", path)

    def requests(self):
        try:
            with open(os.path.join(self.folder, "requests.jsonl")) as f:
                return [json.loads(line) for line in f]
        except OSError:
            return []

    def stop(self):
        Session._stop(self.process)


def stand_in(service, out, then_exec=None):
    """The new version's stand-in: writes its arguments, one a line, and whether
    the start-hidden marker is there; then ends, or becomes `then_exec`."""
    lines = ["#!/bin/sh",
             "out='%s'" % out,
             ": > \"$out.tmp\"",
             "for arg in \"$@\"; do printf 'arg %s\\n' \"$arg\" >> \"$out.tmp\"; done",
             "[ -e \"$XDG_DATA_HOME/app.zarnu.tiv.desktop/start-hidden\" ] && echo marker >> \"$out.tmp\"",
             "mv \"$out.tmp\" \"$out\""]
    lines.append("exec '%s'" % then_exec if then_exec else "exit 0")
    path = os.path.join(service.folder, "stand-in.sh")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return "stand-in.sh"


def prepare(s, app, service, first_wait=600):
    """The app's own copy, and the variables that point it at the service."""
    folder = os.path.join(s.dir, "app")
    os.makedirs(folder)
    s.app_path = os.path.join(folder, "zarnu-tiv")
    shutil.copy2(app, s.app_path)
    s.env.pop("CURL_CA_BUNDLE", None)  # would come before SSL_CERT_FILE
    s.env.update({
        "SSL_CERT_FILE": os.path.join(service.folder, "ca.pem"),
        "ZARNU_E2E_UPDATE_ENDPOINT": service.url + "/api/app/desktop/update/{{target}}/{{arch}}/{{current_version}}",
        "ZARNU_E2E_UPDATE_PUBKEY": service.pubkey,
        "ZARNU_E2E_UPDATE_FIRST_WAIT": str(first_wait),
    })


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_out(out):
    with open(out) as f:
        return f.read().splitlines()


def check_and_install(app):
    """check_update offers 9.9.9; install_update puts the stand-in in place and it
    runs with the original arguments."""
    with Session(app, scenario="remote") as s:
        service = UpdateService(s)
        try:
            prepare(s, app, service)
            out = os.path.join(s.dir, "stand-in.out")
            service.offer(stand_in(service, out), service.sign("stand-in.sh"))
            s.start_panel()
            s.start_app("first", "two words")
            s.wait_report("loaded")

            s.control_panel(action={"command": "check_update"})
            reply = s.wait_report("action:check_update")
            check(reply["ok"], "check_update answered: %r" % reply)
            check(list(reply["value"].items()) == [("available", True), ("version", "9.9.9"),
                                                   ("notes", "the stand-in")], "the reply: %r" % reply)
            queries = [r for r in service.requests() if r["path"] == QUERY]
            check(queries and queries[0]["accept"] == "application/json", "asked for JSON: %r" % queries)
            check(queries[0]["user_agent"] == "ZarnuUpdater/1.0.0", "the updater's own agent: %r" % queries)

            s.control_panel(action={"command": "install_update"})
            wait_for(lambda: os.path.exists(out), 30, "the stand-in to run")
            check(read_out(out) == ["arg first", "arg two words"], "started with the same arguments: %r"
                  % read_out(out))
            check(s.app.wait(10) == 0, "the process became the stand-in and ended with it")
            s.app = None
            with open(s.app_path) as f:
                check(f.read().startswith("#!/bin/sh"), "the program's file is the new version")
            check(os.stat(s.app_path).st_mode & 0o777 == 0o755, "with the program's mode")
            check(len(os.listdir(os.path.dirname(s.app_path))) == 1, "nothing left beside it")
            check(not os.path.exists(os.path.join(s.data_folder, "start-hidden")), "no marker from the command")
            check("[zarnu_desktop_lib::updates][INFO] installing update 9.9.9" in s.app_output(),
                  "the install was logged")
            package = [r for r in service.requests() if r["path"] == "/package"]
            check(package and package[0]["accept"] == "application/octet-stream", "the package: %r" % package)
        finally:
            service.stop()


def bad_signature(app):
    """A package whose signature does not verify is not installed and the app keeps running."""
    with Session(app, scenario="remote") as s:
        service = UpdateService(s)
        try:
            prepare(s, app, service)
            out = os.path.join(s.dir, "stand-in.out")
            package = stand_in(service, out)
            with open(os.path.join(service.folder, "other"), "w") as f:
                f.write("not the package\n")
            service.offer(package, service.sign("other"))
            before = digest(s.app_path)
            s.start_panel()
            s.start_app()
            s.wait_report("loaded")
            s.control_panel(action={"command": "install_update"})
            reply = s.wait_report("action:install_update")
            check(reply == {"ok": False, "error": "the update package does not match its signature"},
                  "install_update failed with the signature's text: %r" % reply)
            check(s.app.poll() is None, "the app keeps running")
            check(digest(s.app_path) == before, "the program is unchanged")
            check(not os.path.exists(out), "the package never ran")
            s.control_panel(action={"command": "show_main"})
            check(s.wait_report("action:show_main") == {"ok": True, "value": None}, "the app still answers")
        finally:
            service.stop()


def loop_installs_hidden(app):
    """With the main window hidden, the background loop installs, writes the
    marker and restarts; the next start comes up hidden as the one instance and
    deletes the marker."""
    with Session(app, scenario="idle") as s:
        service = UpdateService(s)
        try:
            prepare(s, app, service, first_wait=1)
            # What the stand-in becomes: the program as it was, started without
            # arguments, so that only the marker can hide its window.
            real = os.path.join(s.dir, "real", "zarnu-tiv")
            os.makedirs(os.path.dirname(real))
            shutil.copy2(app, real)
            out = os.path.join(s.dir, "stand-in.out")
            # The loop's check and the install's own, then nothing more.
            service.offer(stand_in(service, out, then_exec=real), service.sign("stand-in.sh"), times=2)
            s.start_panel()
            s.start_app("--hidden")
            wait_for(lambda: os.path.exists(out), 40, "the loop to install the stand-in")
            # The old program is gone by now; what reports from here on is the new one.
            s.control_panel(clear=True)
            check(read_out(out) == ["arg --hidden", "marker"], "restarted with its arguments and the marker: %r"
                  % read_out(out))

            s.wait_report("loaded")
            s.main_window()
            check(not s.visible_windows(MAIN_TITLE), "the restarted program starts hidden")
            marker = os.path.join(s.data_folder, "start-hidden")
            wait_for(lambda: not os.path.exists(marker), 10, "the marker to be deleted")
            check(s.app.poll() is None, "the restarted program runs")

            env = dict(s.env)
            env["ZARNU_E2E_PANEL_URL"] = s.panel_url
            second = subprocess.run([real], env=env, cwd=s.dir, capture_output=True, text=True, timeout=20)
            check(second.returncode == 0, "a second start hands over and ends: %s" % second.returncode)
            wait_for(lambda: s.visible_windows(MAIN_TITLE), 10,
                     "the restarted program, the one instance, to show its window")
        finally:
            service.stop()


if __name__ == "__main__":
    sys.exit(main({f.__name__: f for f in (check_and_install, bad_signature, loop_installs_hidden)}))
