#!/usr/bin/env python3
"""Where the time from start to the first byte on the detector line goes, read off the system
calls of a start of kyrno against kyrno-sim (strace, which adds a little to each call it traces):
the milliseconds from the program's execve to its libraries opened and bound, to Qt's platform
plugin, to the font configuration, to the image plugins, to config.ini, to the open of the
detector's port and to the first byte written there. Prints the median of the starts.

    python3 bench/trace_first_byte.py --kyrno build/app/kyrno --sim build/sim/kyrno-sim
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

CALL = re.compile(r'^(\d+) +(\d+\.\d+) (\w+)\((.*)$')
OPENED = re.compile(r'^(?:AT_FDCWD|-?\d+), "([^"]*)".* = (\d+)$')
WRITTEN = re.compile(r'^(\d+), .* = \d+$')

# Each mark after the libraries: its name, whether the first or the last such open counts, and
# which paths it looks for.
MARKS = [
    ("platform plugin loaded", "last", lambda path: "/platforms/" in path),
    ("font configuration read", "last", lambda path: "fontconfig" in path),
    ("image plugins loaded", "last", lambda path: "/imageformats/" in path),
    ("config.ini read", "first", lambda path: path.endswith("config.ini")),
]


def is_library(path):
    return path == "/etc/ld.so.cache" or (".so" in path and "/plugins/" not in path)


def one_start(kyrno, sim, folder):
    link = os.path.join(folder, "detector")
    simulator = subprocess.Popen([sim, "--detector-link", link], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(link):
            break
        time.sleep(0.05)
    program = os.path.join(folder, "kyrno")
    shutil.copy2(kyrno, program)
    with open(os.path.join(folder, "config.ini"), "w", newline="") as file:
        file.write(f"[Kyrno]\r\nComPort=1\r\n[Ports]\r\nCOM1={link}\r\n")
    trace = os.path.join(folder, "trace")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    # The program is ended by timeout's SIGTERM after two seconds, well after the first byte.
    subprocess.run(["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=execve,openat,write",
                    "-o", trace, "timeout", "2", program],
                   cwd=folder, env=environment, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    simulator.terminate()
    simulator.wait()
    return marks_of(trace, program, link)


def marks_of(trace, program, link):
    started = None
    opened = []
    port = None
    first_byte = None
    with open(trace) as lines:
        for line in lines:
            call = CALL.match(line)
            if not call:
                continue
            at, name, rest = float(call.group(2)), call.group(3), call.group(4)
            if name == "execve" and rest.startswith(f'"{program}"') and started is None:
                started = at
            elif started is None:
                continue  # timeout's own
            elif name == "openat":
                match = OPENED.match(rest)
                if match:
                    opened.append((at, match.group(1)))
                    if match.group(1) == link and port is None:
                        port = match.group(2)
            elif name == "write" and port is not None and first_byte is None:
                match = WRITTEN.match(rest)
                if match and match.group(1) == port:
                    first_byte = at
    if started is None or first_byte is None:
        return None
    marks = {}
    # The loader opens every library first; the first other file is opened once they are bound
    # (all at load, as Qt's are built) and their initialisers have run: about when main begins.
    first_other = next(i for i, (_, path) in enumerate(opened) if not is_library(path))
    marks["libraries opened"] = (opened[first_other - 1][0] - started) * 1000
    marks["libraries bound (first other file)"] = (opened[first_other][0] - started) * 1000
    for mark, which, wanted in MARKS:
        times = [at for at, path in opened if wanted(path) and at <= first_byte]
        if times:
            marks[mark] = ((times[-1] if which == "last" else times[0]) - started) * 1000
    port_opened = [at for at, path in opened if path == link]
    marks["detector's port opened"] = (port_opened[0] - started) * 1000
    marks["first byte written to it"] = (first_byte - started) * 1000
    return marks


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kyrno", required=True, help="the kyrno executable")
    parser.add_argument("--sim", required=True, help="the kyrno-sim executable")
    parser.add_argument("--starts", type=int, default=10, help="starts to take the median of")
    arguments = parser.parse_args()
    if shutil.which("strace") is None:
        parser.error("strace is not installed (apt-get install strace)")
    runs = []
    for _ in range(arguments.starts):
        with tempfile.TemporaryDirectory(prefix="kyrno-trace-") as folder:
            marks = one_start(arguments.kyrno, arguments.sim, folder)
        if marks:
            runs.append(marks)
    if not runs:
        print("no start reached the first byte")
        return 1
    print(f"from execve, median of {len(runs)} starts (strace running):")
    names = (["libraries opened", "libraries bound (first other file)"] +
             [name for name, _, _ in MARKS] + ["detector's port opened", "first byte written to it"])
    for name in names:
        values = [run[name] for run in runs if name in run]
        if values:
            print(f"  {name:34} {statistics.median(values):7.1f} ms")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
