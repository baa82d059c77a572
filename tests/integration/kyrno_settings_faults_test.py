#!/usr/bin/env python3
"""The real front panel started on a config.ini that is corrupt, huge or read-only, with
kyrno-sim on its detector line: it comes up on the settings the file holds, and when asked to end
it either saves them or says it cannot, never losing what the file held.
"""

import argparse
import sys
import time
import unittest

from kyrno_panel_process import Panel, Sim

KYRNO = None  # paths of the executables, from the command line
SIM = None
PROMPT_EXIT = 3.0  # seconds from SIGTERM to the end of the process

SETTINGS = ("[Kyrno]\r\nComPort=1\r\nGain=2\r\nMode=1\r\nFilter=9\r\n"
            "[Ports]\r\nCOM1={detector}\r\n")


def garbage(size):
    """Bytes of every value, with line ends among them, the same on every run."""
    return bytes((i * 7919 + (i >> 8)) & 0xFF for i in range(size))


class SettingsFileFaults(unittest.TestCase):
    def start(self, content, read_only=False):
        sim = Sim(SIM)
        self.addCleanup(sim.close)
        panel = Panel(KYRNO, content.replace(b"{detector}", sim.detector.encode()), read_only)
        self.addCleanup(lambda: print(panel.close() or "", file=sys.stderr))
        # The start-up exchange on the configured port, to its filter query and the replies after.
        self.assertTrue(sim.wait_for(lambda log: "detector <- $F" in log, 15),
                        f"no start-up exchange on the detector's line:\n{panel.log()}")
        time.sleep(1.5)
        return sim, panel

    def end(self, panel):
        code, took = panel.terminate(PROMPT_EXIT)
        self.assertEqual(code, 0, panel.log())
        self.assertLess(took, PROMPT_EXIT, f"took {took:.2f} s to end")

    def test_a_corrupt_file_is_read_for_what_it_holds_and_saved_with_the_rest_kept(self):
        noise = garbage(64 * 1024)
        sim, panel = self.start(noise + b"\r\n" + SETTINGS.encode())
        # Gain 2 and mode 1, as the file says.
        self.assertIn("!BB0", sim.received("detector"), "the file's gain and mode were not sent")
        self.end(panel)
        saved = panel.saved_bytes()
        self.assertTrue(saved.startswith(noise), "the lines it did not know were changed")
        for kept in [b"ComPort=1\r\n", b"Gain=2\r\n", b"Mode=1\r\n", b"Filter=9\r\n"]:
            self.assertIn(kept, saved)
        self.assertNotIn("Unable to write", panel.log())

    def test_a_huge_or_read_only_file_is_left_as_it_was_and_the_operator_told(self):
        huge = SETTINGS.encode() + b";" * (2 << 20)
        for name, content, read_only in [("huge", huge, False),
                                         ("read-only", SETTINGS.encode(), True)]:
            with self.subTest(name):
                sim, panel = self.start(content, read_only)
                before = panel.saved_bytes()
                self.end(panel)
                self.assertEqual(panel.saved_bytes(), before, "the file was changed")
                self.assertEqual(panel.log().count(f"kyrno: Unable to write to {panel.settings}"),
                                 1, panel.log())


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kyrno", required=True, help="the kyrno executable")
    parser.add_argument("--sim", required=True, help="the kyrno-sim executable")
    arguments, rest = parser.parse_known_args()
    KYRNO, SIM = arguments.kyrno, arguments.sim
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
