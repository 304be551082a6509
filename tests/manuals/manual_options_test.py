#!/usr/bin/env python3
"""Each program's manual page against the program itself: the OPTIONS section
lists exactly the options that `--help` lists, and `--version` prints the
program's name and the version in the page's header. The pairs come from
tests/manuals/CMakeLists.txt, one PROGRAM=MANUAL argument a program.

usage: manual_options_test.py PROGRAM=MANUAL...
"""
import os
import re
import subprocess
import sys
import unittest

# An option where a help line starts: "  --port <COMn=DEVICE>  Use ...",
# "  -h, --help  Show ...". Continuation lines are indented further.
HELP_OPTION_LINE = re.compile(r"^  (-{1,2}[A-Za-z][\w-]*)(?:, (-{1,2}[A-Za-z][\w-]*))?")
OPTION = re.compile(r"(?<![\w-])(-{1,2}[A-Za-z][\w-]*)")

PAIRS = []


def run(program, option):
    return subprocess.run([program, option], capture_output=True, text=True, timeout=30,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def help_options(program):
    result = run(program, "--help")
    assert result.returncode == 0, result.stderr
    options = set()
    for line in result.stdout.splitlines():
        match = HELP_OPTION_LINE.match(line)
        if match:
            options.update(o for o in match.groups() if o)
    return options


def roff_text(line):
    """A roff line as it reads: no font changes, no quotes, plain hyphens."""
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
    return line.replace("\\-", "-").replace('"', "")


def manual_options(manual):
    """The options of the tags (the lines after .TP) in the OPTIONS section."""
    with open(manual, encoding="utf-8") as f:
        lines = f.read().splitlines()
    options = set()
    in_options = False
    for previous, line in zip(lines, lines[1:]):
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1].strip('"') == "OPTIONS"
        elif in_options and previous == ".TP":
            options.update(OPTION.findall(roff_text(line.split(None, 1)[1])))
    return options


def manual_version(manual):
    with open(manual, encoding="utf-8") as f:
        header = f.readline()
    match = re.match(r'\.TH \S+ \d+ "[^"]*" "\w+ ([^"]+)"', header)
    assert match, header
    return match.group(1)


class ManualMatchesProgram(unittest.TestCase):
    def test_the_manual_lists_the_options_that_help_lists(self):
        for program, manual in PAIRS:
            with self.subTest(program=os.path.basename(program)):
                listed = help_options(program)
                self.assertTrue(listed, "no option found in --help")
                self.assertEqual(manual_options(manual), listed)

    def test_version_prints_the_name_and_the_manuals_version(self):
        for program, manual in PAIRS:
            name = os.path.basename(program)
            with self.subTest(program=name):
                result = run(program, "--version")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, f"{name} {manual_version(manual)}\n")


if __name__ == "__main__":
    PAIRS.extend(tuple(argument.split("=", 1)) for argument in sys.argv[1:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
