#!/usr/bin/env python3
"""Runs the real front panel against kyrno-sim for a while of status polling and prints what it
costs: CPU time (user + system, from wait4 of the child) and its share of one core, peak memory,
and the time from start to the first command on the detector line (from kyrno-sim's log, on the
same CLOCK_MONOTONIC as the start time). With --unplug-seconds it then pulls the detector's line
out (kyrno-sim's "unplug") and prints what the lost line costs over that time: CPU share and the
message boxes the program opened (from its dialog trace)."""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TARGET_CPU_PERCENT = 1.0
TARGET_PEAK_MB = 60.0
TARGET_FIRST_BYTE_MS = 300.0
TARGET_UNPLUGGED_CPU_PERCENT = 0.1
BOX_LINE = re.compile(r"message box: (.*)$")
LOG_LINE = re.compile(r"^(\d+\.\d{6}) detector <- (.*)$")
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds_so_far(pid):
    """User + system time of a running process, from /proc (fields 14 and 15 of stat)."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def collect(stream):
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in stream], daemon=True).start()
    return lines


def drain(lines):
    taken = []
    while not lines.empty():
        taken.append(lines.get().rstrip("\n"))
    return taken


def start_sim(sim, link):
    process = subprocess.Popen([sim, "--log", "--detector-link", link], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    lines = collect(process.stdout)
    banner = lines.get(timeout=5)
    if not banner.startswith("detector:"):
        raise RuntimeError(f"kyrno-sim did not start: {banner!r}")
    return process, lines


def verdict(value, target):
    return "met" if value <= target else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kyrno", required=True, help="the kyrno executable")
    parser.add_argument("--sim", required=True, help="the kyrno-sim executable")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of the run")
    parser.add_argument("--unplug-seconds", type=float, default=0.0,
                        help="then unplug the detector and measure for this long")
    arguments = parser.parse_args()
    if arguments.seconds < 6:
        parser.error("--seconds must cover the start-up exchange: at least 6")

    with tempfile.TemporaryDirectory(prefix="kyrno-bench-") as directory:
        link = os.path.join(directory, "detector")
        sim, sim_lines = start_sim(arguments.sim, link)
        program = os.path.join(directory, "kyrno")
        shutil.copy2(arguments.kyrno, program)
        with open(os.path.join(directory, "config.ini"), "w", newline="") as file:
            file.write(f"[Kyrno]\r\nComPort=1\r\n[Ports]\r\nCOM1={link}\r\n")
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                           QT_LOGGING_RULES="kyrno.dialogs.info=true")
        start = time.monotonic()
        kyrno = subprocess.Popen([program], cwd=directory, env=environment,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        trace = collect(kyrno.stderr)
        # Steady polling is measured from after the start-up exchange (about 4.2 s) to the end.
        steady_from = start + 5.0
        time.sleep(max(0.0, steady_from - time.monotonic()))
        steady_cpu_start = cpu_seconds_so_far(kyrno.pid) if kyrno.poll() is None else None
        steady_start = time.monotonic()
        while time.monotonic() < start + arguments.seconds and kyrno.poll() is None:
            time.sleep(0.2)
        if kyrno.poll() is not None:
            sim.terminate()
            print(f"kyrno ended by itself with {kyrno.returncode} after "
                  f"{time.monotonic() - start:.1f} s")
            return 1
        steady_cpu = cpu_seconds_so_far(kyrno.pid) - steady_cpu_start
        steady_length = time.monotonic() - steady_start
        boxes_before = [m.group(1) for m in map(BOX_LINE.search, drain(trace)) if m]
        if arguments.unplug_seconds > 0:
            sim.stdin.write("unplug\n")
            sim.stdin.flush()
            unplugged_at = time.monotonic()
            unplugged_cpu_start = cpu_seconds_so_far(kyrno.pid)
            time.sleep(arguments.unplug_seconds)
            unplugged_cpu = cpu_seconds_so_far(kyrno.pid) - unplugged_cpu_start
            unplugged_length = time.monotonic() - unplugged_at
            time.sleep(0.2)
            boxes_after = [m.group(1) for m in map(BOX_LINE.search, drain(trace)) if m]
        kyrno.send_signal(signal.SIGTERM)
        _, status, usage = os.wait4(kyrno.pid, 0)
        kyrno.returncode = os.waitstatus_to_exitcode(status)
        elapsed = time.monotonic() - start
        sim.send_signal(signal.SIGTERM)
        sim.wait(5)

    commands = []
    for line in drain(sim_lines):
        match = LOG_LINE.match(line)
        if match:
            commands.append((float(match.group(1)), match.group(2)))
    if not commands:
        print("no command reached the detector line")
        return 1

    cpu = usage.ru_utime + usage.ru_stime
    cpu_percent = 100.0 * cpu / elapsed
    steady_percent = 100.0 * steady_cpu / steady_length
    peak_mb = usage.ru_maxrss / 1024.0
    first_byte_ms = (commands[0][0] - start) * 1000.0
    polls = sum(1 for _, text in commands if text == "?A")
    print(f"kyrno against kyrno-sim for {elapsed:.1f} s: {len(commands)} commands, {polls} of "
          f"them status queries; exit code {kyrno.returncode}")
    print(f"{'figure':32} {'measured':>12} {'target':>10}")
    print(f"{'CPU time, user + system':32} {cpu * 1000:10.0f} ms")
    print(f"{'CPU share of one core, whole run':32} {cpu_percent:11.2f}% {'< 1%':>10} "
          f"{verdict(cpu_percent, TARGET_CPU_PERCENT)}")
    print(f"{'CPU share while polling':32} {steady_percent:11.2f}%")
    print(f"{'peak memory (ru_maxrss)':32} {peak_mb:9.1f} MB {'< 60 MB':>10} "
          f"{verdict(peak_mb, TARGET_PEAK_MB)}")
    print(f"{'start to first byte on the line':32} {first_byte_ms:9.0f} ms {'< 300 ms':>10} "
          f"{verdict(first_byte_ms, TARGET_FIRST_BYTE_MS)}")
    if boxes_before:
        print(f"message boxes while polling: {boxes_before}")
    if arguments.unplug_seconds <= 0:
        return 0 if kyrno.returncode == 0 else 1
    unplugged_percent = 100.0 * unplugged_cpu / unplugged_length
    print(f"detector unplugged for {unplugged_length:.1f} s:")
    print(f"{'CPU share of one core, unplugged':32} {unplugged_percent:11.3f}% {'< 0.1%':>10} "
          f"{verdict(unplugged_percent, TARGET_UNPLUGGED_CPU_PERCENT)}")
    print(f"{'message boxes, unplugged':32} {len(boxes_after):12d} {'1':>10} "
          f"{verdict(len(boxes_after), 1)}: {boxes_after}")
    lost_once = boxes_after == ["Lost Communication with Instrument"]
    return 0 if kyrno.returncode == 0 and lost_once else 1


if __name__ == "__main__":
    sys.exit(main())
