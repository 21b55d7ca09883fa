#!/usr/bin/env python3
"""End-to-end permission checks: what a panel page and a page of another origin
may call through the bridge of the real executable."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, check, main  # noqa: E402

REFUSED = "Command %s not allowed by ACL"


def refused(result, name):
    return result == {"ok": False, "error": REFUSED % name}


def origins(app):
    """The panel may call the system's commands and the event operations, no
    framework query; another origin is refused everything, events included."""
    with Session(app, scenario="acl") as s:
        s.start_panel()
        s.start_app()
        panel = s.wait_report("panel")
        check(panel["bridge"], "the panel page has the bridge: %r" % panel)
        check(panel["app_info"]["ok"], "app_info admitted: %r" % panel["app_info"])
        check(panel["get_settings"]["ok"], "get_settings admitted: %r" % panel["get_settings"])
        for name in ("window:inner_size", "window:is_visible", "window:set_size", "process:exit",
                     "App_Info"):
            check(refused(panel[name], name), "%s refused to the panel: %r" % (name, panel[name]))
        for name in ("event:listen", "event:emit_to"):
            # Admitted; the empty arguments are then the operation's own error.
            check(not refused(panel[name], name), "%s admitted to the panel: %r" % (name, panel[name]))
        check(panel["listen"] == {"ok": True}, "the panel may listen: %r" % panel["listen"])
        check(panel["emit"] == {"ok": True}, "the panel may emit: %r" % panel["emit"])

        other = s.wait_report("other")
        check(other["href"].startswith("http://localhost:"), "the other origin loaded: %r" % other)
        check(other["bridge"], "the bridge is injected into the other page too: %r" % other)
        for name in ("app_info", "get_settings", "window:inner_size", "window:is_visible",
                     "window:set_size", "process:exit", "App_Info", "event:listen", "event:emit_to"):
            check(refused(other[name], name), "%s refused to another origin: %r" % (name, other[name]))
        check(refused(other["listen"], "event:listen"), "listen refused: %r" % other["listen"])
        check(refused(other["emit"], "event:emit"), "emit refused: %r" % other["emit"])


if __name__ == "__main__":
    sys.exit(main({"origins": origins}))
