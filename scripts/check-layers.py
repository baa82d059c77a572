#!/usr/bin/env python3
"""Refuses an include that points up the layers of the tree.

Every folder of the system's code names the folders below it that it may include from; its own
folder is always allowed. Headers are included by file name alone (each target publishes its
folder), so a name is resolved to the one folder that holds it. A name held by two folders is
refused too: which one a file gets would depend on the order of include paths.

Usage: check-layers.py [--root DIR] [--stamp FILE]
"""

import argparse
import pathlib
import re
import sys

CORE = "platform/core"
# Arrows point down only: app -> views -> records; app -> about; app -> remote -> records;
# views, records -> controller, detector -> platform core.
MAY_INCLUDE = {
    CORE: set(),
    "platform/qt": {CORE},
    "platform/simulated": {CORE},
    "detector": {CORE},
    "controller": {CORE},
    "about": {CORE},
    "records": {CORE, "controller", "detector"},
    "views": {CORE, "controller", "detector", "records"},
    # The read-only remote access: its documents are made from a snapshot the window fills.
    "remote": {CORE, "records"},
    "app": {CORE, "controller", "detector", "about", "records", "remote", "views"},
    # The simulated instruments, served on pseudo-terminals by a program of their own.
    "sim": {CORE, "platform/simulated", "platform/qt", "about"},
}
# The entry point chooses the real side of the platform; nothing else above the platform does.
ENTRY_POINTS = {"app/Kyrno.cpp": {"platform/qt"}}

SOURCE_SUFFIXES = {".cpp", ".h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def sources(root, folder):
    return sorted(p for p in (root / folder).iterdir() if p.suffix in SOURCE_SUFFIXES)


def header_folders(root):
    """Each header name with the folders that hold it (a generated header by its template)."""
    held = {}
    for folder in MAY_INCLUDE:
        for path in (root / folder).iterdir():
            name = path.name.removesuffix(".in")
            if name.endswith(".h"):
                held.setdefault(name, set()).add(folder)
    return held


def faults(root):
    held = header_folders(root)
    found = [f"{name} is held by {' and '.join(sorted(folders))}"
             for name, folders in sorted(held.items()) if len(folders) > 1]
    for folder, below in MAY_INCLUDE.items():
        for path in sources(root, folder):
            relative = path.relative_to(root).as_posix()
            allowed = below | ENTRY_POINTS.get(relative, set()) | {folder}
            for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
                owners = held.get(pathlib.PurePosixPath(name).name, set())
                for owner in sorted(owners - allowed):
                    found.append(f"{relative} includes {name} of {owner}/, which is not below {folder}/")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument("--stamp", type=pathlib.Path)
    arguments = parser.parse_args()
    found = faults(arguments.root)
    for fault in found:
        print(f"check-layers: {fault}", file=sys.stderr)
    if found:
        return 1
    if arguments.stamp:
        arguments.stamp.touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
