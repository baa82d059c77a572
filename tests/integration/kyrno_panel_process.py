"""The real kyrno and kyrno-sim as processes, for the integration tests that drive them."""

import configparser
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


def cpu_seconds(pid):
    """User and system CPU time of a process so far, from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Panel:
    """kyrno copied into a folder of its own with the given config.ini, running offscreen.

    The config is text, in which "{folder}" stands for the folder, or bytes written as they are.
    """

    def __init__(self, kyrno, config, read_only=False):
        self.folder = tempfile.TemporaryDirectory(prefix="kyrno-panel-")
        self.program = os.path.join(self.folder.name, "kyrno")
        shutil.copy2(kyrno, self.program)
        self.settings = os.path.join(self.folder.name, "config.ini")
        if isinstance(config, str):
            config = config.replace("{folder}", self.folder.name).encode()
        with open(self.settings, "wb") as file:
            file.write(config)
        if read_only:
            os.chmod(self.settings, 0o444)
        self.output = open(os.path.join(self.folder.name, "output.txt"), "w+")
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.process = subprocess.Popen([self.program], cwd=self.folder.name, env=environment,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def terminate(self, limit):
        """Sends SIGTERM and returns the exit code and the seconds the process took to end."""
        sent = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=limit + 5)
        except subprocess.TimeoutExpired:
            code = None
        return code, time.monotonic() - sent

    def stored(self, section, key):
        parser = configparser.ConfigParser(strict=False, interpolation=None)
        parser.read(self.settings)
        for name in parser.sections():
            if name.lower() == section.lower():
                return parser[name].get(key)
        return None

    def saved_bytes(self):
        with open(self.settings, "rb") as file:
            return file.read()

    def log(self):
        """What the program wrote on stdout and stderr so far."""
        self.output.flush()
        with open(self.output.name) as output:
            return output.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        log = self.log().strip()
        self.output.close()
        self.folder.cleanup()
        return log


class Sim:
    """kyrno-sim in the background, logging what each instrument receives, both lines behind
    links in a folder of its own: "detector" and "controller". With `console`, it takes the
    operator's commands from type()."""

    def __init__(self, sim, console=False, arguments=()):
        self.folder = tempfile.TemporaryDirectory(prefix="kyrno-sim-")
        self.detector = os.path.join(self.folder.name, "detector")
        self.controller = os.path.join(self.folder.name, "controller")
        self.output = open(os.path.join(self.folder.name, "log.txt"), "w+")
        self.process = subprocess.Popen(
            [sim, "--log", *([] if console else ["--no-stdin"]), "--detector-link", self.detector,
             "--controller-link", self.controller, *arguments],
            stdin=subprocess.PIPE if console else None, stdout=self.output,
            stderr=subprocess.STDOUT)
        if not self.wait_for(lambda log: "controller:" in log, 5):
            raise AssertionError(f"kyrno-sim did not come up: {self.log()}")

    def log(self):
        self.output.flush()
        with open(self.output.name) as output:
            return output.read()

    def type(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()

    def received(self, instrument):
        """What an instrument received, in order."""
        return re.findall(rf"^\d+\.\d+ {instrument} <- (.*)$", self.log(), re.MULTILINE)

    def wait_for(self, done, limit):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if done(self.log()):
                return True
            time.sleep(0.05)
        return done(self.log())

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.process.stdin:
            self.process.stdin.close()
        self.output.close()
        self.folder.cleanup()
