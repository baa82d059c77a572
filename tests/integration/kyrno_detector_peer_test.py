#!/usr/bin/env python3
"""The real front panel against an independent detector on a pseudo-terminal.

This program plays the detector: it owns the pty master, records every byte the front panel
writes with its arrival time, and answers each command line with a frame (or stays silent).
It checks the start-up exchange, the pace of the commands and the status poll, then asks the
program to end with SIGTERM and checks the closing command, the exit code and config.ini.
"""

import argparse
import configparser
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty

PACE_TOLERANCE = 0.150  # seconds, either way
FIRST_BYTE_TARGET = 0.300  # seconds from start; asserted loosely, the machine may be loaded
FIRST_BYTE_LIMIT = 2.0
POLL_PERIOD = 180 * 0.055
COMMAND = re.compile(r"^[!?$*][A-Z][0-9A-Z]{0,2}$")

# Each expected command: (text, index of the command it is timed from, seconds after it).
STARTUP = [
    ("!Z00", None, None),  # timed from the start of the process, checked separately
    ("!B00", 0, 0.1),  # nothing stored: no gain, no mode
    ("?A", 1, 3.0),  # a gain/mode command holds the line for 3 s
    ("$F", 2, 0.1),
    ("?A", 3, 0.5),
]
POLL = [
    ("?A", 4, 0.0),  # the status poll starts at once when the detector has answered
    ("?A", 5, 0.5),
    ("?A", 5, POLL_PERIOD),
    ("?A", 7, 0.5),
    ("?A", 7, POLL_PERIOD),
    ("?A", 9, 0.5),
]


def frame(command):
    """A detector reply: count, comma, echo letter, two hex digits of data, CR."""
    letter = command[1]
    if command == "?A":
        data = 0x0D  # argon and air present, no trap
    elif command == "$F":
        data = 0x20
    else:
        try:
            data = int(command[2:4], 16)
        except ValueError:
            data = 0
    return f"0123,{letter}{data:02X}\r".encode("ascii")


class Peer:
    def __init__(self, answering):
        self.answering = answering
        self.master, self.slave = os.openpty()  # holding the slave keeps the master from EIO
        tty.setraw(self.master)
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        self.received = []  # (arrival time, bytes)
        self.lines = []  # (time of the CR, command text)
        self.pending = b""

    def serve(self, until, stop_when=None):
        while time.monotonic() < until and not (stop_when and stop_when()):
            ready, _, _ = select.select([self.master], [], [], 0.01)
            if not ready:
                continue
            now = time.monotonic()
            chunk = os.read(self.master, 4096)
            self.received.append((now, chunk))
            self.pending += chunk
            while b"\r" in self.pending and len(self.lines) < 1000:
                line, self.pending = self.pending.split(b"\r", 1)
                text = line.decode("ascii", "replace")
                self.lines.append((now, text))
                if self.answering and COMMAND.match(text):
                    os.write(self.master, frame(text))
            self.pending = self.pending[-64:]


def check_pace(lines, expected, start, failures):
    """Compares the command lines with the expected list; prints a timeline either way."""
    print(f"{'t/s':>8}  {'command':8} {'after':>6} {'measured':>9} {'expected':>9}")
    for index, (when, text) in enumerate(lines):
        note = ""
        if index < len(expected):
            want, reference, gap = expected[index]
            if text != want:
                failures.append(f"command {index} is {text!r}, expected {want!r}")
            if reference is not None:
                measured = when - lines[reference][0]
                note = f"{'#' + str(reference):>6} {measured:9.3f} {gap:9.3f}"
                if abs(measured - gap) > PACE_TOLERANCE:
                    failures.append(f"command {index} ({text}) came {measured:.3f} s after "
                                    f"#{reference}, expected {gap:.3f} s")
        else:
            failures.append(f"unexpected command {index}: {text!r} at {when - start:.3f} s")
        print(f"{when - start:8.3f}  {text:8} {note}")
    if len(lines) < len(expected):
        failures.append(f"only {len(lines)} of {len(expected)} expected commands came")


def check_settings(path, failures):
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    parser.read(path)
    expected = {"comport": "1", "gain": "-1", "mode": "-1", "keepontop": "1", "usecal3300": "0"}
    sections = {name.lower(): name for name in parser.sections()}
    if "kyrno" not in sections:
        failures.append("config.ini has no Kyrno section after exit")
        return
    stored = {key: value.strip() for key, value in parser[sections["kyrno"]].items()}
    for key, value in expected.items():
        if stored.get(key) != value:
            failures.append(f"config.ini Kyrno/{key} is {stored.get(key)!r}, expected {value!r}")
    if "ports" not in sections or "com1" not in parser[sections["ports"]]:
        failures.append("config.ini lost its Ports section")


def run(kyrno, answering):
    failures = []
    peer = Peer(answering)
    with tempfile.TemporaryDirectory(prefix="kyrno-peer-") as directory:
        program = os.path.join(directory, "kyrno")
        shutil.copy2(kyrno, program)
        settings = os.path.join(directory, "config.ini")
        with open(settings, "w", newline="") as file:
            file.write(f"[Kyrno]\r\nComPort=1\r\n[Ports]\r\nCOM1={peer.path}\r\n")
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        output = open(os.path.join(directory, "output.txt"), "w+")
        start = time.monotonic()
        process = subprocess.Popen([program], cwd=directory, env=environment,
                                   stdout=output, stderr=subprocess.STDOUT)
        try:
            expected = STARTUP + (POLL if answering else [])
            peer.serve(start + 5.0, stop_when=lambda: len(peer.lines) >= len(STARTUP))
            if peer.lines:
                # Listen until one poll period after the last expected command would have come.
                last = 3.7 + (2 * POLL_PERIOD + 0.5 if answering else POLL_PERIOD)
                peer.serve(peer.lines[0][0] + last + 1.0)
            stop = time.monotonic()
            process.send_signal(signal.SIGTERM)
            peer.serve(stop + 10.0, stop_when=lambda: process.poll() is not None)
            peer.serve(time.monotonic() + 0.2)  # the closing command may trail the exit
            before = [line for line in peer.lines if line[0] < stop]
            after = [text for when, text in peer.lines if when >= stop]
            if not peer.received:
                failures.append("the program wrote nothing to the detector line")
            else:
                first = peer.received[0][0] - start
                print(f"first byte on the detector line {first * 1000:.0f} ms after start "
                      f"(target {FIRST_BYTE_TARGET * 1000:.0f} ms, limit here "
                      f"{FIRST_BYTE_LIMIT * 1000:.0f} ms)")
                if first > FIRST_BYTE_LIMIT:
                    failures.append(f"first byte after {first:.3f} s")
            check_pace(before, expected, start, failures)
            if after != ["!Z00"]:
                failures.append(f"after SIGTERM the line carried {after!r}, expected ['!Z00']")
            code = process.poll()
            if code != 0:
                failures.append(f"the program ended with {code}, expected 0")
            check_settings(settings, failures)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            output.seek(0)
            log = output.read().strip()
            output.close()
        if log:
            print("program output:\n" + log)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kyrno", required=True, help="the kyrno executable")
    parser.add_argument("--peer", choices=["answering", "silent"], required=True)
    arguments = parser.parse_args()
    sys.exit(run(arguments.kyrno, arguments.peer == "answering"))
