"""The real program on a desktop with a real window manager (Debian's
openbox), driven as a user drives windows: the sheet dragged off the host,
the host raised, the sheet minimised and restored, the window manager
restarted. The program runs on after each; closing the sheet ends it with
exit code 0 within 1 s. The host keeps out of the task bar, the pager and
the window switcher, and every window shows the application icon."""

import sys
import unittest

from xsession import AccessibilityBus, Program, Sheet, WindowManager, wait_for

EXECUTABLE = None
TIMEOUT = 20  # generous: the sanitizer build is slow to show its windows


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.bus = AccessibilityBus()
        self.addCleanup(self.bus.stop)
        self.wm = WindowManager(TIMEOUT)
        self.addCleanup(self.wm.stop)
        self.program = Program(EXECUTABLE)
        self.addCleanup(self.program.stop)

    def windows(self):
        """The sheet and the host, each (window, title, geometry, viewable);
        the sheet is the larger."""
        clients = self.wm.clients(self.program.pid)
        if len(clients) != 2:
            return None
        host, sheet = sorted(clients, key=lambda c: c[2][2] * c[2][3])
        return sheet, host

    def current(self, which):
        windows = self.windows()
        if windows is None:
            raise AssertionError(f"no sheet and host: {self.wm.clients(self.program.pid)}, "
                                 f"program {self.program.process.poll()}")
        return windows[0 if which == "sheet" else 1]

    def on_top(self, which):
        clients = self.wm.clients(self.program.pid)
        return bool(clients) and clients[-1][0].id == self.current(which)[0].id

    def drag_sheet(self, window, dx, arrived, what):
        """Drags the sheet sideways by its title bar until its left edge is
        where `arrived` wants it. A busy window manager can miss the start of
        a drag, as it can a user's: the drag is then made again, up to three
        times."""
        for attempt in range(3):
            self.wm.drag_title_bar(window, dx, 0)
            try:
                wait_for(lambda: arrived(self.current("sheet")[2][0]), TIMEOUT / 4, what)
                return
            except AssertionError:
                if attempt == 2:
                    raise

    def uncovered_part_of_host(self):
        """The host's part left of the sheet (and its frame) moved aside."""
        x, y, width, height = self.current("host")[2]
        sheet_left = self.current("sheet")[2][0] - 10
        return x, y, min(width, sheet_left - x), height

    def assert_runs_on(self, after):
        """The program has handled what the window system sent it and runs on:
        two round trips through its event loop, one after the other, and its
        windows still there."""
        for _ in range(2):
            self.sheet.text("Setting", 1000)  # the port list, asked anew each time
        self.assertIsNone(self.program.process.poll(), f"the program ended after {after}")
        self.assertIsNotNone(self.windows(), f"the program's windows went after {after}")

    def test_the_program_ends_only_when_the_user_closes_the_sheet(self):
        sheet, host = wait_for(self.windows, TIMEOUT, "the sheet over the host")
        self.sheet = Sheet(self.program, TIMEOUT)
        self.assertEqual(self.sheet.text("Setting", 1000), "COM4")

        # The sheet is the program's one window in the task bar and the switcher.
        skips = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}
        self.assertLessEqual(skips, self.wm.states(host[0]))
        self.assertFalse(skips & self.wm.states(sheet[0]))
        # openbox lists dialogs in its switcher even when they skip the task bar.
        self.assertEqual(self.wm.window_types(host[0]), ["_NET_WM_WINDOW_TYPE_NORMAL"])
        self.assertTrue(self.wm.icon(host[0]))
        self.assertEqual(self.wm.icon(sheet[0]), self.wm.icon(host[0]))

        # Dragged 300 px aside, the sheet uncovers the host, which repaints.
        wait_for(lambda: self.wm.active() == sheet[0].id, TIMEOUT, "the sheet to have the focus")
        start = sheet[2]
        self.drag_sheet(sheet[0], 300, lambda x: x >= start[0] + 280, "the sheet to move aside")
        wait_for(lambda: self.wm.repainted(self.uncovered_part_of_host()), TIMEOUT,
                 "the uncovered host to repaint")
        self.assert_runs_on("the sheet moved aside")

        # Dragged back, then the host raised over it.
        self.drag_sheet(sheet[0], -300, lambda x: x <= start[0] + 20, "the sheet to move back")
        wait_for(lambda: not self.wm.repainted(self.current("host")[2]), TIMEOUT,
                 "the sheet to cover the host again")
        self.wm.activate(host[0])
        wait_for(lambda: self.on_top("host"), TIMEOUT, "the host raised")
        wait_for(lambda: self.wm.repainted(self.current("host")[2]), TIMEOUT,
                 "the raised host to repaint")
        self.assert_runs_on("the host was raised")

        # The sheet on top again, minimised (the host shows), restored.
        self.wm.activate(sheet[0])
        wait_for(lambda: self.on_top("sheet") and not self.wm.repainted(self.current("host")[2]),
                 TIMEOUT, "the sheet on top")
        self.wm.minimise(sheet[0])
        wait_for(lambda: not self.current("sheet")[3], TIMEOUT, "the sheet minimised")
        wait_for(lambda: self.wm.repainted(self.current("host")[2]), TIMEOUT,
                 "the host to repaint")
        self.assert_runs_on("the sheet was minimised")
        self.wm.activate(sheet[0])
        wait_for(lambda: self.current("sheet")[3], TIMEOUT, "the sheet restored")
        self.assert_runs_on("the sheet was restored")

        # The window manager restarts: it lets go of every window and takes them again.
        self.wm.restart(self.program.pid)
        self.assert_runs_on("the window manager restarted")

        # Closing the sheet ends the program.
        code, elapsed = self.program.close_and_wait(self.current("sheet")[0])
        self.assertEqual(code, 0)
        self.assertLess(elapsed, 1.0, "the program ends within 1 s of the sheet closing")


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    unittest.main(verbosity=2)
