#!/usr/bin/env python3
"""kyrno-sim's simulated CAL 3300 seen from outside: a Modbus RTU master on its second
pseudo-terminal, with frames and CRCs built here, and a person on kyrno-sim's stdin."""

import argparse
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import tty
import unittest

import kyrno_sim_test
from kyrno_sim_test import Sim

TEMPERATURE = 28
SET_POINT = 127
KEYPAD = 768
LOCK_CONFIRM = 5376


def crc16(data):
    """CRC-16/MODBUS, bit by bit: the textbook form, nothing shared with the C++ code."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(body):
    return body + struct.pack("<H", crc16(body))


def request(function, number, data, address=1):
    return with_crc(struct.pack(">BBHH", address, function, number, data))


def read_reply(value, address=1):
    return with_crc(struct.pack(">BBBH", address, 3, 2, value))


class Controller:
    """A client holding the controller's line: sends a request, collects what comes back."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)

    def close(self):
        os.close(self.fd)

    def exchange(self, frame, expect, wait=0.5):
        """Sends the frame; returns the pieces (arrival time, bytes) received within the wait,
        stopping once `expect` bytes are in."""
        os.write(self.fd, frame)
        pieces = []
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and sum(len(p) for _, p in pieces) < expect:
            ready, _, _ = select.select([self.fd], [], [], 0.01)
            if ready:
                pieces.append((time.monotonic(), os.read(self.fd, 256)))
        return pieces

    def ask(self, frame, expect, wait=0.5):
        return b"".join(piece for _, piece in self.exchange(frame, expect, wait))

    def temperature(self):
        """Register 28 in tenths of a degree, with the time halfway through the exchange."""
        sent = time.monotonic()
        reply = self.ask(request(3, TEMPERATURE, 1), 7)
        if len(reply) != 7 or reply[:3] != b"\x01\x03\x02" or reply != with_crc(reply[:5]):
            raise AssertionError(f"bad reply to a temperature read: {reply.hex(' ')}")
        return (sent + time.monotonic()) / 2, struct.unpack(">H", reply[3:5])[0]

    def write(self, number, value):
        """A register write, which the controller echoes."""
        frame = request(6, number, value)
        return self.ask(frame, len(frame)) == frame

    def lock_keypad(self):
        return self.write(KEYPAD, 5) and self.write(LOCK_CONFIRM, 0)


class ControllerCase(unittest.TestCase):
    """kyrno-sim started with the given arguments, a client on each line."""

    arguments = ()

    def setUp(self):
        self.sim = Sim(*self.arguments)
        self.hint = self.sim.output_line(self.sim.stdout)
        self.controller = Controller(self.sim.controller_path)

    def tearDown(self):
        self.controller.close()
        if self.sim.process.poll() is None:
            self.sim.type("quit")
        self.assertEqual(self.sim.finish(), 0)

    def console(self, command, stream=None):
        """Types a command and returns kyrno-sim's answer on stdout (or the stream given)."""
        self.sim.type(command)
        return self.sim.output_line(stream or self.sim.stdout).rstrip("\n")


class ControllerAnswers(ControllerCase):
    def test_peer_crc_is_modbus(self):
        self.assertEqual(crc16(b"123456789"), 0x4B37)
        self.assertEqual(request(3, TEMPERATURE, 1).hex(" "), "01 03 00 1c 00 01 45 cc")

    def test_locked_set_point_heats_the_trap_at_the_rate_typed(self):
        self.assertEqual(self.console("controller heat 20"), "controller: heat 20")
        self.assertEqual(self.controller.temperature()[1], 200)
        # Unlocked, a write is refused: exception 1 (illegal function).
        refused = self.controller.ask(request(6, SET_POINT, 1200), 5)
        self.assertEqual(refused, with_crc(b"\x01\x86\x01"))
        self.assertTrue(self.controller.lock_keypad())
        self.assertTrue(self.controller.write(SET_POINT, 1200))
        first = self.controller.temperature()
        time.sleep(1.0)
        second = self.controller.temperature()
        slope = (second[1] - first[1]) / 10 / (second[0] - first[0])
        self.assertAlmostEqual(slope, 20.0, delta=3.0)
        self.sim.type("controller status")
        status = self.sim.output_line(self.sim.stdout)
        self.assertIn("set point 120.0, keypad locked", status)

    def test_each_fault_changes_what_the_client_sees(self):
        good = read_reply(200)
        address_2 = read_reply(200, address=2)
        spoiled_crc = good[:5] + bytes([good[5] ^ 1, good[6] ^ 1])
        # (fault, bytes the client receives for a temperature read while it is on)
        faults = [
            ("silent", b""),
            ("noise", b"\x00\xff\x55" + good),
            ("exceptions", with_crc(b"\x01\x83\x04")),
            ("address-wrong", address_2),
            ("crc-wrong", spoiled_crc),
            ("split", good),
        ]
        for fault, expected in faults:
            with self.subTest(fault=fault):
                self.assertEqual(self.console(f"controller {fault} on"), f"controller: {fault} on")
                pieces = self.controller.exchange(request(3, TEMPERATURE, 1), max(len(expected), 1),
                                                  wait=0.4)
                self.assertEqual(b"".join(p for _, p in pieces), expected)
                if fault == "split":
                    self.assertEqual([len(p) for _, p in pieces], [3, 4])
                    self.assertGreater(pieces[1][0] - pieces[0][0], 0.03)
                self.assertEqual(self.console(f"controller {fault} off"), f"controller: {fault} off")
                self.assertEqual(self.controller.ask(request(3, TEMPERATURE, 1), 7), good)

    def test_stall_keeps_the_trap_short_of_its_set_point(self):
        self.console("controller heat 1000")
        self.assertIn("20.0 degrees at most", self.console("controller stall on"))
        self.assertTrue(self.controller.lock_keypad())
        self.assertTrue(self.controller.write(SET_POINT, 1000))
        time.sleep(0.3)
        self.assertEqual(self.controller.temperature()[1], 200)
        self.console("controller stall off")
        # Freed, it closes in on 100.0 within the model's 2 s lag: 31 degrees after 0.3 s.
        time.sleep(0.3)
        self.assertGreater(self.controller.temperature()[1], 250)

    def test_bad_input_is_explained_and_changes_nothing(self):
        before = self.console("controller status")
        for text, message in [("controller temperature 5000", "0 to 1000"),
                              ("controller heat fast", "got \"fast\""),
                              ("controller split sometimes", "on or off"),
                              ("controller", "needs a command"),
                              ("controller explode", "unknown controller command")]:
            with self.subTest(text=text):
                self.assertIn(message, self.console(text, self.sim.stderr))
        self.assertEqual(self.console("controller status"), before)
        self.assertEqual(self.controller.ask(request(3, TEMPERATURE, 1), 7), read_reply(200))

    def test_status_and_help_cover_both_instruments(self):
        self.sim.type("status")
        self.assertTrue(self.sim.output_line(self.sim.stdout).startswith("detector: argon"))
        self.assertTrue(self.sim.output_line(self.sim.stdout).startswith("controller: temp"))
        self.sim.type("help")
        lines = []
        while (line := self.sim.output_line(self.sim.stdout, wait=0.3)):
            lines.append(line.strip())
        self.assertIn("trap in|out", "\n".join(lines))
        self.assertIn("controller split on|off", "\n".join(lines))


class ControllerLine(unittest.TestCase):
    def test_banner_names_both_lines_and_their_links(self):
        with tempfile.TemporaryDirectory() as directory:
            detector = os.path.join(directory, "detector")
            controller = os.path.join(directory, "controller")
            sim = Sim("--detector-link", detector, "--controller-link", controller)
            self.assertEqual(os.path.realpath(detector), os.path.realpath(sim.path))
            self.assertEqual(os.path.realpath(controller), os.path.realpath(sim.controller_path))
            self.assertNotEqual(sim.path, sim.controller_path)
            sim.type("quit")
            self.assertEqual(sim.finish(), 0)
            self.assertFalse(os.path.lexists(controller))

    def test_unplug_hangs_up_the_controller_alone_and_plug_serves_it_again(self):
        with tempfile.TemporaryDirectory() as directory:
            link = os.path.join(directory, "controller")
            sim = Sim("--controller-link", link)
            sim.output_line(sim.stdout)  # the "type help" hint
            client = Controller(link)
            sim.type("controller plug")
            self.assertIn("already", sim.output_line(sim.stdout))
            sim.type("controller unplug")
            self.assertIn("controller unplugged", sim.output_line(sim.stdout))
            self.assertFalse(os.path.lexists(link))
            with self.assertRaises(OSError):  # the client's end is hung up
                client.ask(request(3, TEMPERATURE, 1), 7)
            self.assertEqual(sim.ask(b"?A"), b"0123,A0D\r")  # the detector stays
            sim.type("controller unplug")
            self.assertIn("already", sim.output_line(sim.stdout))
            sim.type("controller plug")
            self.assertRegex(sim.output_line(sim.stdout), rf"^controller: \S+ \(link {link}\)$")
            client.close()
            client = Controller(link)
            self.assertEqual(client.ask(request(3, TEMPERATURE, 1), 7), read_reply(200))
            client.close()
            sim.type("quit")
            self.assertEqual(sim.finish(), 0)


class ControllerLog(unittest.TestCase):
    def test_log_names_each_request_heard_with_its_monotonic_time(self):
        sim = Sim("--log", "--no-stdin", stdin=subprocess.DEVNULL)
        client = Controller(sim.controller_path)
        sent = time.monotonic()
        self.assertEqual(client.ask(request(3, TEMPERATURE, 1), 7), read_reply(200))
        # Neither a request for another address nor one with a spoiled CRC is heard.
        self.assertEqual(client.ask(request(3, TEMPERATURE, 1, address=2), 1, wait=0.2), b"")
        spoiled = request(3, TEMPERATURE, 1)[:-1] + b"\x00"
        self.assertEqual(client.ask(spoiled, 1, wait=0.2), b"")
        self.assertTrue(client.lock_keypad())
        self.assertTrue(client.write(SET_POINT, 4500))
        coil = request(5, 42, 0xFF00)
        self.assertEqual(client.ask(coil, 8), coil)
        self.assertEqual(sim.ask(b"?A"), b"0123,A0D\r")
        client.close()
        sim.process.send_signal(signal.SIGINT)
        self.assertEqual(sim.finish(), 0)

        lines = []
        while (line := sim.output_line(sim.stdout, wait=0.5)):
            lines.append(line.rstrip("\n"))
        pattern = re.compile(r"^(\d+\.\d{6}) (\w+) <- (.*)$")
        matches = [pattern.match(line) for line in lines]
        self.assertTrue(all(matches), lines)
        self.assertEqual([(m.group(2), m.group(3)) for m in matches],
                         [("controller", "read 28"), ("controller", "write 768 = 5"),
                          ("controller", "write 5376 = 0"), ("controller", "write 127 = 4500"),
                          ("controller", "coil 42 on"), ("detector", "?A")])
        self.assertLess(abs(float(matches[0].group(1)) - sent), 0.1)
        stamps = [float(m.group(1)) for m in matches]
        self.assertEqual(stamps, sorted(stamps))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    arguments, rest = parser.parse_known_args()
    kyrno_sim_test.SIM = arguments.sim
    unittest.main(argv=[sys.argv[0], *rest])
