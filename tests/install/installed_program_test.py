"""The installed programs, as a user finds them: `ondrik --version` from PATH,
and the installed Ondrik opening COM4 on the installed emulator through
--port, with the line trace on standard error. Installs under a DESTDIR of
its own; run under a real X server with the accessibility bus
(tests/e2e/run-in-x.sh)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import AccessibilityBus, Emulator, Program, Sheet, wait_for  # noqa: E402

BUILD_DIR = None
CMAKE = None
TIMEOUT = 20
TIME = r"\d\d:\d\d:\d\d\.\d\d\d"


class InstalledProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="ondrik-installed-")
        cls.root = os.path.join(cls.scratch, "root")
        result = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", "/usr"],
                                env=dict(os.environ, DESTDIR=cls.root),
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.bin = os.path.join(cls.root, "usr", "bin")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def environment(self):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("ONDRIK_COM")}
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "")
        env["XDG_CONFIG_HOME"] = os.path.join(self.scratch, "config")  # no settings file
        return env

    def test_version_from_path(self):
        result = subprocess.run(["ondrik", "--version"], env=self.environment(),
                                capture_output=True, text=True, timeout=30)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "ondrik 1.0\n", ""))

    def test_opens_com4_on_the_installed_emulator_through_the_port_option(self):
        link = os.path.join(self.scratch, "com4")
        emulator = Emulator(os.path.join(self.bin, "ondrik-emulator"), link, TIMEOUT)
        self.addCleanup(emulator.stop)
        bus = AccessibilityBus()
        self.addCleanup(bus.stop)
        log_path = os.path.join(self.scratch, "stderr.txt")
        log = open(log_path, "w")
        self.addCleanup(log.close)
        env = self.environment()
        os.environ.pop("ONDRIK_COM4", None)
        program = Program(shutil.which("ondrik", path=env["PATH"]),
                          {"XDG_CONFIG_HOME": env["XDG_CONFIG_HOME"]},
                          arguments=["--port", f"COM4={link}", "--trace"], stderr=log)
        self.addCleanup(program.stop)
        sheet = Sheet(program, TIMEOUT)

        sheet.press("Setting", 1002)
        wait_for(lambda: sheet.text("Setting", 1002) == "Close", TIMEOUT, "the port to open")
        emulator.wait_for_line("port opened", TIMEOUT)
        self.assertEqual(sheet.text("Setting", 1006), "Velmar")

        with open(log_path) as f:
            trace = [line.rstrip("\n") for line in f if line.startswith("ondrik.serial: ")]
        self.assertRegex(trace[0], rf"^ondrik\.serial: {TIME} opened COM4 \({re.escape(link)}\)$")
        self.assertRegex(trace[1], rf"^ondrik\.serial: {TIME} \+0 ms tx 04FF70[0-9A-F]{{4}}$")
        self.assertRegex(trace[2], rf"^ondrik\.serial: {TIME} \+\d+ ms rx 0C00000[0-9A-F]+$")


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    CMAKE = sys.argv.pop(1)
    unittest.main(verbosity=2)
