#!/usr/bin/env python3
"""The real front panel asked to end (SIGTERM) while a modal dialog waits for a person.

Nobody is there to answer: the program must close its dialogs, save its settings as they stand
and end at once. A detector it has lost must cost it no CPU meanwhile.
"""

import argparse
import os
import sys
import time
import tty
import unittest

from kyrno_panel_process import Panel, cpu_seconds

KYRNO = None  # path of the kyrno executable, from the command line
PROMPT_EXIT = 3.0  # seconds from SIGTERM to the end of the process


class TerminationTest(unittest.TestCase):
    def start(self, config):
        panel = Panel(KYRNO, config)
        self.addCleanup(lambda: print(panel.close() or "", file=sys.stderr))
        return panel

    def test_ends_promptly_while_the_start_up_port_dialog_is_open(self):
        panel = self.start("[Kyrno]\r\nComPort=1\r\nGain=2\r\nMode=1\r\n"
                           "[Ports]\r\nCOM1={folder}/unplugged-adapter\r\n")
        time.sleep(1.5)  # the configured device is missing: the port dialog is up by now
        self.assertIsNone(panel.process.poll(), "the program ended on its own")
        code, took = panel.terminate(PROMPT_EXIT)
        self.assertEqual(code, 0)
        self.assertLess(took, PROMPT_EXIT, f"took {took:.2f} s to end")
        self.assertEqual(panel.stored("Kyrno", "ComPort"), "1", "the configured port was lost")
        self.assertEqual(panel.stored("Kyrno", "Gain"), "2")
        self.assertEqual(panel.stored("Kyrno", "Mode"), "1")

    def test_a_lost_detector_costs_no_cpu_and_ending_with_its_warning_up_is_prompt(self):
        master, slave = os.openpty()
        tty.setraw(master)
        path = os.ttyname(slave)
        panel = self.start(f"[Kyrno]\r\nComPort=1\r\n[Ports]\r\nCOM1={path}\r\n")
        os.set_blocking(master, False)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:  # the start-up exchange's first command
            try:
                if os.read(master, 64):
                    break
            except BlockingIOError:
                time.sleep(0.02)
        os.close(slave)
        os.close(master)  # the adapter is pulled
        time.sleep(1.5)  # the lost-communication warning is up by now
        before = cpu_seconds(panel.process.pid)
        time.sleep(5)
        used = cpu_seconds(panel.process.pid) - before
        print(f"CPU over 5 s after the unplug: {used * 1000:.0f} ms", file=sys.stderr)
        self.assertLess(used, 0.05, "the lost line keeps the program busy")
        code, took = panel.terminate(PROMPT_EXIT)
        self.assertEqual(code, 0)
        self.assertLess(took, PROMPT_EXIT, f"took {took:.2f} s to end")
        self.assertEqual(panel.stored("Kyrno", "ComPort"), "1")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kyrno", required=True, help="the kyrno executable")
    arguments, rest = parser.parse_known_args()
    KYRNO = arguments.kyrno
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
