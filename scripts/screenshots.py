"""Takes the README's screenshots: the real program against the reader
emulator on COM4, driven as a user drives it, each page in a useful state and
the block listing window, with a tag of 8-byte blocks (the longest texts).

Usage (under an X server with a D-Bus session, see scripts/screenshots.sh):
    screenshots.py ONDRIK EMULATOR OUTPUT_DIRECTORY"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from xsession import AccessibilityBus, Emulator, Program, Sheet, extents, wait_for  # noqa: E402

TIMEOUT = 20


class Camera:
    """Writes PNG files of the program's windows, once what they show has settled."""

    def __init__(self, program, directory):
        self.program = program
        self.directory = directory
        os.makedirs(directory, exist_ok=True)

    def grab(self, window):
        # No creation dates in the file, so an unchanged picture gives the same bytes.
        return subprocess.run(["import", "-window", str(window.id), "-strip", "png:-"],
                              check=True, capture_output=True).stdout

    def take(self, window, name):
        self.program.display.screen().root.warp_pointer(0, 0)  # no hover highlight
        self.program.display.sync()
        last = [None]

        def settled():
            picture = self.grab(window)
            same, last[0] = picture == last[0], picture
            return picture if same else None

        picture = wait_for(settled, TIMEOUT, f"the window to settle for {name}")
        path = os.path.join(self.directory, name)
        with open(path, "wb") as file:
            file.write(picture)
        print(path)


def sheet_window(program):
    return max(program.windows(), key=lambda w: w[2][2] * w[2][3])[0]


def wait_text(sheet, page, number, text):
    wait_for(lambda: sheet.text(page, number) == text, TIMEOUT,
             f"{text!r} in control {number} on {page!r}")


def main(executable, emulator_executable, directory):
    with tempfile.TemporaryDirectory() as temporary:
        link = os.path.join(temporary, "com4")
        script = os.path.join(temporary, "tag")
        with open(script, "w") as file:
            file.write("tag mb89r118\n")
        emulator = Emulator(emulator_executable, link, TIMEOUT, ["--script", script])
        bus = AccessibilityBus()
        program = Program(executable, {"ONDRIK_COM4": link})
        try:
            take_screenshots(program, emulator, Camera(program, directory))
        finally:
            program.stop()
            bus.stop()
            emulator.stop()


def type_into_combo(sheet, page, number, text):
    """Replaces the text of a combo box's edit field, typed as a user types it."""
    x, y, width, height = extents(sheet.control(page, number))
    sheet.program.click_at(x + (width - height) // 2, y + height // 2)
    for _ in range(3):
        sheet.program.type_key("BackSpace")
        sheet.program.type_key("Delete")
    for character in text:
        sheet.program.type_key(character)
    wait_text(sheet, page, number, text)


def take_screenshots(program, emulator, camera):
    sheet = Sheet(program, TIMEOUT)
    window = sheet_window(program)

    sheet.press("Setting", 1002)
    wait_text(sheet, "Setting", 1002, "Close")
    camera.take(window, "setting.png")

    sheet.choose("Number")
    sheet.press("Number", 1031)
    wait_for(lambda: sheet.text("Number", 1006), TIMEOUT, "the inventory's result")
    camera.take(window, "number.png")

    sheet.choose("Read")
    sheet.press("Read", 1031)
    wait_for(lambda: sheet.enabled("Read", 1032), TIMEOUT, "the card information")
    sheet.choose_item("Read", 1045, "3")
    sheet.press("Read", 1032)
    wait_for(lambda: sheet.text("Read", 1007), TIMEOUT, "the block read")
    camera.take(window, "read.png")

    type_into_combo(sheet, "Read", 1047, "13")  # past the items its list shows at once
    sheet.press("Read", 1022)
    listing, _ = sheet.window("DisplayNumber", 1006)
    camera.take(listing, "listing.png")
    program.close_window(listing)
    sheet.wait_closed(listing)

    sheet.choose("Others")
    camera.take(window, "others.png")

    sheet.choose("Setting")
    sheet.press("Setting", 1002)
    emulator.wait_for_line("port closed", TIMEOUT)
    program.close_window(window)
    program.process.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main(*sys.argv[1:])
