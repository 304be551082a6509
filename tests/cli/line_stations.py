#!/usr/bin/env python3
"""A production line on one PostgreSQL database with two stations in two
processes: `ondrik-cli --json batch --line DB --station COMn`, each on its own
reader emulator, share one stream of new slix tags, each tag given its own
record (an NDEF URI with the record's id and a serial number in blocks 20 and
21). Both stations take tags at the same time.

Midway the database server is stopped and started again, twice:
- once while a tag is being encoded, after its record was bound: the station
  finishes the tag, holds its ok line while the database is away (it waits
  for the line's database) and commits it when the server is back;
- once with no tag under way: a tag then presented is not written at all
  until the server is back, and is encoded after.

And once a station's process is killed (SIGKILL) under a tag whose record it
has bound: the record stays bound to that tag alone, and the tag, presented
to the station started again, finishes its own record.

Checked at the end, against the emulators' `show` of every tag and the
database: every record done on exactly one tag, no tag holding two records,
every tag equal to its record (its NDEF URI and its serial's blocks), and no
write ever sent while another tag was in the field.

usage: line_stations.py --cli PATH --emulator PATH [--tags N] [--workdir DIR]
"""

import argparse
import os
import queue
import signal
import subprocess
import sys
import threading
import time

from batch_support import (STEP_TIMEOUT, TagState, WorkFolder, compact, fail, stop_process,
                           tail, CheckFailed)
from pg_server import PASSWORD, PgServer

SERIAL_FIRST_BLOCK = 20
SERIAL_BLOCKS = 2
# Slow answers, so that a tag's encoding lasts long enough for the server
# to be stopped under it.
ANSWER_DELAY_MS = 80
UID_BASE = 0xB00000000000

TEMPLATE = ('{"ndef": [{"uri": "https://example.com/i/{id}"}],'
            f' "fields": [{{"value": "{{serial}}", "first_block": {SERIAL_FIRST_BLOCK},'
            f' "blocks": {SERIAL_BLOCKS}, "as": "ascii", "pad": "00"}}],'
            ' "key": "id"}')


def record_id(n):
    return f"I{n:04d}"


def serial_of(n):
    return f"SN{50000 + n}"


class Emulator:
    """ondrik-emulator paced, its standard input as control."""

    def __init__(self, path, folder, name):
        self.link = os.path.join(folder, name)
        self.stderr_path = os.path.join(folder, name + ".stderr")
        self._acks = queue.Queue()
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [path, "--link", self.link, "--pace", "--answer-delay", str(ANSWER_DELAY_MS)],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr)
        first = self.process.stdout.readline().decode().strip()
        if not first:
            fail(f"the emulator printed no device path; {tail(self.stderr_path)}")
        self.device = first
        threading.Thread(target=self._read, daemon=True).start()
        # The emulator starts with a tag of its own in the field.
        self.command("remove all")

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            if line.startswith(("ok ", "error ")):
                self._acks.put(line)
        self._acks.put(None)

    def command(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        try:
            ack = self._acks.get(timeout=STEP_TIMEOUT)
        except queue.Empty:
            fail(f"the emulator did not acknowledge {line!r}")
        if ack is None or not ack.startswith("ok "):
            fail(f"the emulator refused {line!r}: {ack}; {tail(self.stderr_path)}")
        return ack

    def show(self, uid):
        return TagState.parse(self.command(f"show {uid}"))

    def stop(self):
        stop_process(self.process)


class Station:
    """`ondrik-cli --json batch --line DB --station COMn` on an emulator."""

    def __init__(self, cli, port, device, database, folder):
        self.name = f"COM{port}"
        self.stderr_path = os.path.join(folder, f"station-{port}.stderr")
        environment = {k: v for k, v in os.environ.items() if not k.startswith("ONDRIK_COM")}
        environment["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        os.makedirs(environment["XDG_CONFIG_HOME"], exist_ok=True)
        self.events = queue.Queue()
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [cli, "--port", f"{self.name}={device}", "--json", "batch", "--line", database,
                 "--station", self.name],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, env=environment)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        import json
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            try:
                self.events.put(json.loads(line))
            except ValueError:
                self.events.put({"type": "not JSON", "line": line})
        self.events.put(None)

    def next_event(self, waiting_for, timeout=STEP_TIMEOUT):
        try:
            event = self.events.get(timeout=timeout)
        except queue.Empty:
            fail(f"{self.name}: nothing came in {timeout:.0f} s while waiting for {waiting_for}; "
                 f"{tail(self.stderr_path)}")
        if event is None:
            fail(f"{self.name} ended while waiting for {waiting_for}; "
                 f"{tail(self.stderr_path)}")
        if event.get("type") in ("error", "not JSON"):
            fail(f"{self.name}: {compact(event)}; {tail(self.stderr_path)}")
        if event.get("station") not in (None, self.name):
            fail(f"{self.name}: an event of another station: {compact(event)}")
        return event

    def tag_event(self, uid):
        while True:
            event = self.next_event(f"the line of {uid}")
            if event["type"] == "tag":
                if event["uid"] != uid:
                    fail(f"{self.name}: a line for {event['uid']}, {uid} is in the field: "
                         f"{compact(event)}")
                return event

    def wait_for_ledger(self):
        while True:
            event = self.next_event("the station to wait for the line's database")
            if event["type"] == "tag":
                fail(f"{self.name}: a tag's line while the database is away: {compact(event)}")
            if event["type"] == "waiting" and event.get("for") == "ledger":
                return

    def stop(self):
        stop_process(self.process)


class Line:
    def __init__(self, options, folder):
        self.options = options
        self.folder = folder
        self.server = PgServer()
        self.database = self.server.connection()
        self.uids = [f"E004{UID_BASE + n:012X}" for n in range(options.tags)]
        self.emulators = []
        self.stations = []
        self.placed = {}  # each tag's emulator

    def init_line(self):
        template = os.path.join(self.folder, "line.json")
        records = os.path.join(self.folder, "records.csv")
        with open(template, "w", encoding="utf-8") as f:
            f.write(TEMPLATE)
        with open(records, "w", encoding="utf-8") as f:
            f.write("id,serial\n")
            for n in range(1, self.options.tags + 1):
                f.write(f"{record_id(n)},{serial_of(n)}\n")
        made = subprocess.run([self.options.cli, "line", "init", self.database, "--template",
                               template, "--records", records], capture_output=True, text=True,
                              timeout=60)
        if made.returncode != 0:
            fail(f"line init failed ({made.returncode}): {made.stderr}")
        if PASSWORD in made.stdout + made.stderr:
            fail("line init printed the password")

    def start(self):
        for port in (1, 2):
            emulator = Emulator(self.options.emulator, self.folder, f"com{port}")
            self.emulators.append(emulator)
            self.stations.append(Station(self.options.cli, port, emulator.device, self.database,
                                         self.folder))

    def present(self, index, uid):
        """Presents `uid` to station `index` and takes it away after its line,
        which must be ok."""
        emulator, station = self.place(index, uid)
        event = station.tag_event(uid)
        if event["result"] != "ok":
            fail(f"{station.name}: tag {uid}: {compact(event)}")
        emulator.command(f"remove {uid}")

    def place(self, index, uid):
        self.placed[uid] = self.emulators[index]
        self.emulators[index].command(f"tag slix {uid}")
        return self.emulators[index], self.stations[index]

    def run_stream(self, uids):
        """Both stations at once, each its own half of `uids`."""
        failures = []

        def drive(index, share):
            try:
                for uid in share:
                    self.present(index, uid)
            except CheckFailed as failure:
                failures.append(failure)

        threads = [threading.Thread(target=drive, args=(i, uids[i::2])) for i in (0, 1)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if failures:
            raise failures[0]

    def bound_uids(self):
        return {row[0] for row in self.server.sql(
            "SELECT uid FROM ondrik_record WHERE state = 'bound'")}

    def wait_bound(self, uid):
        deadline = time.monotonic() + STEP_TIMEOUT
        while uid not in self.bound_uids():
            if time.monotonic() > deadline:
                fail(f"{uid} was not bound in time")

    def restart_under_a_tag(self, uid):
        """The server stops once the tag's record is bound, while the tag is
        being encoded; the station holds the tag's ok line until the server
        is back."""
        emulator, station = self.place(0, uid)
        self.wait_bound(uid)
        self.server.stop()
        station.wait_for_ledger()
        self.server.start()
        event = station.tag_event(uid)
        if event["result"] != "ok":
            fail(f"{station.name}: tag {uid} after the database came back: {compact(event)}")
        emulator.command(f"remove {uid}")

    def kill_under_a_tag(self, uid):
        """Kills station 1's process once the tag's record is bound; the tag,
        still in the field, finishes its own record at the station started
        again."""
        emulator, station = self.place(0, uid)
        self.wait_bound(uid)
        os.kill(station.process.pid, signal.SIGKILL)
        station.process.wait(timeout=STEP_TIMEOUT)
        held = self.server.sql("SELECT key, uid FROM ondrik_record WHERE state = 'bound'")
        if [row[1] for row in held] != [uid]:
            fail(f"after the kill, the records bound are {held}, expected one bound to {uid}")
        self.stations[0] = Station(self.options.cli, 1, emulator.device, self.database,
                                   self.folder)
        event = self.stations[0].tag_event(uid)
        if event["result"] != "ok" or event.get("record") not in (None, held[0][0]):
            fail(f"tag {uid} after the station was killed: {compact(event)}, its record "
                 f"{held[0][0]}")
        emulator.command(f"remove {uid}")

    def restart_before_a_tag(self, uid):
        """With the server away, a tag presented is not written."""
        self.server.stop()
        emulator, station = self.place(1, uid)
        station.wait_for_ledger()
        now = emulator.show(uid)
        factory = TagState.factory_slix(uid)
        if now.blocks != factory.blocks or now.afi != factory.afi or now.locks != factory.locks:
            fail(f"tag {uid} was written while the database was away: {now.describe()}")
        self.server.start()
        event = station.tag_event(uid)
        if event["result"] != "ok":
            fail(f"{station.name}: tag {uid} after the database came back: {compact(event)}")
        emulator.command(f"remove {uid}")

    def check(self):
        rows = self.server.sql("SELECT key, state, uid, values_json FROM ondrik_record"
                               " ORDER BY number")
        if len(rows) != self.options.tags:
            fail(f"{len(rows)} records in the database, expected {self.options.tags}")
        holders = {}
        for key, state, uid, _ in rows:
            if state != "done":
                fail(f"record {key} is {state}, every tag was encoded ok")
            if uid in holders:
                fail(f"tag {uid} holds records {holders[uid]} and {key}")
            holders[uid] = key
        if set(holders) != set(self.uids):
            fail(f"the records' tags {sorted(holders)} are not the tags presented")
        for number, (key, _, uid, _) in enumerate(rows, start=1):
            state = self.placed[uid].show(uid)
            memory = bytes.fromhex("".join(state.blocks))
            uri = b"example.com/i/" + key.encode()
            if uri not in memory[:SERIAL_FIRST_BLOCK * 4]:
                fail(f"tag {uid} (record {key}): no NDEF URI {uri!r} in {memory.hex()}")
            serial = serial_of(number).encode().ljust(SERIAL_BLOCKS * 4, b"\0")
            field = memory[SERIAL_FIRST_BLOCK * 4:(SERIAL_FIRST_BLOCK + SERIAL_BLOCKS) * 4]
            if field != serial:
                fail(f"tag {uid} (record {key}): blocks {SERIAL_FIRST_BLOCK}-"
                     f"{SERIAL_FIRST_BLOCK + SERIAL_BLOCKS - 1} hold {field!r}, not {serial!r}")
            for other in self.uids:
                if other != uid and other.encode() in memory:
                    fail(f"tag {uid} holds a part of another's record")
            if state.crowded_writes:
                fail(f"tag {uid}: {state.crowded_writes} writes while another tag was in the "
                     "field")
        done_lines = self.server.sql("SELECT count(*) FROM ondrik_journal WHERE result = 'ok'")
        if done_lines != [[str(self.options.tags)]]:
            fail(f"{done_lines[0][0]} ok lines in the journal, expected {self.options.tags}")

    def run(self):
        self.init_line()
        self.start()
        quarter = len(self.uids) // 4
        self.run_stream(self.uids[:quarter])
        self.restart_under_a_tag(self.uids[quarter])
        self.run_stream(self.uids[quarter + 1:2 * quarter])
        self.restart_before_a_tag(self.uids[2 * quarter])
        self.run_stream(self.uids[2 * quarter + 1:3 * quarter])
        self.kill_under_a_tag(self.uids[3 * quarter])
        self.run_stream(self.uids[3 * quarter + 1:])
        self.check()

    def close(self):
        for station in self.stations:
            station.stop()
        for emulator in self.emulators:
            emulator.stop()
        self.server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--tags", type=int, default=24)
    parser.add_argument("--workdir")
    options = parser.parse_args()
    if options.tags < 8:
        parser.error("--tags: at least 8")
    folder = WorkFolder(options.workdir)
    line = None
    passed = False
    try:
        line = Line(options, folder.path)
        line.run()
        passed = True
        print(f"line: {options.tags} tags on 2 stations, 2 restarts of the database, a station "
              "killed: passed")
    except CheckFailed as failure:
        print(f"line: FAILED: {failure}", file=sys.stderr)
    finally:
        if line:
            line.close()
        folder.finish(passed)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
