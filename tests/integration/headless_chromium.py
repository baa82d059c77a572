"""Headless Chromium driven over its DevTools protocol on a pipe (no port, no extra package):
open a page, read what its script made of it, watch its requests, take a screenshot."""

import base64
import json
import os
import select
import subprocess
import tempfile
import time


class Chromium:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.profile = tempfile.TemporaryDirectory(prefix="kyrno-chromium-")
        commands, self._to_browser = os.pipe()
        self._from_browser, replies = os.pipe()

        def onto_fds_3_and_4():
            # The browser reads commands on fd 3 and writes replies on fd 4.
            read, write = os.dup(commands), os.dup(replies)
            os.dup2(read, 3)
            os.dup2(write, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-pipe", "--no-first-run", "--hide-scrollbars",
             f"--window-size={width},{height}", f"--user-data-dir={self.profile.name}",
             "about:blank"],
            preexec_fn=onto_fds_3_and_4, close_fds=False, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(commands)
        os.close(replies)
        self._buffer = b""
        self._last_id = 0
        self.events = []
        self.session = None

    def _message(self, limit):
        while b"\0" not in self._buffer:
            if not select.select([self._from_browser], [], [], limit)[0]:
                raise TimeoutError("chromium did not answer")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise ConnectionError("chromium ended")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, limit=15, **params):
        self._last_id += 1
        message = {"id": self._last_id, "method": method, "params": params}
        if self.session and not method.startswith(("Target.", "Browser.")):
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._message(limit)
            if reply.get("id") == self._last_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def open(self, url):
        """A new tab on the address, as a phone shows it, its network traffic watched from the
        start."""
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height,
                  deviceScaleFactor=1, mobile=True)
        self.call("Network.enable")
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.navigate", url=url)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result["result"].get("value")

    def wait_for(self, expression, limit):
        """Evaluates until the expression is true; its last value either way."""
        deadline = time.monotonic() + limit
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.2)

    def requests(self):
        """Every request the page sent so far: its address and its headers."""
        self.call("Runtime.evaluate", expression="0")  # collects the events pending
        return [event["params"]["request"] for event in self.events
                if event.get("method") == "Network.requestWillBeSent"]

    def script_faults(self):
        """What went wrong in the page's script, or what its security policy refused."""
        self.call("Runtime.evaluate", expression="0")  # collects the events pending
        faults = [event["params"]["exceptionDetails"].get("exception", {}).get("description")
                  or event["params"]["exceptionDetails"]["text"]
                  for event in self.events if event.get("method") == "Runtime.exceptionThrown"]
        faults += [event["params"]["entry"]["text"] for event in self.events
                   if event.get("method") == "Log.entryAdded"
                   and event["params"]["entry"]["source"] in ("javascript", "security")]
        return faults

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", limit=5)
        except (OSError, TimeoutError, ConnectionError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self.profile.cleanup()
