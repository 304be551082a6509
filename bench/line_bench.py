#!/usr/bin/env python3
"""The line's scale: tags a minute with 1, 2 and 4 readers (stations) in one
`ondrik-cli batch` process, each reader an emulator paced at the line's
speed (57600 baud, its answers at the bare line speed after the answer
delay), first on the CSV journal, then on a PostgreSQL database of the
bench's own (`batch --line`). Every tag gets its own record: an NDEF URI
with its id and a serial number in blocks 20 to 23, which are locked.

Each station gets a new tag the moment it has told the last one's line,
as the fastest operator would bring them; the rate counts from the first
line to the last, so the process's start stays out of it. For each tag, the time from its
arrival to its line stands beside the floor the line sets for its exchanges
(the inventory that found it and the encoding's own, every byte both ways at
173.6 us, plus the answer delay for each answer; from the emulator's trace).
A ledger's cost a tag is the median time from arrival to line less the
floor, with one reader. The database syncs its writes (fsync on), as a
line's server does; --no-sync turns it off, as the tests' servers run.

The goal: N readers take at least 0.9 x N times the tags a minute of one.

usage: line_bench.py --cli PATH --emulator PATH [--tags-per-reader N]
                     [--answer-delay MS] [--readers 1,2,4] [--no-database]
                     [--no-sync] [--seed S] [--workdir DIR]

Prints a table; exits 1 when a tag fails or a goal is missed.
"""

import argparse
import os
import queue
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "cli"))

from batch_support import (STEP_TIMEOUT, BatchCli, CheckFailed, Emulator,  # noqa: E402
                           WorkFolder, check_event, compact, fail, line_records, seeded,
                           stop_process, write_line_template, write_records)
from pg_server import PgServer  # noqa: E402

GOAL = 0.9
BYTE_MS = 10 / 57.6  # one byte, 8N1 at 57600 baud, in ms
UID_BASE = 0xD00000000000


class Tagged:
    def __init__(self, inbox, name):
        self.inbox, self.name = inbox, name

    def put(self, item):
        self.inbox.put(item + (self.name,))


class Reader:
    """A station's emulator and what its trace showed since its tag came."""

    def __init__(self, name, emulator):
        self.name = name
        self.emulator = emulator
        self.trace = []
        self.uid = None
        self.arrival = None


def floor_ms(trace, delay_ms):
    """The wire's floor for a tag's exchanges: from the inventory that found
    it (the last inventory before the first other command) to its end."""
    frames = [(line[:2], bytes.fromhex(line[3:].split()[0])) for line in trace]
    first = 0
    for index, (direction, frame) in enumerate(frames):
        if direction == "rx":
            if len(frame) < 3 or frame[2] != 0x01:
                break
            first = index
    wire = frames[first:]
    answers = sum(1 for direction, _ in wire if direction == "tx")
    return sum(len(frame) for _, frame in wire) * BYTE_MS + answers * delay_ms


class Run:
    def __init__(self, options, folder, readers, database, rng):
        self.options = options
        self.folder = folder
        self.database = database
        self.rng = rng
        self.inbox = queue.Queue()
        self.readers = {}
        self.emulators = []
        self.cli = None
        self.pg = None
        self.tags = readers * options.tags_per_reader
        self.count = readers
        self.next_uid = 0
        self.times = []   # (ms from arrival to line, the floor's ms)
        self.failed = 0

    def run(self):
        folder = self.folder.path
        template = self.folder.fresh("line.json")
        records = self.folder.fresh("records.csv")
        write_line_template(template)
        write_records(records, line_records(self.tags, self.rng))
        if self.database:
            self.pg = PgServer(synced=not self.options.no_sync)
            arguments = ["--line", self.pg.connection()]
            self.line_init(template, records)
        else:
            arguments = ["--template", template, "--records", records, "--journal",
                         self.folder.fresh("journal.csv")]
        for number in range(1, self.count + 1):
            name = f"COM{number}"
            reader = Reader(name, None)
            reader.emulator = Emulator(self.options.emulator, folder, trace=True,
                                       name=f"com{number}", pace=self.options.answer_delay,
                                       max_gap=0, on_trace=reader.trace.append)
            reader.emulator.command("remove all")
            self.readers[name] = reader
            self.emulators.append(reader.emulator)
        self.cli = BatchCli(self.options.cli, None, arguments + ["--yes"], folder,
                            Tagged(self.inbox, None), name="bench-stations",
                            stations=[(r.name, r.emulator.link) for r in self.readers.values()])
        presented = 0
        for reader in self.readers.values():
            self.present(reader)
            presented += 1
        done = 0
        while done < self.tags:
            kind, event, _ = self.take()
            if kind == "end":
                fail(f"the batch ended after {done} of {self.tags} tags: {self.cli.describe()}")
            if event.get("type") == "station_ended":
                fail(f"a station ended: {compact(event)}")
            if event.get("type") in ("station", "line"):
                continue
            check_event(event, self.cli)
            if event["type"] != "tag":
                continue
            reader = self.readers.get(event.get("station"))
            if reader is None or event["uid"] != reader.uid:
                fail(f"a line for a tag no station holds: {compact(event)}")
            line_at = time.monotonic()
            if done == 0:
                first_line = line_at
            if event["result"] != "ok":
                self.failed += 1
            self.times.append(((line_at - reader.arrival) * 1000,
                               floor_ms(list(reader.trace), self.options.answer_delay)))
            done += 1
            reader.emulator.command(f"remove {reader.uid}")
            if presented < self.tags:
                self.present(reader)
                presented += 1
        # From the first line to the last: the start of the process and of
        # its stations stay out of the rate.
        return line_at - first_line

    def present(self, reader):
        reader.uid = f"E004{UID_BASE + self.next_uid:012X}"
        self.next_uid += 1
        reader.trace.clear()
        reader.emulator.command(f"tag slix {reader.uid}")
        reader.arrival = time.monotonic()

    def take(self):
        try:
            return self.inbox.get(timeout=STEP_TIMEOUT)
        except queue.Empty:
            fail(f"no line within {STEP_TIMEOUT:.0f} s: {self.cli.describe()}")

    def line_init(self, template, records):
        done = subprocess.run([self.options.cli, "line", "init", self.pg.connection(),
                               "--template", template, "--records", records],
                              capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=STEP_TIMEOUT)
        if done.returncode != 0:
            fail(f"line init: {done.returncode}: {(done.stdout + done.stderr).decode()}")

    def stop(self):
        if self.cli:
            stop_process(self.cli.process)
        for emulator in self.emulators:
            emulator.stop()
        if self.pg:
            self.pg.close()


def measure(options, folder, readers, database, rng):
    run = Run(options, folder, readers, database, rng)
    try:
        elapsed = run.run()
    finally:
        run.stop()
    lines = [line for line, _ in run.times]
    floors = [floor for _, floor in run.times]
    return {"readers": readers, "database": database, "tags": run.tags,
            "per_minute": (run.tags - 1) / elapsed * 60, "line": statistics.median(lines),
            "floor": statistics.median(floors), "failed": run.failed}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--tags-per-reader", type=int, default=40)
    parser.add_argument("--answer-delay", type=int, default=10)
    parser.add_argument("--readers", default="1,2,4")
    parser.add_argument("--no-database", action="store_true")
    parser.add_argument("--no-sync", action="store_true",
                        help="the database server without fsync")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--workdir")
    options = parser.parse_args()
    counts = [int(n) for n in options.readers.split(",")]
    folder = WorkFolder(options.workdir)
    rng = seeded(options.seed)
    results = []
    passed = True
    try:
        for database in (False,) if options.no_database else (False, True):
            for readers in counts:
                results.append(measure(options, folder, readers, database, rng))
    except (CheckFailed, RuntimeError) as error:
        print(f"FAILED: {error}")
        passed = False
    folder.finish(passed)
    print(f"emulators paced, answer delay {options.answer_delay} ms, no gaps; "
          f"{options.tags_per_reader} tags a reader; a record a tag (NDEF URI, serial "
          "number in blocks 20-23, locked)\n")
    print(f"{'ledger':<12}{'readers':>8}{'tags/min':>10}{'goal':>10}{'arrival to line ms':>20}"
          f"{'floor ms':>10}{'over it ms':>12}{'ratio':>7}")
    one = {}
    for result in results:
        ledger = "PostgreSQL" if result["database"] else "CSV journal"
        base = one.setdefault(result["database"], result["per_minute"] / result["readers"])
        goal = GOAL * result["readers"] * base
        met = result["per_minute"] >= goal and result["failed"] == 0
        passed = passed and met
        goal_text = f"{goal:.0f}" if result["readers"] > 1 else "-"
        print(f"{ledger:<12}{result['readers']:>8}{result['per_minute']:>10.0f}"
              f"{goal_text:>10}{result['line']:>20.1f}{result['floor']:>10.1f}"
              f"{result['line'] - result['floor']:>12.1f}{result['line'] / result['floor']:>7.2f}"
              + ("" if met else f"  MISSED ({result['failed']} failed)" if result["failed"]
                 else "  MISSED"))
    by = {(r["database"], r["readers"]): r for r in results}
    for database, ledger in ((False, "the CSV journal"), (True, "the database")):
        if (database, 1) in by:
            one_reader = by[(database, 1)]
            print(f"\n{ledger}'s cost a tag, one reader: {one_reader['line'] - one_reader['floor']:.1f}"
                  f" ms over the tag's wire floor of {one_reader['floor']:.1f} ms", end="")
    print()
    print("ok" if passed else "over the goal")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
