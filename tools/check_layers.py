#!/usr/bin/env python3
"""Fails when a source file under src/ includes a folder above its own floor.

The floors, bottom to top:
  base               the vocabulary everything shares
  platform, os       the desktop interface and the OS services, side by side;
                     a backend folder (platform/linux, os/windows, ...) also
                     reaches the other interface of its floor
  features           one folder each; a feature includes another only where
                     one is built on the other (FEATURE_USES below)
  app                the one place that knows every feature

Usage: check_layers.py [SRC_DIR]     check a tree (default: src/ of this repo)
       check_layers.py --self-test   check that a planted upward include fails
"""
import pathlib
import re
import sys
import tempfile

FLOOR = {"base": 0, "platform": 1, "os": 1, "app": 3}
FEATURE_FLOOR = 2
# Generated headers of the build, readable from every floor.
GENERATED = {"build_config.hpp"}
# Which feature may include which other feature.
FEATURE_USES = {
    "manifest": {"acl"},
    "framework_ops": {"acl", "manifest"},
    "identity": {"manifest"},
    "callerid": {"settings"},
    "notify": {"settings"},
    "display": {"settings", "manifest"},
    "updates": {"settings", "manifest"},
    "autostart": {"manifest"},
    "printing": set(),
    "settings": set(),
    "acl": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def top(path: str) -> str:
    return path.split("/", 1)[0]


def floor_of(folder: str) -> int:
    return FLOOR.get(folder, FEATURE_FLOOR)


def allowed(source: pathlib.PurePosixPath, target: str) -> bool:
    if target in GENERATED:
        return True
    here, there = top(str(source)), top(target)
    if here == there:
        return True
    if here == "main.cpp":
        return there == "app"
    mine, theirs = floor_of(here), floor_of(there)
    if theirs < mine:
        return True
    if theirs > mine:
        return False
    if mine == 1:
        # A backend (a folder below platform/ or os/ named for an OS) may use
        # the other interface of its floor; the interfaces themselves may not.
        parts = source.parts
        return len(parts) > 2 and parts[1] in {"linux", "windows"}
    if mine == FEATURE_FLOOR:
        return there in FEATURE_USES.get(here, set())
    return False


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".hpp", ".cpp", ".h", ".in"} or not path.is_file():
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if "/" not in target and target not in GENERATED:
                continue  # a header next to the file, by its bare name
            if not allowed(relative, target):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{relative}:{line}: includes {target}, which is not below it")
    return faults


def self_test() -> int:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "base").mkdir()
        (root / "settings").mkdir()
        (root / "settings" / "settings.hpp").write_text('#include "base/log.hpp"\n')
        if check(root):
            print("self-test: a downward include was refused")
            return 1
        (root / "base" / "log.hpp").write_text('#include "settings/settings.hpp"\n')
        if not check(root):
            print("self-test: a planted upward include passed")
            return 1
    print("self-test: ok")
    return 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) point up against the floors")
        return 1
    print("layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
