#!/usr/bin/env python3
"""How close to their due time the real front panel's tick timers fire and its waits end: the
real window, on the real event loop and serial ports, runs against kyrno-sim with the accessory in
use (the panel with a test operator, who opens the controller's communications as an operator
would), and kyrno-sim's log stamps each request it receives on CLOCK_MONOTONIC. Two periodic
requests are sent by a timer that their handler re-arms, so each firing is due a whole number of
periods after the first of its run:
  - the detector's status query "?A", every 180 ticks (9.9 s);
  - the controller's temperature read (register 28), every 18 ticks (990 ms).
Every detector command is followed by a status query once a wait of 500 ms (the pace) has ended:
  - the pace, measured from the command to the query that follows it.
Prints, for each, the number measured and the median and worst lateness, and the program's CPU
share and peak memory over the run."""

import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_kyrno import collect, drain

TARGET_LATENESS_MS = 2.0
PACE = 0.5
# A status query this close to the pace after the request before it is a command's follow-up.
PACE_WINDOW = 0.05
LOG_LINE = re.compile(r"^(\d+\.\d{6}) (detector|controller) <- (.*)$")
# (what, instrument, request as logged, period in seconds)
PERIODIC = [
    ("status query, 180 ticks", "detector", "?A", 9.9),
    ("temperature read, 18 ticks", "controller", "read 28", 0.99),
]


def start_sim(sim, detector_link, controller_link):
    process = subprocess.Popen(
        [sim, "--log", "--detector-link", detector_link, "--controller-link", controller_link],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    lines = collect(process.stdout)
    for _ in range(2):
        banner = lines.get(timeout=5)
        if not banner.startswith(("detector:", "controller:")):
            raise RuntimeError(f"kyrno-sim did not start: {banner!r}")
    return process, lines


def chains(stamps, period):
    """The runs of stamps a period apart: one timer re-armed at each firing. A run ends where the
    timer was restarted (the status poll, by the start-up exchange). The stamps given are the
    timer's requests only: a command's follow-up query is taken out before (paced_follow_ups)."""
    taken = set()
    found = []
    for first in range(len(stamps)):
        if first in taken:
            continue
        chain = [first]
        for later in range(first + 1, len(stamps)):
            if abs(stamps[later] - stamps[chain[-1]] - period) < 0.05:
                chain.append(later)
        if len(chain) > 1:
            taken.update(chain)
            found.append([stamps[index] for index in chain])
    return found


def lateness_ms(stamps, period):
    """How late each firing of a run came, in milliseconds, against the run's schedule: the
    k-th firing is due k periods after the run's start. The schedule is anchored at the run's
    earliest firing (a timer never fires early), so a lateness every firing shares, the loop's
    wake-up of a few tenths of a millisecond, is not counted."""
    late = []
    for chain in chains(stamps, period):
        offsets = [stamp - chain[0] - index * period for index, stamp in enumerate(chain)]
        anchor = min(offsets)
        late.extend((offset - anchor) * 1000.0 for offset in offsets)
    return late


def paced_follow_ups(requests):
    """The detector's status queries that follow a command once its pace has ended (their places
    in the requests), and how late each came after the pace, in milliseconds. They are no timer's
    firings: each counts from when its command went out."""
    places = set()
    late = []
    previous = None
    for place, (stamp, who, text) in enumerate(requests):
        if who != "detector":
            continue
        if previous is not None and text == "?A":
            gap = float(stamp) - float(previous)
            if abs(gap - PACE) < PACE_WINDOW:
                places.add(place)
                late.append((gap - PACE) * 1000.0)
        previous = stamp
    return places, late


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--panel", required=True,
                        help="the kyrno_panel_with_operator executable of the tests")
    parser.add_argument("--sim", required=True, help="the kyrno-sim executable")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of the run")
    parser.add_argument("--environment", action="append", default=[], metavar="NAME=VALUE",
                        help="set for the panel, to compare platforms")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="kyrno-timers-") as directory:
        detector = os.path.join(directory, "detector")
        controller = os.path.join(directory, "controller")
        sim, sim_lines = start_sim(arguments.sim, detector, controller)
        config = os.path.join(directory, "config.ini")
        with open(config, "w", newline="") as file:
            file.write(f"[Kyrno]\r\nComPort=1\r\nUseCal3300=1\r\n[CAL3300]\r\nComPort=2\r\n"
                       f"[Ports]\r\nCOM1={detector}\r\nCOM2={controller}\r\n")
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        environment.update(dict(variable.split("=", 1) for variable in arguments.environment))
        start = time.monotonic()
        kyrno = subprocess.Popen([os.path.abspath(arguments.panel), config], cwd=directory, env=environment,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(arguments.seconds)
        ended_early = kyrno.poll() is not None
        kyrno.send_signal(signal.SIGTERM)
        _, status, usage = os.wait4(kyrno.pid, 0)
        elapsed = time.monotonic() - start
        sim.send_signal(signal.SIGTERM)
        sim.wait(5)
        if ended_early:
            print(f"the panel ended by itself with {os.waitstatus_to_exitcode(status)}")
            return 1

    requests = [match.groups() for match in map(LOG_LINE.match, drain(sim_lines)) if match]
    cpu_percent = 100.0 * (usage.ru_utime + usage.ru_stime) / elapsed
    print(f"the panel against kyrno-sim for {elapsed:.1f} s, the accessory in use: "
          f"{len(requests)} requests, CPU share of one core {cpu_percent:.2f}%, "
          f"peak memory {usage.ru_maxrss / 1024.0:.1f} MB")
    print(f"{'timer':28} {'firings':>9} {'median late':>12} {'worst late':>11} {'target':>8}")
    met = True
    follow_ups, paces = paced_follow_ups(requests)
    measured = []
    for what, instrument, request, period in PERIODIC:
        stamps = [float(stamp) for place, (stamp, who, text) in enumerate(requests)
                  if who == instrument and text == request and place not in follow_ups]
        measured.append((what, lateness_ms(stamps, period)))
    measured.append(("pace, 500 ms wait", paces))
    for what, late in measured:
        if not late:
            print(f"{what:28} {0:9d}: none measured")
            met = False
            continue
        median = statistics.median(late)
        worst = max(late)
        within = worst <= TARGET_LATENESS_MS
        met = met and within
        print(f"{what:28} {len(late):9d} {median:9.2f} ms {worst:8.2f} ms {'< 2 ms':>8} "
              f"{'met' if within else 'MISSED'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
