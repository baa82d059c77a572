#!/usr/bin/env python3
"""The remote page as a phone gets it: headless Chromium opens the page the real program serves
on loopback, with the program on pseudo-terminals against kyrno-sim and a test operator at it.
The page shows the simulator's temperature and a trap run's steps, says so when the token is
wrong and when the program stops answering, and sends the token nowhere but in its header.
Leaves a screenshot of the page during a soak for README."""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from headless_chromium import Chromium
from kyrno_panel_process import Sim

ARGUMENTS = None  # the programs and the screenshot's folder, from the command line

# 32 bytes, base64url, as the program makes them.
TOKEN = "Xq3-Vx_0aZ9pL2mNcT8rYbW4eHs6uJ1kDfGi5oAyQ7v"
PHONE = (412, 915)  # a phone's window, in CSS pixels
SOAK_SECONDS = 10


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PanelWithOperator:
    """The real window with a test operator who opens the controller's communications."""

    def __init__(self, program, settings):
        self.output = tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen([program, settings], stdin=subprocess.PIPE,
                                        stdout=self.output, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

    def log(self):
        self.output.seek(0)
        return self.output.read()

    def wait_for(self, text, limit):
        deadline = time.monotonic() + limit
        while text not in self.log() and time.monotonic() < deadline:
            time.sleep(0.1)
        return text in self.log()

    def close(self):
        self.process.send_signal(signal.SIGCONT)
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.output.close()


class RemotePage(unittest.TestCase):
    def setUp(self):
        self.sim = Sim(ARGUMENTS.sim, console=True,
                       arguments=["--command", "controller heat 40", "--command", "controller cool 40"])
        self.addCleanup(self.sim.close)
        self.folder = tempfile.TemporaryDirectory(prefix="kyrno-remote-page-")
        self.addCleanup(self.folder.cleanup)
        self.port = free_port()
        settings = os.path.join(self.folder.name, "config.ini")
        with open(settings, "w") as file:
            file.write(f"[Kyrno]\nComPort=1\nUseCal3300=1\n"
                       f"[CAL3300]\nComPort=2\nTime={SOAK_SECONDS}\n"
                       f"[Ports]\nCOM1={self.sim.detector}\nCOM2={self.sim.controller}\n"
                       f"[Remote]\nEnabled=1\nAddress=127.0.0.1\nPort={self.port}\n"
                       f"Token={TOKEN}\n")
        self.panel = PanelWithOperator(ARGUMENTS.panel, settings)
        self.addCleanup(self.panel.close)
        self.browser = Chromium(*PHONE)
        self.addCleanup(self.browser.close)

    def page(self, what):
        return self.browser.evaluate(f"document.getElementById('{what}').textContent")

    def state(self):
        return self.browser.evaluate("document.body.dataset.state")

    def sim_temperature(self):
        before = len(self.sim.log())
        self.sim.type("controller status")
        self.sim.wait_for(lambda log: "controller: temperature" in log[before:], 5)
        return float(re.search(r"controller: temperature (\d+\.\d)", self.sim.log()[before:])[1])

    def test_the_page_follows_a_trap_run_and_says_when_it_cannot(self):
        self.assertTrue(self.panel.wait_for("ready", 40), self.panel.log())
        # A trap is seen after four status replies in a row, some 40 s: meanwhile the controller
        # reports a temperature of its own, and the page is tried with a wrong token and a
        # program that stops answering.
        self.sim.type("trap in")
        self.sim.type("controller cool 0.1")
        self.sim.type("controller temperature 123.4")
        address = f"http://127.0.0.1:{self.port}/"
        self.browser.open(f"{address}#token={TOKEN}")
        self.assertTrue(self.browser.wait_for(
            "document.body.dataset.state == 'live' && "
            "/^12[23]\\.\\d$/.test(document.getElementById('temperature').textContent)", 10),
            f"{self.state()}: {self.page('state')}, temperature {self.page('temperature')}")
        shown = float(self.page("temperature"))
        self.assertLessEqual(abs(shown - self.sim_temperature()), 0.5,
                             "the page's temperature is not the simulator's")
        self.assertEqual(self.page("step"), "Ready")
        self.assertEqual((self.page("set-point-1"), self.page("set-point-2")), ("450.0", "40.0"))
        self.assertEqual((self.page("argon-state"), self.page("air-state")), ("Present", "Present"))
        self.sim.type("controller cool 40")

        self.browser.evaluate("location.hash = '#token=not-the-token'")
        self.assertTrue(self.browser.wait_for("document.body.dataset.state == 'refused'", 5))
        self.assertIn("401", self.page("state"))
        self.browser.evaluate(f"location.hash = '#token={TOKEN}'")
        self.assertTrue(self.browser.wait_for("document.body.dataset.state == 'live'", 5))

        # The program stops answering, then answers again.
        self.panel.process.send_signal(signal.SIGSTOP)
        stopped = time.monotonic()
        self.assertTrue(self.browser.wait_for("document.body.dataset.state == 'lost'", 8),
                        self.page("state"))
        self.assertGreaterEqual(time.monotonic() - stopped, 2.5, "lost before 3 s")
        self.assertIn("Lost", self.page("state"))
        self.panel.process.send_signal(signal.SIGCONT)
        self.assertTrue(self.browser.wait_for("document.body.dataset.state == 'live'", 8))

        # The run: heating, then the soak counting down.
        self.assertTrue(self.browser.wait_for(
            "document.getElementById('step').textContent == 'Heating'", 60), self.page("step"))
        self.assertTrue(self.browser.wait_for(
            "/^Soak [5-7] s left$/.test(document.getElementById('step').textContent)", 30),
            self.page("step"))
        self.assertEqual([self.browser.evaluate(f"document.getElementById('{lamp}').dataset.lit")
                          for lamp in ("sample-trap", "soak", "hot")], ["on", "on", "on"])
        if ARGUMENTS.screenshots:
            os.makedirs(ARGUMENTS.screenshots, exist_ok=True)
            self.browser.screenshot(os.path.join(ARGUMENTS.screenshots, "remote-page.png"))

        # The token went out in the header only: no address, no referrer carries it.
        requests = self.browser.requests()
        sent = {request["headers"].get("Authorization") for request in requests
                if request["url"].endswith("/api/status")}
        self.assertEqual(sent, {f"Bearer {TOKEN}", "Bearer not-the-token"})
        for request in requests:
            if request["url"].startswith(address):
                self.assertNotIn(TOKEN, request["url"].split("#")[0])
                self.assertFalse(request["headers"].get("Referer"), request["url"])
                self.assertNotIn("Cookie", request["headers"])
        self.assertEqual(self.browser.script_faults(), [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--panel", required=True, help="kyrno_panel_with_operator")
    parser.add_argument("--sim", required=True, help="the kyrno-sim executable")
    parser.add_argument("--screenshots", help="a folder for the page's screenshot")
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
