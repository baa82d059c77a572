#!/usr/bin/env python3
"""kyrno-sim seen from outside: a client on its pseudo-terminal, a person on its stdin."""

import argparse
import os
import queue
import re
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

SIM = None  # path of the kyrno-sim executable, from the command line

FRAME = re.compile(rb"^[0-9A-F]{4},[A-Z][0-9A-F]{2}\r$")


class Sim:
    """A running kyrno-sim with a client holding its detector line; the controller's path is
    read from the banner, its line left to whoever needs it."""

    def __init__(self, *arguments, stdin=subprocess.PIPE):
        self.process = subprocess.Popen([SIM, *arguments], stdin=stdin,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.readers = []
        self.stdout = self._collect(self.process.stdout)
        self.stderr = self._collect(self.process.stderr)
        banner = self.output_line(self.stdout)
        match = re.match(r"detector: (\S+)", banner)
        if not match:
            self.process.kill()
            raise AssertionError(f"no device path in {banner!r}")
        self.path = match.group(1)
        banner = self.output_line(self.stdout)
        match = re.match(r"controller: (\S+)", banner)
        if not match:
            self.process.kill()
            raise AssertionError(f"no controller path in {banner!r}")
        self.controller_path = match.group(1)
        self.line = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.line)

    def type(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def ask(self, command, wait=0.5):
        """Writes a command line and returns what comes back within the wait."""
        os.write(self.line, command + b"\r")
        return self.read(wait, stop_after=9)

    def read(self, wait, stop_after=None):
        received = b""
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and (stop_after is None or len(received) < stop_after):
            ready, _, _ = select.select([self.line], [], [], 0.02)
            if ready:
                received += os.read(self.line, 256)
        return received

    def _collect(self, stream):
        lines = queue.Queue()

        def read():
            with stream:
                for line in stream:
                    lines.put(line)

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        self.readers.append(reader)
        return lines

    @staticmethod
    def output_line(lines, wait=2.0):
        try:
            return lines.get(timeout=wait)
        except queue.Empty:
            return ""

    def finish(self, timeout=5):
        os.close(self.line)
        try:
            return self.process.wait(timeout)
        finally:
            if self.process.poll() is None:
                self.process.kill()
            if self.process.stdin:
                self.process.stdin.close()
            for reader in self.readers:
                reader.join(timeout=5)


class DetectorAnswers(unittest.TestCase):
    def setUp(self):
        self.sim = Sim()
        self.sim.output_line(self.sim.stdout)  # the "type help" hint

    def tearDown(self):
        if self.sim.process.poll() is None:
            self.sim.type("quit")
        self.assertEqual(self.sim.finish(), 0)

    def test_status_follows_the_operator(self):
        # (operator command, what kyrno-sim says the detector is now, reply to "?A"):
        # bit 0 = no trap, bit 2 = argon, bit 3 = air.
        steps = [
            (None, None, b"0123,A0D\r"),
            ("trap in", "detector: trap in", b"0123,A0C\r"),
            ("argon off", "detector: argon absent", b"0123,A08\r"),
            ("air off", "detector: air absent", b"0123,A00\r"),
            ("signal 65535", "detector: signal 65535", b"FFFF,A00\r"),
            ("trap out", "detector: trap out", b"FFFF,A01\r"),
        ]
        for command, said, expected in steps:
            with self.subTest(command=command):
                if command:
                    self.sim.type(command)
                    self.assertEqual(self.sim.output_line(self.sim.stdout).strip(), said)
                self.assertEqual(self.sim.ask(b"?A"), expected)

    def test_every_known_command_gets_a_frame_with_its_letter(self):
        for command, echo in [(b"!Z00", b"Z"), (b"!BF0", b"B"), (b"*F40", b"F"), (b"$F", b"F"),
                              (b"!H28", b"H")]:
            with self.subTest(command=command):
                reply = self.sim.ask(command)
                self.assertRegex(reply, FRAME)
                self.assertEqual(reply[5:6], echo)
        self.assertEqual(self.sim.ask(b"$F")[6:8], b"40")

    def test_bad_input_is_explained_and_changes_nothing(self):
        for text, message in [("signal 65536", "0 to 65535"), ("signal -1", "0 to 65535"),
                              ("signal 12x", "0 to 65535"), ("trap sideways", "in or out"),
                              ("argon", "on or off"), ("garbage", "text"),
                              ("garbage " + "x" * 300, "at most"), ("frobnicate", "unknown")]:
            with self.subTest(text=text[:20]):
                self.sim.type(text)
                self.assertIn(message, self.sim.output_line(self.sim.stderr))
        self.assertEqual(self.sim.ask(b"?A"), b"0123,A0D\r")

    def test_silent_takes_commands_without_answering(self):
        self.sim.type("silent on")
        self.sim.output_line(self.sim.stdout)
        self.assertEqual(self.sim.ask(b"?A", wait=0.3), b"")
        self.sim.type("silent off")
        self.sim.output_line(self.sim.stdout)
        self.assertEqual(self.sim.ask(b"?A"), b"0123,A0D\r")

    def test_garbage_goes_out_as_typed(self):
        self.sim.type(r"garbage 12,A\r0123,A0D\r")
        self.assertEqual(self.sim.read(0.5, stop_after=14), b"12,A\r0123,A0D\r")

    def test_split_sends_each_reply_in_two_pieces_until_turned_off(self):
        self.sim.type("split on")
        self.assertIn("two pieces", self.sim.output_line(self.sim.stdout))
        # The tail follows the head 50 ms later: a reader kept from the line that long (a loaded
        # machine) sees one piece, but never the whole reply sooner than that.
        asked = time.monotonic()
        os.write(self.sim.line, b"?A\r")
        self.assertEqual(self.sim.read(1.5, stop_after=9), b"0123,A0D\r")
        self.assertGreaterEqual(time.monotonic() - asked, 0.05)
        self.sim.type("split off")
        self.assertIn("whole", self.sim.output_line(self.sim.stdout))
        os.write(self.sim.line, b"?A\r")
        self.assertEqual(self.sim.read(1.0, stop_after=4), b"0123,A0D\r")
        self.sim.type("split sideways")
        self.assertEqual(self.sim.output_line(self.sim.stderr), "split needs on or off\n")

    def test_a_line_of_noise_does_not_stop_the_answers(self):
        os.write(self.sim.line, b"\x00\xff" * 100 + b"\r")
        self.assertEqual(self.sim.read(0.2), b"")
        self.assertEqual(self.sim.ask(b"?A"), b"0123,A0D\r")

    def test_clients_may_come_and_go(self):
        for _ in range(3):
            os.close(self.sim.line)
            time.sleep(0.05)  # a master whose slave nobody holds would read EIO here
            self.sim.line = os.open(self.sim.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            tty.setraw(self.sim.line)
            self.assertEqual(self.sim.ask(b"?A"), b"0123,A0D\r")


class Lifetime(unittest.TestCase):
    def test_log_stamps_lines_on_the_monotonic_clock(self):
        sim = Sim("--log", "--no-stdin", stdin=subprocess.DEVNULL)
        sent = time.monotonic()
        self.assertEqual(sim.ask(b"?A"), b"0123,A0D\r")
        match = re.match(r"^(\d+\.\d{6}) detector <- \?A$", sim.output_line(sim.stdout))
        self.assertTrue(match)
        self.assertLess(abs(float(match.group(1)) - sent), 0.1)
        sim.process.send_signal(signal.SIGTERM)
        self.assertEqual(sim.finish(), 0)

    def test_link_lives_as_long_as_the_sim(self):
        for ending in ["SIGTERM", "SIGINT", "quit", "end of input"]:
            with self.subTest(ending=ending), tempfile.TemporaryDirectory() as directory:
                link = os.path.join(directory, "detector")
                os.symlink("/nonexistent", link)  # left over from a crashed run: replaced
                sim = Sim("--detector-link", link)
                self.assertEqual(os.path.realpath(link), os.path.realpath(sim.path))
                if ending.startswith("SIG"):
                    sim.process.send_signal(getattr(signal, ending))
                elif ending == "quit":
                    sim.type("quit")
                else:
                    sim.process.stdin.close()
                    sim.process.stdin = None
                self.assertEqual(sim.finish(), 0)
                self.assertFalse(os.path.lexists(link))

    def test_unplug_hangs_up_the_client_and_plug_serves_again_behind_the_same_link(self):
        with tempfile.TemporaryDirectory() as directory:
            link = os.path.join(directory, "detector")
            sim = Sim("--detector-link", link)
            sim.output_line(sim.stdout)  # the "type help" hint
            sim.type("plug")
            self.assertIn("already", sim.output_line(sim.stdout))
            sim.type("unplug")
            self.assertIn("unplugged", sim.output_line(sim.stdout))
            self.assertFalse(os.path.lexists(link))
            with self.assertRaises(OSError):  # the client's end is hung up
                os.write(sim.line, b"?A\r")
                os.read(sim.line, 16)
            sim.type("plug")
            self.assertIn(f"(link {link})", sim.output_line(sim.stdout))
            os.close(sim.line)
            sim.line = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            tty.setraw(sim.line)
            self.assertEqual(sim.ask(b"?A"), b"0123,A0D\r")
            sim.type("quit")
            self.assertEqual(sim.finish(), 0)

    def test_no_stdin_keeps_serving_without_input(self):
        sim = Sim("--no-stdin", stdin=subprocess.DEVNULL)
        time.sleep(0.2)
        self.assertIsNone(sim.process.poll())
        self.assertEqual(sim.ask(b"?A"), b"0123,A0D\r")
        sim.process.send_signal(signal.SIGTERM)
        self.assertEqual(sim.finish(), 0)

    def test_refuses_to_replace_a_real_file_with_its_link(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "config.ini")
            with open(path, "w") as file:
                file.write("keep me")
            result = subprocess.run([SIM, "--detector-link", path, "--no-stdin"],
                                    capture_output=True, text=True, timeout=5)
            self.assertEqual(result.returncode, 1)
            self.assertIn("exists", result.stderr)
            with open(path) as file:
                self.assertEqual(file.read(), "keep me")

    def test_unknown_argument_is_refused(self):
        result = subprocess.run([SIM, "--frobnicate"], capture_output=True, text=True, timeout=5)
        self.assertEqual(result.returncode, 2)
        self.assertIn("Unknown option 'frobnicate'", result.stderr)
        self.assertIn("--help", result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    arguments, rest = parser.parse_known_args()
    SIM = arguments.sim
    unittest.main(argv=[sys.argv[0], *rest])
