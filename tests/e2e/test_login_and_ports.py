#!/usr/bin/env python3
"""End-to-end: get_autostart, set_autostart and list_serial_ports answer the
panel in the running app. Usage: test_login_and_ports.py <executable> commands"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, check, main  # noqa: E402

ENTRY = "app.zarnu.tiv.desktop.desktop"


def serial_ports_in_sysfs():
    """The kernel's serial devices with a driver, as libserialport lists them."""
    ports = set()
    for name in os.listdir("/sys/class/tty"):
        path = os.path.join("/sys/class/tty", name)
        target = os.readlink(path)
        if "/virtual/" in target or not os.path.exists(os.path.join(path, "device", "driver")):
            continue
        if "serial8250" in target:
            try:
                with open(os.path.join(path, "type")) as f:
                    if int(f.read().strip() or 0) == 0:
                        continue
            except (OSError, ValueError):
                continue
        ports.add("/dev/" + name)
    return ports


def commands(app):
    """The three commands answer; enabling writes a valid entry into the
    temporary XDG tree and disabling removes it."""
    with Session(app, scenario="login_and_ports") as s:
        machine = os.path.join(s.dir, "xdg")
        # Never the real /etc/xdg: the tests run as root.
        s.env["XDG_CONFIG_DIRS"] = machine + ":/etc/xdg"
        s.start_panel()
        s.start_app()
        answers = s.wait_report("answers")
        check(answers["initial"] == {"ok": True, "value": False}, "off at first: %r" % answers["initial"])
        check(answers["enable"] == {"ok": True, "value": True}, "switched on: %r" % answers["enable"])
        check(answers["afterEnable"] == {"ok": True, "value": True}, "reads on: %r" % answers["afterEnable"])
        check(answers["notBool"] == {"ok": False, "error": "invalid args `enabled` for command `set_autostart`: "
                                                         "invalid type: string \"yes\", expected a boolean"},
              "a text for `enabled` is refused: %r" % answers["notBool"])

        folder = os.path.join(machine if os.geteuid() == 0 else s.env["XDG_CONFIG_HOME"], "autostart")
        entry = os.path.join(folder, ENTRY)
        with open(entry) as f:
            lines = f.read().splitlines()
        exec_line = 'Exec="%s" --hidden' % os.path.realpath(app)
        check(exec_line in lines, "the entry starts this executable hidden: %r" % lines)
        valid = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        check(valid.returncode == 0 and not valid.stdout.strip(), "the entry is valid: %s" % valid.stdout)

        s.control_panel(action={"command": "set_autostart", "args": {"enabled": False}})
        check(s.wait_report("action:set_autostart") == {"ok": True, "value": False}, "switched off")
        check(not os.path.exists(entry), "the entry is gone")

        ports = answers["ports"]
        check(ports["ok"] and isinstance(ports["value"], list), "the ports are listed: %r" % ports)
        for port in ports["value"]:
            check(list(port) == ["name", "label"] and port["label"].startswith(port["name"]),
                  "an entry is a name and its label: %r" % port)
        names = {port["name"] for port in ports["value"]}
        check(names == serial_ports_in_sysfs(), "the ports are the machine's: %r" % sorted(names))


if __name__ == "__main__":
    sys.exit(main({"commands": commands}))
