#!/usr/bin/env python3
"""A stand-in for the hosted panel, served on loopback for end-to-end tests and
for trying the app by hand (scripts/run-dev.sh).

Pages call the app through window.zarnu and post what they saw to /report;
tests read the reports back from /reports. The page at "/" runs the scenario
script chosen with --scenario (or POST /control {"scenario": name}); scenarios
live in tests/panel/scenarios/<name>.js. "/display" is the second display's page.

Usage: panel_server.py [--port N] [--port-file PATH] [--scenario NAME] [--drop-probes]
With --port 0 (the default) a free port is chosen; it is printed on the first
line of standard output and written to --port-file when given.
"""
import argparse
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios")

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Test panel</title>
<style>html,body{margin:0;height:100%;background:#1d7a3a;color:#fff;font:20px sans-serif}</style>
</head><body><h1 id="state">test panel</h1>
<script src="/panel.js"></script>
<script src="/scenario.js"></script>
</body></html>
"""

# The second display's page, the same for every scenario.
DISPLAY_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Test panel display</title>
<style>html,body{margin:0;height:100%;background:#20307a;color:#fff;font:20px sans-serif}</style>
</head><body><h1>display</h1>
<script src="/panel.js"></script>
<script src="/display.js"></script>
</body></html>
"""

# Reports what the display page sees, then the answer of one command it calls.
DISPLAY_JS = """
(async function () {
  panel.report("display:loaded", {
    href: location.href,
    bridge: typeof window.zarnu === "object" && typeof window.zarnu.invoke === "function",
    target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__,
    userAgent: navigator.userAgent
  });
  if (window.zarnu) panel.report("display:list_monitors", await panel.call("list_monitors"));
})();
"""

# Helpers every scenario can use.
PANEL_JS = """
window.panel = {
  report: function (kind, data) {
    return fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"},
                             body: JSON.stringify({kind: kind, data: data === undefined ? null : data})});
  },
  // Settles with {ok, value} or {ok: false, error}; never rejects.
  call: function (command, args) {
    return window.zarnu.invoke(command, args).then(
      function (value) { return {ok: true, value: value}; },
      function (error) { return {ok: false, error: error}; });
  },
  // Runs the commands that the test queues (POST /control {"action": ...}), one
  // at a time, and reports each answer as "action:<command>"; never returns.
  serveActions: async function () {
    for (;;) {
      var action = null;
      try {
        action = await (await fetch("/action", {cache: "no-store"})).json();
      } catch (error) {
        action = null;
      }
      if (action && action.listen) {
        var name = action.listen;
        await window.zarnu.listen(name, function (event) { panel.report("event:" + name, event.payload); });
        panel.report("listening:" + name, true);
      } else if (action) {
        panel.report("action:" + action.command, await panel.call(action.command, action.args));
      } else {
        await new Promise(function (resolve) { setTimeout(resolve, 100); });
      }
    }
  },
  // Resolves "answered" or "no answer" after `ms`.
  settlesWithin: function (promise, ms) {
    return Promise.race([
      promise.then(function () { return "answered"; }, function () { return "answered"; }),
      new Promise(function (resolve) { setTimeout(function () { resolve("no answer"); }, ms); })]);
  }
};
"""


class State:
    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.scenario = scenario
        self.reports = []
        self.probes = 0
        self.pages = 0
        self.display_pages = 0
        self.drop_probes = False
        self.actions = []


def make_handler(state):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # keep test output quiet
            pass

        def send(self, status, body, content_type="text/plain; charset=utf-8"):
            data = body.encode("utf-8") if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/manifest.json":
                with state.lock:
                    state.probes += 1
                    drop = state.drop_probes
                if drop:
                    # A network failure as the page sees it: no response at all.
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
                self.send(200, "{}", "application/json")
            elif path == "/" or path == "/index.html":
                with state.lock:
                    state.pages += 1
                self.send(200, PAGE, "text/html; charset=utf-8")
            elif path == "/display":
                with state.lock:
                    state.display_pages += 1
                self.send(200, DISPLAY_PAGE, "text/html; charset=utf-8")
            elif path == "/display.js":
                self.send(200, DISPLAY_JS, "text/javascript")
            elif path == "/panel.js":
                self.send(200, PANEL_JS, "text/javascript")
            elif path == "/scenario.js":
                with state.lock:
                    name = state.scenario
                file = os.path.join(SCENARIOS, os.path.basename(name) + ".js")
                if os.path.exists(file):
                    with open(file, "rb") as f:
                        self.send(200, f.read(), "text/javascript")
                else:
                    self.send(404, "no scenario " + name)
            elif path == "/action":
                with state.lock:
                    action = state.actions.pop(0) if state.actions else None
                self.send(200, json.dumps(action), "application/json")
            elif path == "/reports":
                with state.lock:
                    body = json.dumps({"reports": state.reports, "probes": state.probes, "pages": state.pages,
                                       "display_pages": state.display_pages})
                self.send(200, body, "application/json")
            else:
                self.send(404, "not found")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length)
            try:
                message = json.loads(body or b"null")
            except ValueError:
                self.send(400, "bad json")
                return
            if self.path == "/report":
                with state.lock:
                    state.reports.append(message)
                self.send(200, "ok")
            elif self.path == "/control":
                with state.lock:
                    if "scenario" in message:
                        state.scenario = message["scenario"]
                    if "action" in message:
                        state.actions.append(message["action"])
                    if "drop_probes" in message:
                        state.drop_probes = bool(message["drop_probes"])
                    if message.get("clear"):
                        state.reports = []
                self.send(200, "ok")
            else:
                self.send(404, "not found")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--scenario", default="basic")
    parser.add_argument("--drop-probes", action="store_true", help="fail the start page's probes")
    options = parser.parse_args()
    state = State(options.scenario)
    state.drop_probes = options.drop_probes
    server = ThreadingHTTPServer(("127.0.0.1", options.port), make_handler(state))
    port = server.server_address[1]
    if options.port_file:
        with open(options.port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(options.port_file + ".tmp", options.port_file)
    print(port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
