"""Takes the README's screenshots: the real program against the reader
emulator on COM4, driven as a user drives it, each page in a useful state and
the block listing window, with a tag of 8-byte blocks (the longest texts).
Then the Memory page on the emulator's NDEF tag after Scan, and its grid
compared with a file that differs in a few bytes and a lock (the tag saved
by the page, then changed here), each at the default font and at a scale
factor of 1.5 (the files ending in -1.5x).

Usage (under an X server with a D-Bus session, see scripts/screenshots.sh):
    screenshots.py ONDRIK EMULATOR OUTPUT_DIRECTORY"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from xsession import (AccessibilityBus, Emulator, Program, Sheet, extents, find_all,  # noqa: E402
                      wait_for)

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
    bus = AccessibilityBus()
    try:
        with Session(executable, emulator_executable, "mb89r118") as session:
            take_screenshots(session.program, session.emulator,
                             Camera(session.program, directory))
        for suffix, scale in (("", 1), ("-1.5x", 1.5)):
            with Session(executable, emulator_executable, "slix2-ndef",
                         {"QT_SCALE_FACTOR": str(scale)}) as session:
                take_memory_screenshots(session, Camera(session.program, directory), suffix,
                                        scale)
    finally:
        bus.stop()


class Session:
    """The program with the emulator on COM4, its one tag `tag`, and a settings
    folder of its own (the sheet at its first size); ended by their pids."""

    def __init__(self, executable, emulator_executable, tag, environment=None):
        self.folder = tempfile.TemporaryDirectory()
        self.directory = self.folder.name
        link = os.path.join(self.directory, "com4")
        script = os.path.join(self.directory, "tag")
        with open(script, "w") as file:
            file.write(f"tag {tag}\n")
        self.emulator = Emulator(emulator_executable, link, TIMEOUT, ["--script", script])
        self.program = Program(executable, {"ONDRIK_COM4": link,
                                            "XDG_CONFIG_HOME": self.directory,
                                            **(environment or {})})

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.program.stop()
        self.emulator.stop()
        self.folder.cleanup()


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


class ScaledSheet(Sheet):
    """The sheet of a program started with QT_SCALE_FACTOR=`scale`: the
    accessibility bus tells where a control lies in the program's unscaled
    pixels, the X server takes clicks in the screen's."""

    def __init__(self, program, timeout, scale):
        super().__init__(program, timeout)
        self.scale = scale

    def click(self, node):
        x, y, width, height = wait_for(lambda: extents(node)[2] > 0 and extents(node), TIMEOUT,
                                       f"{node.name!r} on the screen")
        self.program.click_at(round((x + width / 2) * self.scale),
                              round((y + height / 2) * self.scale))


def memory_node(sheet, role, name):
    """The node of the "Memory" page with this role and accessible name."""
    pyatspi = sheet.pyatspi
    page = wait_for(lambda: sheet._page("Memory"), TIMEOUT, "the page 'Memory'")
    return wait_for(lambda: next(iter(find_all(
        page, lambda node: node.getRole() == role and node.name == name,
        prune=lambda node: node.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE))), None),
        TIMEOUT, f"{name!r} on the page 'Memory'")


def memory_status(sheet, condition, what):
    status = memory_node(sheet, sheet.pyatspi.ROLE_LABEL, "Status")
    return wait_for(lambda: condition(status.description) and status.description, TIMEOUT, what)


def choose_file(sheet, caption, path):
    """Names `path` in the file dialog titled `caption`, as a user types it, and
    accepts it."""
    pyatspi = sheet.pyatspi
    app = sheet.app
    dialog = wait_for(lambda: next((app[i] for i in range(app.childCount)
                                    if app[i].name == caption
                                    and app[i].getRole() == pyatspi.ROLE_DIALOG
                                    and sheet._showing(app[i])), None),
                      TIMEOUT, f"the dialog {caption!r}")
    name_box = wait_for(lambda: next(iter(find_all(
        dialog, lambda node: node.getRole() == pyatspi.ROLE_TEXT
        and node.getState().contains(pyatspi.STATE_FOCUSED))), None),
        TIMEOUT, f"the file name box of {caption!r}")
    name_box.queryEditableText().setTextContents(path)
    wait_for(lambda: name_box.queryText().getText(0, -1) == path, TIMEOUT, "the file named")
    sheet.program.type_key("Return")
    wait_for(lambda: not sheet._showing(dialog), TIMEOUT, f"{caption!r} closed")


def changed_image(path):
    """Changes the tag image file at `path` as the comparison shows it: three
    bytes of block 2, one of block 5 and the lock of block 7."""
    with open(path) as file:
        image = json.load(file)
    blocks = {entry["block"]: entry for entry in image["blocks"]}

    def turn(block, byte):
        data = bytearray.fromhex(blocks[block]["data"])
        data[byte] ^= 0x5A
        blocks[block]["data"] = data.hex().upper()

    for block, byte in ((2, 0), (2, 1), (2, 3), (5, 2)):
        turn(block, byte)
    blocks[7]["locked"] = not blocks[7]["locked"]
    with open(path, "w") as file:
        json.dump(image, file, indent=2)


def take_memory_screenshots(session, camera, suffix, scale):
    sheet = ScaledSheet(session.program, TIMEOUT, scale)
    window = sheet_window(session.program)
    pyatspi = sheet.pyatspi
    sheet.press("Setting", 1002)
    wait_text(sheet, "Setting", 1002, "Close")

    sheet.choose("Memory")
    sheet.click(memory_node(sheet, pyatspi.ROLE_PUSH_BUTTON, "Scan"))
    memory_status(sheet, lambda text: text.endswith(" blocks read"), "the tag read")
    camera.take(window, f"memory{suffix}.png")

    saved = os.path.join(session.directory, "tag.json")
    sheet.click(memory_node(sheet, pyatspi.ROLE_PUSH_BUTTON, "Save…"))
    choose_file(sheet, "Save", saved)
    memory_status(sheet, lambda text: " saved to " in text, "the tag saved")
    changed_image(saved)
    sheet.click(memory_node(sheet, pyatspi.ROLE_PUSH_BUTTON, "Compare…"))
    choose_file(sheet, "Compare with a file", saved)
    memory_status(sheet, lambda text: text == "4 bytes in 2 blocks differ; block 7's lock differs",
                  "the comparison's count")
    camera.take(window, f"memory-compare{suffix}.png")

    sheet.choose("Setting")
    sheet.press("Setting", 1002)
    session.emulator.wait_for_line("port closed", TIMEOUT)
    session.program.close_window(window)
    session.program.process.wait(timeout=TIMEOUT)


if __name__ == "__main__":
    main(*sys.argv[1:])
