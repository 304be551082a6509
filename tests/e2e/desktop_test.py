"""The real program on a desktop with a real window manager (Debian's
openbox), driven as a user drives windows: the sheet dragged aside,
minimised and restored, the window manager restarted. The sheet is the
program's one window throughout: the host it opens over never shows, so
nothing else can be uncovered, raised or closed. The program runs on after
each; closing the sheet ends it with exit code 0 within 1 s. A message box
over the sheet is a dialog window that asks the window manager for no
minimise or maximise button (openbox draws both on every dialog all the
same; its minimise takes the sheet along, and both come back together)."""

import sys
import unittest

from xsession import AccessibilityBus, Program, Sheet, WindowManager, extents, wait_for

EXECUTABLE = None
TIMEOUT = 20  # generous: the sanitizer build is slow to show its windows

# _MOTIF_WM_HINTS: the flags that say which fields count, and the functions
# and decorations of minimising and maximising.
MWM_HINTS_FUNCTIONS = 1
MWM_HINTS_DECORATIONS = 2
MWM_FUNC_ALL = 1
MWM_FUNC_MINIMIZE = 8
MWM_FUNC_MAXIMIZE = 16
MWM_DECOR_ALL = 1
MWM_DECOR_MINIMIZE = 32
MWM_DECOR_MAXIMIZE = 64


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.bus = AccessibilityBus()
        self.addCleanup(self.bus.stop)
        self.wm = WindowManager(TIMEOUT)
        self.addCleanup(self.wm.stop)
        # COM4 names no device: "Open" fails with a message box.
        self.program = Program(EXECUTABLE, {"ONDRIK_COM4": "/nonexistent/ondrik-com4"})
        self.addCleanup(self.program.stop)

    def viewable(self):
        """The program's windows that show on the screen: the managed ones
        that are viewable, and any other top-level window of the program."""
        managed = [client for client in self.wm.clients(self.program.pid) if client[3]]
        unmanaged = [window for window, _, _ in self.program.windows()]
        return [client[0].id for client in managed] + [window.id for window in unmanaged]

    def sheet_geometry(self):
        return next(client[2] for client in self.wm.clients(self.program.pid)
                    if client[0].id == self.sheet_window.id)

    def assert_only_the_sheet_shows(self, after):
        self.assertEqual(self.viewable(), [self.sheet_window.id],
                         f"the program's windows on the screen after {after}")

    def assert_runs_on(self, after):
        """The program has handled what the window system sent it and runs on:
        two round trips through its event loop, one after the other."""
        for _ in range(2):
            self.sheet.text("Setting", 1000)  # the port list, asked anew each time
        self.assertIsNone(self.program.process.poll(), f"the program ended after {after}")

    def drag_sheet(self, dx, arrived, what):
        """Drags the sheet sideways by its title bar until its left edge is
        where `arrived` wants it. A busy window manager can miss the start of
        a drag, as it can a user's: the drag is then made again, up to three
        times."""
        for attempt in range(3):
            self.wm.drag_title_bar(self.sheet_window, dx, 0)
            try:
                wait_for(lambda: arrived(self.sheet_geometry()[0]), TIMEOUT / 4, what)
                return
            except AssertionError:
                if attempt == 2:
                    raise

    def test_the_sheet_is_the_programs_one_window_until_the_user_closes_it(self):
        clients = wait_for(lambda: self.wm.clients(self.program.pid), TIMEOUT, "the sheet")
        self.sheet = Sheet(self.program, TIMEOUT)
        self.assertEqual(self.sheet.text("Setting", 1000), "COM4")
        clients = self.wm.clients(self.program.pid)
        self.assertEqual(len(clients), 1, clients)
        self.sheet_window = clients[0][0]
        self.assert_only_the_sheet_shows("the start")

        # The sheet is in the task bar and the switcher, with the application icon.
        skips = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}
        self.assertFalse(skips & self.wm.states(self.sheet_window))
        self.assertEqual(self.wm.window_types(self.sheet_window), ["_NET_WM_WINDOW_TYPE_NORMAL"])
        self.assertTrue(self.wm.icon(self.sheet_window))

        # Dragged 300 px aside: nothing of the program shows where it was.
        wait_for(lambda: self.wm.active() == self.sheet_window.id, TIMEOUT,
                 "the sheet to have the focus")
        start = self.sheet_geometry()
        self.drag_sheet(300, lambda x: x >= start[0] + 280, "the sheet to move aside")
        self.assert_runs_on("the sheet moved aside")
        self.assert_only_the_sheet_shows("the sheet moved aside")

        # Minimised, no window of the program shows; restored, the sheet alone.
        self.wm.minimise(self.sheet_window)
        wait_for(lambda: not self.viewable(), TIMEOUT, "the sheet minimised, nothing shown")
        self.assert_runs_on("the sheet was minimised")
        self.assertEqual(self.viewable(), [], "the program's windows while the sheet is minimised")
        self.wm.activate(self.sheet_window)
        wait_for(self.viewable, TIMEOUT, "the sheet restored")
        self.assert_runs_on("the sheet was restored")
        self.assert_only_the_sheet_shows("the sheet was restored")

        # The window manager restarts: it lets go of every window and takes them again.
        self.wm.restart(self.program.pid)
        self.assert_runs_on("the window manager restarted")
        self.assert_only_the_sheet_shows("the window manager restarted")

        self.check_a_message_box()

        # Closing the sheet ends the program.
        code, elapsed = self.program.close_and_wait(self.sheet_window)
        self.assertEqual(code, 0)
        self.assertLess(elapsed, 1.0, "the program ends within 1 s of the sheet closing")

    def check_a_message_box(self):
        """"Open" on a port with no device: the message box it shows is a
        dialog window over the sheet without minimise or maximise functions,
        and Enter closes it."""
        wait_for(lambda: self.wm.active() == self.sheet_window.id, TIMEOUT,
                 "the sheet to have the focus")
        x, y, width, height = extents(self.sheet.control("Setting", 1002))
        self.program.click_at(x + width // 2, y + height // 2)

        def message_box():
            return next((client[0] for client in self.wm.clients(self.program.pid)
                         if client[0].id != self.sheet_window.id and client[3]), None)

        box = wait_for(message_box, TIMEOUT, "the message box")
        self.assertEqual(self.wm.window_types(box)[0], "_NET_WM_WINDOW_TYPE_DIALOG")
        self.assertEqual(box.get_wm_transient_for().id, self.sheet_window.id)
        flags, functions, decorations = self.wm.motif_hints(box)[:3]
        self.assertTrue(flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS)
        self.assertFalse(functions & (MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE))
        self.assertFalse(decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE))
        allowed = self.wm.allowed_actions(box)
        self.assertFalse({"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                          "_NET_WM_ACTION_RESIZE"} & allowed, allowed)

        # openbox offers to minimise every dialog window whatever it asks for;
        # minimised, the box takes the sheet with it, and comes back with it.
        self.wm.minimise(box)
        wait_for(lambda: not self.viewable(), TIMEOUT, "the box and the sheet minimised")
        self.wm.activate(self.sheet_window)
        wait_for(lambda: sorted(self.viewable()) == sorted([self.sheet_window.id, box.id]),
                 TIMEOUT, "the sheet and the box restored")

        wait_for(lambda: self.wm.active() == box.id, TIMEOUT, "the message box to have the focus")
        self.program.type_key("Return")
        wait_for(lambda: message_box() is None, TIMEOUT, "the message box to close")
        self.assert_only_the_sheet_shows("the message box closed")


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    unittest.main(verbosity=2)
