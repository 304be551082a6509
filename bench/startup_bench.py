"""Start-up time and peak memory of the program beside a bare Qt Widgets window,
measured the same way: from the process's start until its first window is mapped
on the X server, until all its windows are (each has one: the program's is the
sheet that its host's 50 ms timer opens, as the host never goes on screen), and
the peak resident set size (VmHWM) at that moment. Each is started RUNS times and the medians are
printed. The windows are looked for again at each X event on the root window
(a window mapped or changed), and at the latest every 2 ms, so that the times
are not rounded to a polling period.

Usage (inside an X session, e.g. tests/e2e/run-in-x.sh):
    /usr/bin/python3 bench/startup_bench.py PROGRAM BARE_WINDOW [RUNS]"""

import os
import select
import statistics
import sys
import time

import Xlib.X

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xsession import Program  # noqa: E402


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_for_windows(program, count, timeout, what):
    """Returns once the program has `count` windows mapped; fails after `timeout` seconds."""
    display = program.display
    deadline = time.monotonic() + timeout
    while len(program.windows()) < count:
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        select.select([display.fileno()], [], [], 0.002)
        while display.pending_events():
            display.next_event()


def measure(executable, windows_expected):
    started = time.monotonic()
    program = Program(executable)
    try:
        program.display.screen().root.change_attributes(
            event_mask=Xlib.X.SubstructureNotifyMask)
        wait_for_windows(program, 1, 20, "the first window")
        first = time.monotonic() - started
        wait_for_windows(program, windows_expected, 20, "the windows")
        every = time.monotonic() - started
        return first, every, peak_rss_kib(program.pid)
    finally:
        program.stop()


def main():
    program, bare = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    results = {}
    for name, executable, windows in (("bare Qt window", bare, 1), ("ondrik", program, 1)):
        samples = [measure(executable, windows) for _ in range(runs)]
        first_ms = statistics.median(s[0] for s in samples) * 1000
        every_ms = statistics.median(s[1] for s in samples) * 1000
        rss = statistics.median(s[2] for s in samples)
        results[name] = (first_ms, every_ms, rss)
        print(f"{name:15s} first window {first_ms:7.1f} ms   all windows {every_ms:7.1f} ms   "
              f"peak RSS {rss / 1024:6.1f} MiB")
    bare, prog = results["bare Qt window"], results["ondrik"]
    print(f"ratio           first window {prog[0] / bare[0]:5.2f}x   "
          f"all windows {prog[1] / bare[1]:5.2f}x (goal <= 2x)   "
          f"memory {prog[2] / bare[2]:5.2f}x (goal <= 1.3x)")


if __name__ == "__main__":
    main()
