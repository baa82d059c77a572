#!/usr/bin/env python3
"""The example Prometheus configuration the package ships, as a lab installs it (the token in a
file beside it, only the target changed), run by a real Prometheus against the real program with
kyrno-sim on its detector line: the scrape gets in with the token, the metrics the alert rules
read are there, and every rule evaluates without error and alerts on nothing."""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from kyrno_panel_process import Panel, Sim

ARGUMENTS = None  # the programs and the examples' folder, from the command line

TOKEN = "Xq3-Vx_0aZ9pL2mNcT8rYbW4eHs6uJ1kDfGi5oAyQ7v"
EXAMPLE_TARGET = "instrument-pc-1.lab.example:8417"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PrometheusExample(unittest.TestCase):
    def setUp(self):
        self.sim = Sim(ARGUMENTS.sim)
        self.addCleanup(self.sim.close)
        port = free_port()
        self.panel = Panel(ARGUMENTS.kyrno,
                           f"[Kyrno]\nComPort=1\n[Ports]\nCOM1={self.sim.detector}\n"
                           f"[Remote]\nEnabled=1\nAddress=127.0.0.1\nPort={port}\nToken={TOKEN}\n")
        self.addCleanup(lambda: print(self.panel.close() or "", file=sys.stderr))

        self.folder = tempfile.TemporaryDirectory(prefix="kyrno-prometheus-")
        self.addCleanup(self.folder.cleanup)
        for name in os.listdir(ARGUMENTS.examples):
            shutil.copy(os.path.join(ARGUMENTS.examples, name), self.folder.name)
        configuration = os.path.join(self.folder.name, "prometheus.yml")
        with open(configuration) as file:
            text = file.read()
        self.assertIn(EXAMPLE_TARGET, text)
        with open(configuration, "w") as file:
            file.write(text.replace(EXAMPLE_TARGET, f"127.0.0.1:{port}"))
        with open(os.path.join(self.folder.name, "kyrno.token"), "w") as file:
            file.write(TOKEN)
        self.prometheus_port = free_port()
        self.log = open(os.path.join(self.folder.name, "prometheus.log"), "w+")
        self.addCleanup(self.log.close)
        self.prometheus = subprocess.Popen(
            ["prometheus", f"--config.file={configuration}",
             f"--storage.tsdb.path={os.path.join(self.folder.name, 'data')}",
             f"--web.listen-address=127.0.0.1:{self.prometheus_port}"],
            stdout=self.log, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_prometheus)

    def stop_prometheus(self):
        self.prometheus.terminate()
        try:
            self.prometheus.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.prometheus.kill()
            self.prometheus.wait()

    def api(self, path, **query):
        address = f"http://127.0.0.1:{self.prometheus_port}/api/v1/{path}"
        if query:
            address += "?" + urllib.parse.urlencode(query)
        try:
            with urllib.request.urlopen(address, timeout=5) as answer:
                return json.load(answer)["data"]
        except OSError:
            return None

    def value(self, expression):
        data = self.api("query", query=expression)
        return float(data["result"][0]["value"][1]) if data and data["result"] else None

    def wait_for(self, done, limit):
        deadline = time.monotonic() + limit
        while not done() and time.monotonic() < deadline:
            time.sleep(0.5)
        return done()

    def prometheus_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def test_the_example_scrapes_the_program_and_its_rules_evaluate(self):
        # Scraped every 5 s with the token from its file: a refused scrape would be up 0.
        up = 'up{job="kyrno"}'
        self.assertTrue(self.wait_for(lambda: self.value(up) == 1, 30),
                        f"up is {self.value(up)}\n{self.prometheus_log()}")
        # The series the rules read, as the program names them.
        self.assertTrue(self.wait_for(
            lambda: self.value('kyrno_line_up{line="detector"}') == 1, 20),
            "the detector's line is not up")
        self.assertEqual(self.value("kyrno_heater_slower"), 0)

        def evaluated():
            data = self.api("rules")
            rules = [rule for group in (data or {}).get("groups", []) for rule in group["rules"]]
            return rules if rules and all(rule["health"] != "unknown" for rule in rules) else None
        rules = self.wait_for(evaluated, 30) and evaluated()
        self.assertTrue(rules, self.prometheus_log())
        self.assertEqual({rule["name"]: rule["health"] for rule in rules},
                         {name: "ok" for name in ("KyrnoHeaterSlower", "KyrnoRunAbortedOrFailed",
                                                  "KyrnoLineDown", "KyrnoUnreachable")})
        self.assertEqual(self.api("alerts")["alerts"], [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kyrno", required=True, help="the kyrno executable")
    parser.add_argument("--sim", required=True, help="the kyrno-sim executable")
    parser.add_argument("--examples", required=True, help="packaging/prometheus")
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
