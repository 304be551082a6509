"""The real program under a real X server: it shows the host window, then the
sheet with its four tabs, ends with exit code 0 when the sheet is closed as a
window manager closes a window, and stays up while nobody closes it. A
settings file it cannot use is a warning on standard error."""

import os
import sys
import tempfile
import unittest

import pyatspi

from xsession import AccessibilityBus, Program, atspi_application, find_all, wait_for

EXECUTABLE = None


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.bus = AccessibilityBus()
        self.program = Program(EXECUTABLE)

    def tearDown(self):
        self.program.stop()
        self.bus.stop()

    def sheet_and_host(self):
        windows = self.program.windows()
        if len(windows) < 2:
            return None
        by_area = sorted(windows, key=lambda w: w[2][2] * w[2][3])
        return by_area[-1], by_area[0]

    def test_sheet_opens_over_the_host_with_its_tabs_and_closing_it_ends_the_program(self):
        host = wait_for(lambda: self.program.windows(), 10, "the host window")
        self.assertEqual(host[0][1], "Ondrik")

        sheet, host = wait_for(self.sheet_and_host, 10, "the sheet")
        sx, sy, sw, sh = sheet[2]
        hx, hy, hw, hh = host[2]
        self.assertTrue(sx <= hx and sy <= hy and sx + sw >= hx + hw and sy + sh >= hy + hh,
                        f"the sheet {sheet[2]} covers the host {host[2]}")

        app = atspi_application(self.program.pid)
        tabs = wait_for(lambda: find_all(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB),
                        10, "the tabs")
        self.assertEqual([t.name for t in tabs], ["Setting", "Number", "Read", "Others"])
        tab_list = find_all(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)[0]
        self.assertEqual(tab_list.name, "Setting")  # a tab list is named after its chosen tab

        # Nobody closes it: it stays up.
        with self.assertRaises(Exception):
            self.program.process.wait(timeout=1.0)

        code, elapsed = self.program.close_and_wait(sheet[0])
        self.assertEqual(code, 0)
        self.assertLess(elapsed, 1.0, "the program ends within 1 s of the sheet closing")


class SettingsFileTest(unittest.TestCase):
    """A settings file that names its group otherwise than the program expects."""

    def setUp(self):
        self.bus = AccessibilityBus()
        self.addCleanup(self.bus.stop)
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.settings = os.path.join(directory.name, "Ondrik", "Ondrik.conf")
        os.makedirs(os.path.dirname(self.settings))
        with open(self.settings, "w") as f:
            f.write("[Ports]\nCOM4=/dev/ttyUSB0\n")
        self.stderr_path = os.path.join(directory.name, "stderr.txt")
        stderr = open(self.stderr_path, "w")
        self.addCleanup(stderr.close)
        self.program = Program(EXECUTABLE, {"XDG_CONFIG_HOME": directory.name}, stderr=stderr)
        self.addCleanup(self.program.stop)

    def warnings(self):
        with open(self.stderr_path) as f:
            return [line.rstrip("\n") for line in f if "settings file" in line]

    def test_a_group_it_does_not_know_is_one_warning_on_standard_error(self):
        wait_for(self.program.windows, 10, "the sheet")
        warnings = wait_for(self.warnings, 10, "the warning on standard error")
        self.assertEqual(len(warnings), 1, warnings)
        self.assertRegex(warnings[0], r"^ondrik\.serial: \d\d:\d\d:\d\d\.\d\d\d settings file ")
        self.assertIn(f"settings file {self.settings}: group [Ports] is not known and is "
                      "ignored; ports are set in the group [ports] as COM1 to COM9", warnings[0])

        sheet = max(self.program.windows(), key=lambda w: w[2][2] * w[2][3])
        code, _ = self.program.close_and_wait(sheet[0])
        self.assertEqual(code, 0)


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    unittest.main(verbosity=2)
