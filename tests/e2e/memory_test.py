"""The "Memory" page through the real program under a real X server and
window manager, with the reader emulator on COM4: the port opened, the tag
scanned and read whole into the grid, one byte given its new text through
the accessibility bus and written; the emulator's tag then holds it. The
cell the keyboard moves to is the one assistive technology hears has the
focus. The reader gone before a write of a byte typed into its cell: the box
says so, and "Setting" shows the port closed. And the sheet resized: the
page fills it, and the next start opens it at that size.

The program is driven from outside, as a user drives it: pages are chosen by
their tab, the page's buttons, grid and status line are found through the
accessibility bus by their names, clicks and keys go through the X server."""

import os
import sys
import tempfile
import unittest

from xsession import (AccessibilityBus, Emulator, Program, Sheet, WindowManager, extents, find_all,
                      initial_block, wait_for)

EXECUTABLE = None
EMULATOR = None

TIMEOUT = 20  # generous: the sanitizer build is slow to show its windows

# The emulator's default tag, an ICODE SLIX of 28 blocks of 4 bytes, each
# byte holding its own address at the start.
UID = "E004015012345678"
BLOCK_COUNT = 28


class MemoryPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One accessibility bus for every test: the AT-SPI client keeps the
        # bus it first connected to for the rest of the process.
        cls.bus = AccessibilityBus()
        cls.addClassCleanup(cls.bus.stop)

    def setUp(self):
        self.wm = WindowManager(TIMEOUT)
        self.addCleanup(self.wm.stop)
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.link = os.path.join(directory.name, "com4")
        self.config_home = directory.name  # the settings file is kept here
        self.emulator = Emulator(EMULATOR, self.link, TIMEOUT, controlled=True)
        self.addCleanup(self.emulator.stop)
        self.start_program()

    def start_program(self):
        self.program = Program(EXECUTABLE, {"ONDRIK_COM4": self.link,
                                            "XDG_CONFIG_HOME": self.config_home})
        self.addCleanup(self.program.stop)
        self.sheet = Sheet(self.program, TIMEOUT)

    def sheet_client(self):
        """The sheet as the window manager manages it: window and (x, y, width, height)."""
        clients = wait_for(lambda: [client for client in self.wm.clients(self.program.pid)
                                    if client[3]], TIMEOUT, "the sheet managed")
        return clients[0][0], clients[0][2]

    def memory_node(self, role, name):
        """The node of the "Memory" page with this role and accessible name."""
        pyatspi = self.sheet.pyatspi
        page = wait_for(lambda: self.sheet._page("Memory"), TIMEOUT, "the page 'Memory'")
        return wait_for(lambda: next(iter(find_all(
            page, lambda node: node.getRole() == role and node.name == name,
            prune=lambda node: node.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE))), None),
            TIMEOUT, f"{name!r} on the page 'Memory'")

    def button(self, name):
        return self.memory_node(self.sheet.pyatspi.ROLE_PUSH_BUTTON, name)

    def wait_status(self, text):
        status = self.memory_node(self.sheet.pyatspi.ROLE_LABEL, "Status")
        try:
            wait_for(lambda: status.description == text, TIMEOUT, f"the status {text!r}")
        except AssertionError:
            self.assertEqual(status.description, text)
            raise

    def tag_blocks(self):
        """The blocks of the emulator's tag, as its show line gives them."""
        line = self.emulator.command(f"show {UID}")
        words = dict(word.split("=", 1) for word in line.split()[2:])
        return words["blocks"].split(",")

    def test_a_byte_edited_through_the_accessibility_bus_and_written_reaches_the_tag(self):
        sheet = self.sheet
        sheet.press("Setting", 1002)
        wait_for(lambda: sheet.text("Setting", 1002) == "Close", TIMEOUT, "the port open")

        sheet.choose("Memory")
        for name in ("Scan", "Undo", "Write", "Lock…", "Cancel"):
            self.button(name)  # each button found by its name
        sheet.click(self.button("Scan"))
        self.wait_status(f"{BLOCK_COUNT} blocks read")  # the one tag in the field, read at once

        table = self.memory_node(sheet.pyatspi.ROLE_TABLE, "Blocks").queryTable()
        self.assertEqual(table.nRows, BLOCK_COUNT)
        self.assertEqual([table.getAccessibleAt(1, column).name for column in range(1, 5)],
                         ["04", "05", "06", "07"])

        # Block 1's first byte: its cell's text replaced, as assistive technology does.
        cell = table.getAccessibleAt(1, 1)
        self.assertTrue(cell.getState().contains(sheet.pyatspi.STATE_EDITABLE))
        cell.queryEditableText().setTextContents("A5")
        wait_for(lambda: table.getAccessibleAt(1, 1).name == "A5", TIMEOUT, "A5 in the cell")
        self.assertEqual(table.getAccessibleAt(1, 1).queryText().getText(0, -1), "A5")
        self.assertEqual(self.tag_blocks()[1], initial_block(1))  # nothing written yet

        sheet.click(self.button("Write"))
        self.wait_status("1 block written and verified")
        blocks = self.tag_blocks()
        self.assertEqual(blocks[1], "A5050607")
        self.assertEqual(blocks[:1] + blocks[2:],
                         [initial_block(n) for n in range(BLOCK_COUNT) if n != 1])

    def test_the_cell_the_keyboard_moves_to_is_the_one_heard_to_have_the_focus(self):
        from gi.repository import GLib

        sheet = self.sheet
        pyatspi = sheet.pyatspi
        sheet.press("Setting", 1002)
        wait_for(lambda: sheet.text("Setting", 1002) == "Close", TIMEOUT, "the port open")
        sheet.choose("Memory")
        sheet.click(self.button("Scan"))
        self.wait_status(f"{BLOCK_COUNT} blocks read")
        table = self.memory_node(pyatspi.ROLE_TABLE, "Blocks").queryTable()
        wait_for(lambda: self.wm.active() in [client[0].id for client in
                                              self.wm.clients(self.program.pid)],
                 TIMEOUT, "the sheet to have the focus")
        focused = []

        def heard(event):
            if event.detail1:
                focused.append(event.source.name)

        pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, heard,
                        "object:state-changed:focused")

        def heard_lately(name):
            GLib.MainContext.default().iteration(False)
            return focused and focused[-1] == name

        sheet.click(table.getAccessibleAt(3, 2))
        wait_for(lambda: heard_lately("0D"), TIMEOUT, "block 3's byte 1 heard focused")
        self.program.type_key("Right")
        wait_for(lambda: heard_lately("0E"), TIMEOUT, "block 3's byte 2 heard focused")
        self.program.type_key("Down")
        wait_for(lambda: heard_lately("12"), TIMEOUT, "block 4's byte 2 heard focused")
        self.assertTrue(table.getAccessibleAt(4, 3).getState().contains(pyatspi.STATE_FOCUSED))

    def test_a_reader_gone_before_a_write_is_said_in_a_box_and_setting_shows_the_port_closed(self):
        sheet = self.sheet
        sheet.press("Setting", 1002)
        wait_for(lambda: sheet.text("Setting", 1002) == "Close", TIMEOUT, "the port open")
        sheet.choose("Memory")
        sheet.click(self.button("Scan"))
        self.wait_status(f"{BLOCK_COUNT} blocks read")
        table = self.memory_node(sheet.pyatspi.ROLE_TABLE, "Blocks").queryTable()
        self.type_byte(table, 1, 0, "a5")

        self.emulator.stop()  # the reader unplugged: its device goes away
        sheet.click(self.button("Write"))
        sheet.expect_message("The reader's port is gone! Please open the port again.")
        self.wait_status("0 blocks written and verified; writing block 1: the reader's port is "
                         "gone")
        self.assertEqual(table.getAccessibleAt(1, 1).name, "A5")  # still an edit

        sheet.choose("Setting")
        wait_for(lambda: sheet.text("Setting", 1002) == "Open", TIMEOUT, "the port shown closed")

    def type_byte(self, table, row, byte, digits):
        """Types two hex digits into the cell of `byte` in `row`, then Enter:
        the cell clicked, the keys sent through the X server."""
        sheet = self.sheet
        wait_for(lambda: self.wm.active() in [client[0].id for client in
                                              self.wm.clients(self.program.pid)],
                 TIMEOUT, "the sheet to have the focus")
        cell = table.getAccessibleAt(row, 1 + byte)
        sheet.click(cell)
        selected = sheet.pyatspi.STATE_SELECTED
        wait_for(lambda: table.getAccessibleAt(row, 1 + byte).getState().contains(selected),
                 TIMEOUT, "the cell chosen")
        for key in (*digits, "Return"):
            self.program.type_key(key)
        wait_for(lambda: table.getAccessibleAt(row, 1 + byte).name == digits.upper(), TIMEOUT,
                 f"{digits.upper()} in the cell")

    def test_the_sheet_resized_keeps_its_size_at_the_next_start(self):
        sheet = self.sheet
        window, (x, y, width, height) = self.sheet_client()
        port_box = extents(sheet.control("Setting", 1000))
        sheet.choose("Memory")
        grid = self.memory_node(sheet.pyatspi.ROLE_TABLE, "Blocks")
        grid_width, grid_height = extents(grid)[2:]

        wider, taller = width + 120, height + 90
        window.configure(width=wider, height=taller)
        self.wm.display.sync()
        wait_for(lambda: self.sheet_client()[1][2:] == (wider, taller), TIMEOUT,
                 "the sheet resized")
        # The Memory page fills the sheet: its grid takes the room gained.
        wait_for(lambda: extents(grid)[2:] == (grid_width + 120, grid_height + 90), TIMEOUT,
                 "the grid grown with the sheet")
        # The "Setting" page stays at the sheet's top left.
        sheet.choose("Setting")
        moved = self.sheet_client()[1]
        self.assertEqual(extents(sheet.control("Setting", 1000)),
                         (port_box[0] + moved[0] - x, port_box[1] + moved[1] - y, *port_box[2:]))

        code, _ = self.program.close_and_wait(window, TIMEOUT)
        self.assertEqual(code, 0)
        self.start_program()
        try:
            wait_for(lambda: self.sheet_client()[1][2:] == (wider, taller), TIMEOUT,
                     "the sheet at its kept size")
        except AssertionError:
            self.assertEqual(self.sheet_client()[1][2:], (wider, taller))
            raise


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    EMULATOR = sys.argv.pop(1)
    unittest.main(verbosity=2)
