#!/usr/bin/env python3
"""A long production line: station processes (`ondrik-cli --json batch`),
each with several readers (stations), one emulator a reader, sharing one
PostgreSQL database (`batch --line`) or, with --csv, one process on the CSV
journal (`batch --template --records --journal`). The template gives every
tag an NDEF URI holding the record's id and the record's serial number in
blocks 20 to 23, which are then locked.

Tags come as an operator brings them: a new tag to each free station, taken
away when the station tells its result. Every emulator leaves out or damages
1 answer in 50; 1 tag in 100 is taken away mid-encoding (it comes back
later, at a station drawn at random, holding what was written to it); 1
presentation in 100 brings two tags at once. Station processes are killed
(-9) at random moments and started again; the database server is stopped
(fast, then immediate) and started again.

At the end, checked against every emulator's `show` of every tag: every
record on exactly one tag, or bound to exactly one UID and not done; no tag
holding two records or parts of two; every done tag equal to its record (the
NDEF URI read from its blocks, the serial number's blocks) and locked as
asked; no write or lock reached a tag that was not alone in its reader's
field; each station process's resident memory and open descriptors flat.
Then the figures.

usage: line_long.py --cli PATH --emulator PATH [--processes S] [--readers R]
                    [--records N] [--kills K] [--db-restarts D] [--csv]
                    [--stop-modes fast,immediate] [--pace MS] [--seed S]
                    [--memory-tolerance KB]
                    [--workdir DIR]
"""

import argparse
import collections
import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time

from batch_support import (LOCK_BLOCKS, SERIAL_BLOCKS, SERIAL_FIRST_BLOCK, SLIX_FACTORY_LOCKED,
                           STEP_TIMEOUT, URI_PREFIX, BatchCli, Emulator, TagState,
                           WorkFolder, add_run_options, check_event, compact, factory_block, fail,
                           line_records, ndef_records, read_line_journal, run_checked, seeded,
                           stop_process, write_line_template, write_records)
from pg_server import PgServer

FAULT_RATE = 50
CUT_RATE = 0.01
PAIR_RATE = 0.01
UID_BASE = 0xC00000000000
MEMORY_TOLERANCE_KB = 2048
DESCRIPTOR_TOLERANCE = 0
# The state words of a show line, which carry a tag to another emulator.
STATE_KEYS = ("afi", "dsfid", "afi-locked", "dsfid-locked", "blocks", "locks")
# How long the line may go without any event before it counts as hung.
IDLE_TIMEOUT = 3 * STEP_TIMEOUT
# With the database away, a line that has told nothing for this long has
# shown what it does without it: the server starts again.
DATABASE_AWAY = 5.0
# Once every record is done, how long a station process may take to see it
# and end before it is ended as an operator ends it, at Ctrl+C.
END_WAIT = 5.0


def memory_of(state):
    return bytes.fromhex("".join(state.blocks))


def state_words(state):
    locks = ",".join(map(str, sorted(state.locks))) or "none"
    return (f"afi={state.afi} dsfid={state.dsfid} afi-locked={int(state.afi_locked)} "
            f"dsfid-locked={int(state.dsfid_locked)} blocks={','.join(state.blocks)} "
            f"locks={locks}")


class Station:
    """A reader of a station process: its port's name, its emulator, and the
    tags the operator has put in its field."""

    def __init__(self, name, emulator, process):
        self.name = name
        self.emulator = emulator
        self.process = process
        self.tags = []          # in its field, placed by the operator
        self.before = {}        # their states when placed
        self.fresh = set()      # of them, those never presented before
        self.taken_away = set()  # of them, taken away before the line came
        self.cut_at = None      # the command naming the tag at which it is taken away
        self.pair = False
        self.last_uid = None    # the tag of the last line, and whether the
        self.seen_empty = True  # station has seen its field empty since

    def idle(self):
        return not self.tags


class StationProcess:
    """A batch process and its stations; started again after each kill."""

    def __init__(self, index, stations):
        self.index = index
        self.stations = stations
        self.cli = None
        self.incarnation = 0
        self.lines = 0  # the tag lines its stations told since it last started
        self.ended = False
        self.summary = None
        self.station_counts = []
        self.line_counts = []
        self.status = None


class Tagged:
    """An inbox for one incarnation of a process: its items carry it."""

    def __init__(self, inbox, index, incarnation):
        self.inbox, self.index, self.incarnation = inbox, index, incarnation

    def put(self, item):
        self.inbox.put(item + ((self.index, self.incarnation),))


class LongLine:
    def __init__(self, options, folder):
        self.options = options
        self.folder = folder
        self.rng = seeded(options.seed)
        self.inbox = queue.Queue()
        self.counts = collections.Counter()
        self.records = line_records(options.records, self.rng)
        self.by_id = {record.id: record for record in self.records}
        self.emulators = []
        self.processes = []
        self.stations = {}
        self.pg = None
        self.next_uid = 0
        self.where = {}        # UID: the emulator that last held it
        self.visited = collections.defaultdict(set)  # UID: the emulators it was in
        self.returning = []    # tags taken away unfinished, to come back
        self.spares = set()    # tags that found no record free
        self.finished = set()  # tags told ok or skipped
        self.exhausted = False
        self.db_down = False
        self.commands_per_tag = 40
        self.samples = collections.defaultdict(list)  # pid: (tags finished, kB, descriptors)
        # Often enough that each run of a process between two kills has
        # samples of its own.
        self.sample_every = max(1, options.records // 40)
        self.kill_points = sorted(self.rng.randint(options.records // 20,
                                                   options.records * 9 // 10)
                                  for _ in range(options.kills))
        self.restart_points = sorted(self.rng.randint(options.records // 10,
                                                      options.records * 8 // 10)
                                     for _ in range(0 if options.csv else options.db_restarts))
        self.kill_pending = False
        # Besides those drawn at their rates, one cut and one pair at
        # presentations drawn in the first half, so that a short line has
        # them too.
        self.forced_cut = self.rng.randint(5, options.records // 2)
        self.forced_pair = self.rng.randint(5, options.records // 2)
        self.presented = 0
        self.template_path = folder.fresh("line.json")
        self.records_path = folder.fresh("records.csv")
        self.journal_path = folder.fresh("journal.csv")

    # The run.

    def run(self):
        start = time.monotonic()
        self.write_line_files()
        if not self.options.csv:
            self.pg = self.database_server(PgServer)
            self.line_command(["init", self.pg.connection(), "--template", self.template_path,
                               "--records", self.records_path])
        names = iter(range(1, 1000))
        for index in range(self.options.processes):
            process = StationProcess(index, [])
            for _ in range(self.options.readers):
                number = next(names)
                emulator_index = len(self.emulators)
                emulator = Emulator(
                    self.options.emulator, self.folder.path, trace=True, name=f"com{number}",
                    pace=self.options.pace,
                    on_frame=lambda uid, n, e=emulator_index: self.inbox.put(
                        ("frame", (e, uid, n), None)))
                emulator.index = emulator_index
                self.emulators.append(emulator)
                emulator.command("remove all")
                emulator.command(f"faults {FAULT_RATE} {(self.options.seed + number) & 0xFFFFFFFF}")
                station = Station(f"COM{number}", emulator, process)
                process.stations.append(station)
                self.stations[station.name] = station
            self.processes.append(process)
            self.start_process(process)
        while len(self.finished) < self.options.records:
            if self.counts["presentations"] > 3 * self.options.records + 100:
                fail(f"{self.counts['presentations']} presentations and only "
                     f"{len(self.finished)} of {self.options.records} records done")
            self.follow_schedule()
            for station in self.stations.values():
                if station.idle() and not station.process.ended:
                    self.present(station)
            self.handle(self.take("the stations' next event"))
            if all(process.ended for process in self.processes) and \
                    len(self.finished) < self.options.records:
                fail(f"every station process ended with {len(self.finished)} of "
                     f"{self.options.records} records done: " +
                     "; ".join(p.cli.describe() for p in self.processes))
        elapsed = time.monotonic() - start
        self.end_processes()
        faults = [emulator.command("faults off") for emulator in self.emulators]
        states = self.final_states()
        ledger = self.ledger_view()
        self.check_records(states, ledger)
        self.report(faults, elapsed, ledger)
        self.check_samples()

    def write_line_files(self):
        write_line_template(self.template_path)
        write_records(self.records_path, self.records)

    def line_command(self, arguments):
        """Runs `ondrik-cli --json line ...` on the line's database; its
        output's objects."""
        done = subprocess.run([self.options.cli, "--json", "line"] + arguments,
                              stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=STEP_TIMEOUT)
        if done.returncode != 0:
            fail(f"ondrik-cli line {' '.join(arguments)}: exit status {done.returncode}: "
                 f"{done.stdout.decode(errors='replace')}{done.stderr.decode(errors='replace')}")
        try:
            return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
        except ValueError as error:
            fail(f"ondrik-cli --json line {arguments[0]}: a line that is not JSON ({error}): "
                 f"{done.stdout!r}")

    def batch_arguments(self):
        if self.options.csv:
            return ["--template", self.template_path, "--records", self.records_path,
                    "--journal", self.journal_path, "--yes"]
        return ["--line", self.pg.connection(), "--yes"]

    def start_process(self, process):
        process.incarnation += 1
        process.lines = 0
        process.ended = False
        process.cli = BatchCli(
            self.options.cli, None, self.batch_arguments(), self.folder.path,
            Tagged(self.inbox, process.index, process.incarnation),
            name=f"stations-{process.index}-{process.incarnation}",
            stations=[(station.name, station.emulator.link) for station in process.stations])

    # What the operator does.

    def new_uid(self):
        uid = f"E004{UID_BASE + self.next_uid:012X}"
        self.next_uid += 1
        return uid

    def present(self, station):
        """A tag to a free station: one that left unfinished, now and then,
        or once no record is free; else a new one; now and then two at once;
        now and then one taken away mid-encoding."""
        # A tag comes back at another reader than the one it left, but when
        # no record is free: then at any.
        comeback = [uid for uid in self.returning
                    if (uid != station.last_uid or station.seen_empty) and
                    (self.exhausted or self.where.get(uid) is not station.emulator)]
        if comeback and (self.exhausted or self.rng.random() < 0.3):
            uid = self.rng.choice(comeback)
            self.returning.remove(uid)
            self.counts["comebacks"] += 1
            uids = [uid]
        elif self.exhausted:
            return
        else:
            uids = [self.new_uid()]
            if self.rng.random() < PAIR_RATE or self.presented == self.forced_pair:
                uids.append(self.new_uid())
        self.presented += 1
        station.pair = len(uids) == 2
        station.cut_at = None
        cut = self.rng.random() < CUT_RATE or self.presented - 1 == self.forced_cut
        if not station.pair and cut:
            station.cut_at = self.rng.randint(1, self.commands_per_tag)
            station.emulator.watch(uids[0])
            self.counts["cuts"] += 1
        if station.pair:
            self.counts["pairs"] += 1
        self.place(station, uids)

    def place(self, station, uids):
        lines = []
        station.fresh = {uid for uid in uids if uid not in self.where}
        for uid in uids:
            state = self.state_at_last_reader(uid)
            station.before[uid] = state or TagState.factory_slix(uid)
            moved = state and self.where.get(uid) is not station.emulator
            lines.append(f"tag slix {uid}" + (" " + state_words(state) if moved else ""))
            if moved:
                self.counts["carried to another reader"] += 1
            self.where[uid] = station.emulator
            self.visited[uid].add(station.emulator.index)
        station.emulator.commands(lines)
        station.tags = list(uids)
        station.taken_away = set()
        self.counts["presentations"] += len(uids)

    def state_at_last_reader(self, uid):
        emulator = self.where.get(uid)
        return emulator.show(uid) if emulator else None

    def take_away(self, station, uid, unfinished):
        station.emulator.command(f"remove {uid}")
        station.tags.remove(uid)
        if unfinished:
            self.returning.append(uid)

    # Events.

    def take(self, waiting_for):
        try:
            return self.inbox.get(timeout=DATABASE_AWAY if self.db_down else IDLE_TIMEOUT)
        except queue.Empty:
            if self.db_down:
                self.restart_database()
                return self.take(waiting_for)
            fail(f"nothing came within {IDLE_TIMEOUT:.0f} s while waiting for {waiting_for}; "
                 + "; ".join(f"stations {[s.name for s in p.stations]}: {p.cli.describe()}"
                             for p in self.processes))

    def handle(self, item):
        kind, value, source = item
        if kind == "frame":
            self.frame(*value)
        elif kind == "kill":
            self.kill(value)
        elif kind == "event":
            self.event(self.processes[source[0]], value)
        elif kind == "end":
            process = self.processes[source[0]]
            if source[1] == process.incarnation:
                process.ended = True
                process.status = process.cli.wait()
                if process.status != 0:
                    fail(f"a station process ended with exit status {process.status}: "
                         f"{process.cli.describe()}")

    def frame(self, emulator_index, uid, number):
        station = next(s for s in self.stations.values() if s.emulator.index == emulator_index)
        if station.cut_at is None or number != station.cut_at or uid not in station.tags:
            return
        station.emulator.watch(None)
        station.cut_at = None
        station.emulator.command(f"remove {uid}")
        station.taken_away.add(uid)
        self.counts["taken away mid-encoding"] += 1

    def event(self, process, event):
        kind = event.get("type")
        if kind == "station_ended":
            fail(f"a station ended alone: {compact(event)}; {process.cli.describe()}")
        if kind == "station":
            # A station's counts as the batch ends.
            process.station_counts.append(event)
            return
        if kind == "line":
            # The line's counts as the batch starts on it.
            process.line_counts.append(event)
            return
        check_event(event, process.cli)
        if kind == "summary":
            process.summary = event
            return
        if kind == "journal":
            return
        station = self.stations.get(event.get("station"))
        if station is None or station.process is not process:
            fail(f"an event of stations {[s.name for s in process.stations]} names the station "
                 f"{event.get('station')!r}: {compact(event)}")
        if kind == "waiting":
            self.waiting(station, event)
        elif kind == "tag":
            self.tag_line(station, event)

    def waiting(self, station, event):
        awaited = str(event.get("for", ""))
        if awaited == "tag":
            station.seen_empty = True
        elif awaited == "one tag" and station.pair and len(station.tags) == 2:
            self.split_pair(station, event)
        elif awaited == "ledger":
            if self.db_down:
                self.counts["stations told the database away"] += 1
                self.restart_database()
        elif "record" in awaited and station.tags and not station.pair:
            # No record is free: the tag is a spare; it leaves untouched.
            self.exhausted = True
            for uid in list(station.tags):
                if uid not in self.returning and uid not in self.finished:
                    self.spares.add(uid)
                station.emulator.watch(None)
                self.take_away(station, uid, unfinished=False)

    def split_pair(self, station, event):
        if event.get("tags") != 2:
            fail(f"with {station.tags} in the field of {station.name}, it waits for one tag "
                 f"among {event.get('tags')}")
        for uid, now in zip(station.tags, station.emulator.shows(station.tags)):
            before = station.before[uid]
            if before and (now.describe() != before.describe()):
                fail(f"tag {uid} changed while another tag was in the field of {station.name}:"
                     f"\n  before: {before.describe()}\n  after:  {now.describe()}")
            if now.crowded_writes:
                fail(f"tag {uid}: {now.crowded_writes} writes or locks while another tag was in "
                     f"the field of {station.name}")
        leaving = self.rng.choice(station.tags)
        self.take_away(station, leaving, unfinished=True)
        station.pair = False

    def tag_line(self, station, event):
        uid = event["uid"]
        station.process.lines += 1
        station.last_uid, station.seen_empty = uid, False
        if uid not in station.tags:
            fail(f"{station.name} told a line for {uid}, which the operator did not put in its "
                 f"field (it holds {station.tags}): {compact(event)}")
        if station.pair and len(station.tags) == 2:
            fail(f"with {station.tags} in the field of {station.name}, it encoded one: "
                 f"{compact(event)}")
        station.emulator.watch(None)
        station.cut_at = None
        result = event["result"]
        removed = uid in station.taken_away
        if result in ("ok", "skipped"):
            self.finished.add(uid)
            self.counts[result] += 1
            if result == "ok" and "exchanges" in event and uid in station.fresh:
                self.commands_per_tag = max(1, int(event["exchanges"]))
            if (len(self.finished) % self.sample_every == 0 and
                    len(self.finished) < self.options.records):
                self.sample()
        elif result in ("incomplete", "failed"):
            self.counts[result] += 1
            if result == "incomplete" and not removed:
                fail(f"tag {uid} never left the field of {station.name}, yet its line is "
                     f"incomplete: {compact(event)}")
        else:
            fail(f"{station.name}: an unknown result for {uid}: {compact(event)}")
        unfinished = result not in ("ok", "skipped")
        if removed:
            station.tags.remove(uid)
            if unfinished:
                self.returning.append(uid)
        else:
            self.take_away(station, uid, unfinished)

    # Kills and the database's restarts.

    def follow_schedule(self):
        done = len(self.finished)
        if (self.kill_points and done >= self.kill_points[0] and not self.kill_pending and
                not self.db_down):
            self.kill_points.pop(0)
            alive = [p for p in self.processes if not p.ended]
            if not alive:
                return
            self.kill_pending = True
            process = self.rng.choice(alive)
            # A moment drawn at random within the next tags' encodings.
            timer = threading.Timer(self.rng.uniform(0.0, 0.5),
                                    lambda: self.inbox.put(("kill", process.index, None)))
            timer.daemon = True
            timer.start()
        if self.restart_points and done >= self.restart_points[0] and not self.db_down:
            self.restart_points.pop(0)
            modes = self.options.stop_modes.split(",")
            mode = modes[self.counts["database stops"] % len(modes)]
            self.database_server(lambda: self.pg.stop(mode))
            self.counts["database stops"] += 1
            self.db_down = True

    @staticmethod
    def database_server(action):
        """What the server's start, stop or making gives; its failure fails
        the run."""
        try:
            return action()
        except RuntimeError as error:
            fail(f"the database server: {error}")

    def restart_database(self):
        self.database_server(self.pg.start)
        self.db_down = False
        # Until each station has told a line again, a process may not yet
        # have its connection back: no samples.
        for process in self.processes:
            process.lines = 0
        self.counts["database restarts"] += 1

    def kill(self, index):
        """SIGKILL to the process; its last lines are taken as it printed
        them, then it starts again on the same line."""
        process = self.processes[index]
        self.kill_pending = False
        if self.db_down or process.ended or len(self.finished) >= self.options.records:
            self.kill_points.insert(0, len(self.finished))
            return
        os.kill(process.cli.pid, signal.SIGKILL)
        process.cli.wait()
        self.counts["kills"] += 1
        while True:
            kind, value, source = self.take(f"the killed process {process.cli.pid} to end")
            if kind == "end" and source == (index, process.incarnation):
                break
            self.handle((kind, value, source))
        for station in process.stations:
            station.emulator.watch(None)
            station.cut_at = None
            for uid in list(station.taken_away):
                if uid in station.tags:
                    station.tags.remove(uid)
                    self.returning.append(uid)
            station.taken_away = set()
            station.seen_empty = False
        self.start_process(process)

    # The end.

    def end_processes(self):
        """Each process ends once every record is done; one that waits on
        for a tag ends at Ctrl+C, as an operator ends it."""
        if self.db_down:
            self.restart_database()
        deadline = time.monotonic() + END_WAIT
        # The processes end in any order: each end is taken as it comes.
        while not all(p.ended for p in self.processes) and time.monotonic() < deadline:
            try:
                item = self.inbox.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if item[0] not in ("end", "event"):
                continue
            process = self.processes[item[2][0]]
            if item[0] == "end" and item[2] == (process.index, process.incarnation):
                process.ended = True
                process.status = process.cli.wait()
            elif item[0] == "event":
                self.event(process, item[1])
        for process in self.processes:
            if not process.ended:
                os.kill(process.cli.pid, signal.SIGINT)
                process.status = process.cli.wait()
                process.ended = True
                self.counts["processes ended by Ctrl+C"] += 1
            if process.status not in (0, 130):
                fail(f"a station process ended with exit status {process.status}: "
                     f"{process.cli.describe()}")

    def final_states(self):
        """Every tag's state at the reader that holds it, and the writes and
        locks that reached it crowded, counted over every reader it was in."""
        states = {}
        by_emulator = collections.defaultdict(list)
        for uid, emulator in self.where.items():
            by_emulator[emulator.index].append(uid)
        for index, uids in by_emulator.items():
            for state in self.emulators[index].shows(uids):
                states[state.uid] = state
        visitors = collections.defaultdict(list)
        for uid, indexes in self.visited.items():
            for index in indexes:
                visitors[index].append(uid)
        crowded = collections.Counter()
        for index, uids in visitors.items():
            for state in self.emulators[index].shows(uids):
                crowded[state.uid] += state.crowded_writes
        for uid, count in crowded.items():
            states[uid].crowded_writes = count
        return states

    def ledger_view(self):
        """The journal's lines and, on the database, `line status`."""
        status = None
        if self.options.csv:
            entries = read_line_journal(self.journal_path)
        else:
            exported = self.folder.fresh("export.csv")
            self.line_command(["export", self.pg.connection(), exported])
            entries = read_line_journal(exported)
            status = next((o for o in self.line_command(["status", self.pg.connection()])
                           if "free" in o), None)
            if status is None:
                fail("line status told no counts")
        bound = collections.defaultdict(set)
        done = collections.defaultdict(set)
        records_of = collections.defaultdict(set)
        for entry in entries:
            if entry.result == "bound":
                bound[entry.record].add(entry.uid)
                records_of[entry.uid].add(entry.record)
            elif entry.result == "ok":
                done[entry.record].add(entry.uid)
            elif entry.result == "released":
                fail(f"journal line {entry.number}: record {entry.record} released, the run "
                     "released none")
        return {"entries": entries, "bound": bound, "done": done, "records_of": records_of,
                "status": status}

    # Checks.

    def check_records(self, states, ledger):
        problems = []
        bound, done, records_of = ledger["bound"], ledger["done"], ledger["records_of"]
        holders = collections.defaultdict(set)
        for uid, state in states.items():
            if state.crowded_writes:
                problems.append(f"tag {uid}: {state.crowded_writes} writes or locks reached it "
                                "while another tag was in its reader's field")
            if len(records_of[uid]) > 1:
                problems.append(f"tag {uid} bound to records {sorted(records_of[uid])}")
            named = self.records_named(state, records_of[uid])
            for key in named:
                holders[key].add(uid)
            if len(named) > 1:
                problems.append(f"tag {uid} holds parts of records {sorted(named)}")
            if named and named != records_of[uid]:
                problems.append(f"tag {uid} holds {sorted(named)}, bound to "
                                f"{sorted(records_of[uid]) or 'none'}")
            if uid in self.spares and state.describe() != TagState.factory_slix(uid).describe():
                problems.append(f"tag {uid} found no record free, yet it changed: "
                                f"{state.describe()}")
        unfinished = []
        for record in self.records:
            key = record.id
            if len(bound[key]) != 1:
                problems.append(f"record {key} bound to {sorted(bound[key]) or 'no tag'}")
                continue
            (uid,) = bound[key]
            if done[key] - {uid}:
                problems.append(f"record {key} bound to {uid}, done on {sorted(done[key])}")
            if holders[key] - {uid}:
                problems.append(f"record {key} (tag {uid}) is on {sorted(holders[key])} too")
            if uid in done[key]:
                problems.extend(self.done_problems(record, states.get(uid), uid))
            else:
                unfinished.append(key)
        status = ledger["status"]
        if status is not None:
            told = {key: status.get(key) for key in ("free", "bound", "done")}
            want = {"free": 0, "bound": len(unfinished),
                    "done": len(self.records) - len(unfinished)}
            if told != want:
                problems.append(f"line status counts {told}, the journal and the tags {want}")
        if len(problems) > 0:
            fail(f"{len(problems)} problems:\n  " + "\n  ".join(problems[:30]))
        self.unfinished = unfinished
        missing = [uid for uid in self.finished if not records_of[uid]]
        if missing:
            fail(f"tags told ok or skipped with no record bound: {missing[:10]}")

    def records_named(self, state, bound_to):
        """The records whose parts the tag holds: the id in its URI, the
        serial number in its blocks."""
        named = set()
        records = ndef_records(memory_of(state))
        if isinstance(records, list):
            for ndef in records:
                uri = ndef.uri()
                if uri and uri.startswith(URI_PREFIX):
                    key = uri[len(URI_PREFIX):]
                    named.add(key if key in self.by_id else f"unknown id {key!r}")
        # Each block of the serial number written (not the factory's) names
        # the record whose serial number it is part of: the one bound to the
        # tag, else the one its first block's digits name.
        candidates = [self.by_id[key] for key in sorted(bound_to) if key in self.by_id]
        for index in range(SERIAL_BLOCKS):
            number = SERIAL_FIRST_BLOCK + index
            data = state.blocks[number]
            if data == factory_block(number):
                continue
            owner = next((r for r in candidates if r.serial_block(index) == data), None)
            if owner is None:
                owner = self.record_by_serial_start(state.blocks[SERIAL_FIRST_BLOCK:
                                                                 SERIAL_FIRST_BLOCK + 2])
            named.add(owner.id if owner and owner.serial_block(index) == data
                      else f"serial block {number} {data}")
        return named

    def record_by_serial_start(self, blocks):
        """The record whose serial number starts as `blocks` do (its first 5
        digits), if any."""
        text = bytes.fromhex("".join(blocks)).decode("ascii", errors="replace")
        key = f"it{text[1:6]}"
        return self.by_id.get(key) if text[1:6].isdigit() else None

    def done_problems(self, record, state, uid):
        if state is None:
            return [f"record {record.id} done on {uid}, a tag the operator never presented"]
        problems = []
        records = ndef_records(memory_of(state))
        if not isinstance(records, list):
            problems.append(f"no NDEF message: {records}")
        elif [r.uri() for r in records] != [URI_PREFIX + record.id]:
            problems.append(f"NDEF records {[r.uri() for r in records]}, expected "
                            f"{[URI_PREFIX + record.id]}")
        serial = bytes.fromhex("".join(
            state.blocks[SERIAL_FIRST_BLOCK:SERIAL_FIRST_BLOCK + SERIAL_BLOCKS]))
        if serial != record.serial_bytes():
            problems.append(f"serial blocks {serial.hex().upper()}, expected "
                            f"{record.serial_bytes().hex().upper()}")
        want_locks = set(LOCK_BLOCKS) | {SLIX_FACTORY_LOCKED}
        if state.locks != want_locks:
            problems.append(f"locked blocks {sorted(state.locks)}, expected {sorted(want_locks)}")
        if state.afi_locked or state.dsfid_locked or (state.afi, state.dsfid) != ("00", "00"):
            problems.append(f"AFI {state.afi} locked {state.afi_locked}, DSFID {state.dsfid} "
                            f"locked {state.dsfid_locked}: none was asked for")
        return [f"record {record.id} on {uid}: {problem}" for problem in problems]

    def sample(self):
        if self.db_down:
            return
        for process in self.processes:
            # A process just started has not yet opened what it works with.
            if process.ended or process.lines < len(process.stations):
                continue
            rss, fds = process.cli.resident_kb(), process.cli.open_descriptors()
            if rss is not None and fds is not None:
                self.samples[process.cli.pid].append((len(self.finished), rss, fds))

    def check_samples(self):
        for pid, samples in self.samples.items():
            if len(samples) < 2:
                continue
            (_, first_rss, first_fds), (_, last_rss, last_fds) = samples[0], samples[-1]
            tolerance = self.options.memory_tolerance
            if last_rss - first_rss > tolerance:
                fail(f"station process {pid}: resident memory grew from {first_rss} kB to "
                     f"{last_rss} kB, more than {tolerance} kB")
            if last_fds - first_fds > DESCRIPTOR_TOLERANCE:
                fail(f"station process {pid}: open descriptors grew from {first_fds} to "
                     f"{last_fds}")

    def report(self, faults, elapsed, ledger):
        options = self.options
        counts = self.counts
        kind = "CSV journal" if options.csv else "PostgreSQL"
        print(f"line:          {options.processes} processes x {options.readers} readers on "
              f"{kind}, emulators {'paced at ' + str(options.pace) + ' ms' if options.pace is not None else 'unpaced'}")
        print(f"records:       {options.records} ({len(self.unfinished)} bound, not done)")
        print(f"tags:          {self.next_uid} ({len(self.spares)} found no record free)")
        print(f"presentations: {counts['presentations']} (comebacks {counts['comebacks']}, "
              f"carried to another reader {counts['carried to another reader']})")
        print(f"results:       ok {counts['ok']}, skipped {counts['skipped']}, incomplete "
              f"{counts['incomplete']}, failed {counts['failed']}")
        print(f"cuts:          {counts['cuts']} drawn, {counts['taken away mid-encoding']} "
              "taken away mid-encoding")
        print(f"pairs:         {counts['pairs']}")
        print(f"kills:         {counts['kills']}")
        print(f"database:      {counts['database stops']} stops, {counts['database restarts']} "
              f"restarts, {counts['stations told the database away']} times a station said so")
        print(f"ended:         {options.processes - counts['processes ended by Ctrl+C']} "
              f"processes by themselves, {counts['processes ended by Ctrl+C']} at Ctrl+C")
        print(f"journal:       {len(ledger['entries'])} lines")
        if ledger["status"]:
            print("line status:   " + ", ".join(f"{key} {ledger['status'][key]}"
                                                for key in ("free", "bound", "done")))
        totals = collections.Counter()
        for ack in faults:
            for word in ack.split()[3:]:
                key, _, value = word.partition("=")
                totals[key] += int(value)
        print("faults:        " + " ".join(f"{k}={v}" for k, v in totals.items()))
        print(f"elapsed:       {elapsed:.1f} s, {options.records / elapsed * 60:.0f} records/min")
        for pid, samples in self.samples.items():
            print(f"samples of {pid} (records done: VmRSS kB, descriptors): " + ", ".join(
                f"{done}: {rss}, {fds}" for done, rss, fds in samples))

    def stop(self):
        for process in self.processes:
            if process.cli:
                stop_process(process.cli.process)
        for emulator in self.emulators:
            emulator.stop()
        if self.pg:
            self.pg.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--processes", type=int, default=2)
    parser.add_argument("--readers", type=int, default=2)
    parser.add_argument("--records", type=int, default=120)
    parser.add_argument("--kills", type=int, default=2)
    parser.add_argument("--db-restarts", type=int, default=1)
    parser.add_argument("--csv", action="store_true",
                        help="one process on the CSV journal, no database")
    parser.add_argument("--pace", type=int, help="pace the emulators: their answer delay, ms")
    parser.add_argument("--memory-tolerance", type=int, default=MEMORY_TOLERANCE_KB,
                        help="the kB a station process's resident memory may grow in a lifetime")
    parser.add_argument("--stop-modes", default="fast,immediate",
                        help="how the database server is stopped, in turn (pg_ctl stop -m)")
    add_run_options(parser)
    options = parser.parse_args()
    if options.records < 20:
        parser.error("--records: at least 20")
    if options.csv and options.processes != 1:
        parser.error("--csv: one process (--processes 1)")
    folder = WorkFolder(options.workdir)
    return run_checked(LongLine(options, folder), folder)


if __name__ == "__main__":
    sys.exit(main())
