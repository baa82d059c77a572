#!/usr/bin/env python3
"""The Debian package as a lab gets it: built from this build's executables, checked by Debian's
own tools, unpacked into a scratch root, and its kyrno started there with a home of its own."""

import argparse
import configparser
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ARGUMENTS = None  # the package script, the version and the executables, from the command line

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FILES = {
    "usr/bin/kyrno",
    "usr/bin/kyrno-sim",
    "usr/share/applications/kyrno.desktop",
    "usr/share/metainfo/org.example.kyrno.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/kyrno.svg",
    *(f"usr/share/icons/hicolor/{size}x{size}/apps/kyrno.png" for size in ICON_SIZES),
    "usr/share/man/man1/kyrno.1.gz",
    "usr/share/man/man1/kyrno-sim.1.gz",
    "usr/share/doc/kyrno/copyright",
    "usr/share/doc/kyrno/changelog.gz",
    "usr/share/doc/kyrno/examples/prometheus.yml",
    "usr/share/doc/kyrno/examples/kyrno-alerts.yml",
}
# The keys the panel saves in section [Kyrno] whenever it ends.
SAVED_KEYS = ("ComPort", "Gain", "Mode", "KeepOnTop", "UseCal3300")
# How long the program may take to start, and to end after SIGTERM.
START_SECONDS = 20
END_SECONDS = 20


def without_display(home):
    """An environment with no display and no Qt platform: a window could not open in it."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                  "XDG_CONFIG_HOME")}
    environment["HOME"] = home
    return environment


def saved_section(path):
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return dict(parser["Kyrno"]) if parser.has_section("Kyrno") else {}


def four_parts(version):
    parts = version.split(".")
    return ".".join(parts + ["0"] * (4 - len(parts)))


class RunningPanel:
    """The unpacked kyrno on the offscreen platform, its dialogs traced on stderr."""

    def __init__(self, program, home, arguments=(), cwd=None):
        environment = without_display(home)
        environment.update(QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="kyrno.dialogs.info=true")
        self.process = subprocess.Popen([program, *arguments], cwd=cwd or home, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.stderr = b""

    def wait_for_trace(self, text):
        """Reads stderr until the text shows; False when the program ends or time runs out."""
        deadline = time.monotonic() + START_SECONDS
        while text.encode() not in self.stderr:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stderr], [], [], remaining)[0]:
                return False
            chunk = os.read(self.process.stderr.fileno(), 4096)
            if not chunk:
                return False
            self.stderr += chunk
        return True

    def terminate(self):
        """SIGTERM, then the exit status (None when it did not end in time)."""
        self.process.send_signal(signal.SIGTERM)
        try:
            _, rest = self.process.communicate(timeout=END_SECONDS)
            self.stderr += rest
            return self.process.returncode
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            return None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="kyrno-package-")
        started = time.monotonic()
        built = subprocess.run([ARGUMENTS.build_deb, ARGUMENTS.version, ARGUMENTS.kyrno,
                                ARGUMENTS.kyrno_sim, cls.scratch.name],
                               capture_output=True, text=True, timeout=120)
        if built.returncode != 0:
            raise AssertionError(f"the package did not build:\n{built.stderr}")
        print(f"package built in {time.monotonic() - started:.1f} s", file=sys.stderr)
        cls.deb = built.stdout.strip().splitlines()[-1]
        cls.root = os.path.join(cls.scratch.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.kyrno = os.path.join(cls.root, "usr/bin/kyrno")
        cls.kyrno_sim = os.path.join(cls.root, "usr/bin/kyrno-sim")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def folder(self, name):
        path = os.path.join(self.scratch.name, name)
        os.makedirs(path)
        return path

    def test_holds_the_programs_and_what_the_desktop_needs_owned_by_root(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], capture_output=True,
                                 text=True, check=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(maxsplit=5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[path.removeprefix("./")] = mode
        self.assertEqual(set(files), FILES)
        for path, mode in files.items():
            self.assertEqual(mode, "-rwxr-xr-x" if path.startswith("usr/bin/") else "-rw-r--r--",
                             path)

    def test_control_names_the_project_version_and_the_linked_libraries(self):
        fields = subprocess.run(["dpkg-deb", "--field", self.deb, "Version", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn(f"Version: {ARGUMENTS.version}\n", fields)
        for library in ("libc6", "libstdc++6", "libqt6core6", "libqt6widgets6",
                        "libqt6serialport6", "libqt6charts6"):
            self.assertIn(library, fields)

    def test_lintian_finds_no_error_nor_warning(self):
        found = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                               capture_output=True, text=True, timeout=300)
        complaints = [line for line in found.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(complaints, [], found.stdout + found.stderr)

    def test_metainfo_and_desktop_entry_are_valid(self):
        metainfo = os.path.join(self.root, "usr/share/metainfo/org.example.kyrno.metainfo.xml")
        checked = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        entry = os.path.join(self.root, "usr/share/applications/kyrno.desktop")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))

    def test_help_and_version_need_no_display(self):
        home = self.folder("home-answers")
        version = four_parts(ARGUMENTS.version)
        for program, expected_version in ((self.kyrno, f"Kyrno version {version}\n"),
                                          (self.kyrno_sim, f"kyrno-sim version {version}\n")):
            with self.subTest(program=os.path.basename(program)):
                shown = subprocess.run([program, "--version"], env=without_display(home),
                                       capture_output=True, text=True, timeout=10)
                self.assertEqual((shown.returncode, shown.stdout), (0, expected_version),
                                 shown.stderr)
                shown = subprocess.run([program, "--help"], env=without_display(home),
                                       capture_output=True, text=True, timeout=10)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn("--version", shown.stdout)
        shown = subprocess.run([self.kyrno, "--help"], env=without_display(home),
                               capture_output=True, text=True, timeout=10)
        self.assertIn("--config <FILE>", shown.stdout)
        self.assertEqual(os.listdir(home), [])

    def test_an_unknown_option_is_refused_with_status_2_and_no_window(self):
        home = self.folder("home-refused")
        # Without a display a window would end the program otherwise; a start would make the
        # settings folder.
        refused = subprocess.run([self.kyrno, "--frobnicate"], env=without_display(home),
                                 capture_output=True, text=True, timeout=10)
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertEqual(refused.stdout, "")
        self.assertIn("Unknown option 'frobnicate'", refused.stderr)
        self.assertIn("kyrno --help", refused.stderr)
        self.assertEqual(os.listdir(home), [])

    def test_first_start_keeps_the_settings_in_the_users_configuration_folder(self):
        home = self.folder("home-first-start")
        panel = RunningPanel(self.kyrno, home)
        # No port configured: the panel asks for one, its start-up done.
        self.assertTrue(panel.wait_for_trace("port dialog:"), panel.stderr.decode())
        self.assertEqual(panel.terminate(), 0, panel.stderr.decode())
        settings = os.path.join(home, ".config/kyrno/config.ini")
        self.assertEqual(set(saved_section(settings)), set(SAVED_KEYS), panel.stderr.decode())
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(home, ".config")).st_mode), 0o700)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.kyrno))), ["kyrno", "kyrno-sim"])

    def test_config_ini_beside_the_executable_and_config_file_are_used_instead(self):
        portable = self.folder("portable")
        shutil.copy2(self.kyrno, portable)
        elsewhere = self.folder("elsewhere")
        cases = (
            ("beside the executable", os.path.join(portable, "kyrno"), (), portable,
             os.path.join(portable, "config.ini")),
            ("--config, relative", self.kyrno, ("--config", "lab.ini"), elsewhere,
             os.path.join(elsewhere, "lab.ini")),
        )
        for what, program, arguments, cwd, settings in cases:
            with self.subTest(what):
                home = self.folder("home-" + what.split()[0].strip("-"))
                with open(settings, "w", newline="") as file:
                    file.write("[Kyrno]\r\nGain=2\r\n")
                panel = RunningPanel(program, home, arguments, cwd)
                self.assertTrue(panel.wait_for_trace("port dialog:"), panel.stderr.decode())
                self.assertEqual(panel.terminate(), 0, panel.stderr.decode())
                saved = saved_section(settings)
                self.assertEqual(set(saved), set(SAVED_KEYS))
                self.assertEqual(saved["Gain"], "2")
                self.assertFalse(os.path.exists(os.path.join(home, ".config")))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-deb", required=True, help="packaging/build-deb.sh")
    parser.add_argument("--version", required=True, help="the project version")
    parser.add_argument("--kyrno", required=True)
    parser.add_argument("--kyrno-sim", required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
