"""The road of one typical use, through the real program under a real X server
with the reader emulator on COM4: open the port, inventory the tag, read its
card information, read and write a block, read a range, write and lock the
AFI and DSFID (Enter and Escape in the lock question lock nothing), close
the port and close the sheet.

The program is driven from outside, as a user drives it: pages are chosen by
their tab, controls are found through the accessibility bus by page and
control number, clicks go through the X server."""

import os
import sys
import tempfile
import unittest

from xsession import AccessibilityBus, Emulator, Program, Sheet, wait_for

EXECUTABLE = None
EMULATOR = None

# Generous bounds: the sanitizer build is slow to show its windows.
TIMEOUT = 20

# The emulator's default tag, an ICODE SLIX of 28 blocks of 4 bytes; the
# reader reports its UID least significant byte first.
UID = "78563412500104E0"
BLOCKS = [str(n) for n in range(28)]


def initial_block(number):
    """A block as the emulator's tag starts: every byte holds its own address."""
    return "".join(f"{4 * number + i:02X}" for i in range(4))


class RoadTest(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        link = os.path.join(directory.name, "com4")
        self.emulator = Emulator(EMULATOR, link, TIMEOUT)
        self.addCleanup(self.emulator.stop)
        self.bus = AccessibilityBus()
        self.addCleanup(self.bus.stop)
        self.program = Program(EXECUTABLE, {"ONDRIK_COM4": link})
        self.addCleanup(self.program.stop)
        self.sheet = Sheet(self.program, TIMEOUT)

    def wait_text(self, page, number, text):
        """Waits until the control shows `text`; fails with what it shows."""
        try:
            wait_for(lambda: self.sheet.text(page, number) == text, TIMEOUT,
                     f"{text!r} in control {number} on {page!r}")
        except AssertionError:
            self.assertEqual(self.sheet.text(page, number), text)
            raise

    def test_the_road_of_one_typical_use(self):
        self.open_the_port()
        self.inventory()
        self.card_information()
        self.read_and_write_a_block()
        self.read_a_range()
        self.write_and_lock_afi_and_dsfid()
        self.close_the_port()
        self.close_the_sheet()

    def open_the_port(self):
        sheet = self.sheet
        self.assertEqual(sheet.text("Setting", 1000), "COM4")
        sheet.press("Setting", 1002)
        self.wait_text("Setting", 1002, "Close")
        self.emulator.wait_for_line("port opened", TIMEOUT)
        boxes = {number: sheet.text("Setting", number) for number in (1006, 1007, 1011, 1009, 1061)}
        self.assertEqual(boxes, {1006: "Velmar", 1007: "01.12", 1011: "ISO/IEC 15693",
                                 1009: "00", 1061: "10"})
        for button in (1014, 1017, 1022, 1023):
            self.assertTrue(sheet.enabled("Setting", button), f"button {button} enabled")

    def inventory(self):
        self.sheet.choose("Number")
        self.sheet.press("Number", 1031)
        self.wait_text("Number", 1006, "00   " + UID)

    def card_information(self):
        sheet = self.sheet
        sheet.choose("Read")
        self.wait_text("Read", 1000, UID)  # the page offers the UID found
        self.assertEqual(sheet.items("Read", 1000), [UID])
        for button in (1032, 1033, 1022):
            self.assertFalse(sheet.enabled("Read", button), f"button {button} disabled")

        sheet.press("Read", 1031)
        self.wait_text("Read", 1006, "DSFID=00   AFI=00\nMemorySize=1B03   ICReference=01")
        self.assertEqual(sheet.text("Read", 1043), "B")  # an NXP tag is of type B
        self.assertEqual(sheet.text("Read", 1044), "27")
        self.assertEqual(sheet.text("Read", 1026), "4")
        for combo in (1044, 1045, 1046, 1047):
            self.assertEqual(sheet.items("Read", combo), BLOCKS, f"blocks in {combo}")
        for combo in (1045, 1046, 1047):
            self.assertEqual(sheet.text("Read", combo), "0")
        for button in (1032, 1033, 1022):
            self.assertTrue(sheet.enabled("Read", button), f"button {button} enabled")

    def read_and_write_a_block(self):
        sheet = self.sheet
        sheet.choose_item("Read", 1045, "3")
        sheet.press("Read", 1032)
        self.wait_text("Read", 1007, "00   " + initial_block(3))

        sheet.set_text("Read", 1008, "A1B2C3D4")
        sheet.press("Read", 1033)
        # A write that works shows nothing; reading the block back shows what was written.
        sheet.press("Read", 1032)
        self.wait_text("Read", 1007, "00   A1B2C3D4")

    def read_a_range(self):
        sheet = self.sheet
        sheet.choose_item("Read", 1046, "2")
        sheet.choose_item("Read", 1047, "5")
        sheet.press("Read", 1022)
        window, listing = sheet.window("DisplayNumber", 1006)
        data = [initial_block(2), "A1B2C3D4", initial_block(4), initial_block(5)]
        expected = "".join(f"Blk{2 + i}  sec=00  Data={block}\n" for i, block in enumerate(data))
        self.assertEqual(listing.queryText().getText(0, -1), expected)

        self.program.close_window(window)
        sheet.wait_closed(window)
        # The page keeps what it showed.
        self.assertEqual(sheet.text("Read", 1007), "00   A1B2C3D4")

    def write_and_lock_afi_and_dsfid(self):
        sheet = self.sheet
        sheet.choose("Others")
        self.assertEqual((sheet.text("Others", 1006), sheet.text("Others", 1007)), ("00", "00"))

        # Enter and Escape in the lock question lock nothing: the next write goes through.
        sheet.set_text("Others", 1006, "A5")
        sheet.press("Others", 1031)
        for key in ("Return", "Escape"):
            sheet.press("Others", 1032)
            sheet.expect_message("Are you sure to lock AFI?", title="Warning", key=key)
        sheet.set_text("Others", 1006, "C3")
        sheet.press("Others", 1031)
        sheet.press("Others", 1032)
        sheet.expect_message("Are you sure to lock AFI?", title="Warning")
        sheet.set_text("Others", 1006, "11")
        sheet.press("Others", 1031)
        sheet.expect_message("AFI have been locked!")

        sheet.set_text("Others", 1007, "5A")
        sheet.press("Others", 1033)
        sheet.press("Others", 1022)
        sheet.expect_message("Are you sure to lock DSFID?", title="Waring")
        sheet.set_text("Others", 1007, "22")
        sheet.press("Others", 1033)
        sheet.expect_message("DSFID have been locked!")

        # The tag kept the values written before the locks.
        sheet.choose("Read")
        sheet.press("Read", 1031)
        self.wait_text("Read", 1006, "DSFID=5A   AFI=C3\nMemorySize=1B03   ICReference=01")

    def close_the_port(self):
        sheet = self.sheet
        sheet.choose("Setting")
        sheet.press("Setting", 1002)
        self.wait_text("Setting", 1002, "Open")
        self.emulator.wait_for_line("port closed", TIMEOUT)
        boxes = [sheet.text("Setting", number) for number in (1006, 1007, 1011, 1009)]
        self.assertEqual(boxes, ["", "", "", ""])
        for button in (1014, 1017, 1022, 1023):
            self.assertFalse(sheet.enabled("Setting", button), f"button {button} disabled")

    def close_the_sheet(self):
        windows = self.program.windows()
        sheet_window = max(windows, key=lambda w: w[2][2] * w[2][3])[0]
        self.program.close_window(sheet_window)
        self.assertEqual(self.program.process.wait(timeout=TIMEOUT), 0)


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    EMULATOR = sys.argv.pop(1)
    unittest.main(verbosity=2)
