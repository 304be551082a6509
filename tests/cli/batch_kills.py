#!/usr/bin/env python3
"""A batch killed again and again: `ondrik-cli --json batch` is started on a
journal, tags of one series are presented to it live on the reader emulator,
and at a random moment within the encoding of a few tags it gets SIGKILL.
After each kill the journal must read whole (only whole lines), and the
batch is started again on it. The emulator runs on throughout, so a tag
keeps what a killed batch wrote to it.

The tag that was in the field at a kill comes first in the next run: the
journal's ok line for it, if there is one, must make the batch skip it;
without one the batch encodes it again. After the last kill a batch runs
to completion. Then every tag of the series is ok exactly once in the
journal (skipped lines only for a tag ok before), equal to the image and
locked as asked.

usage: batch_kills.py --cli PATH --emulator PATH [--kills N] [--tags N]
                      [--seed S] [--workdir DIR]
"""

import argparse
import os
import queue
import signal
import statistics
import sys
import threading
import time

from batch_support import (SLIX_BLOCKS, STEP_TIMEOUT, BatchCli, BatchRun, Emulator, TagState,
                           WorkFolder, add_run_options, check_event, compact, fail, next_item,
                           ok_lines_by_uid, read_journal, run_checked)

LOCK_BLOCKS = (0, 1)
TAGS_BEFORE_KILL = 3       # the kill comes within the encoding of this many tags
UID_BASE = 0xB00000000000


class Kills(BatchRun):
    def __init__(self, options, folder):
        super().__init__(options, folder, UID_BASE)
        self.inbox = None
        self.under_way = None      # the tag in the field at the last kill
        self.ok_told = set()       # tags the batch told ok
        self.cycles = [0.15]       # seconds from placing a tag to placing the next
        self.kill_at_command = None  # the command of the tag at which a kill comes

    def run(self):
        start = time.monotonic()
        self.emulator = Emulator(self.options.emulator, self.folder.path, trace=True,
                                 on_frame=self.kill_on_frame)
        self.emulator.command("remove all")
        self.image.write(self.image_path)
        for number in range(self.options.kills):
            self.killed_run(number)
            self.check_journal(final=False)
        self.final_run()
        self.check_journal(final=True)
        for uid in self.uids:
            self.image.check_tag(self.emulator.show(uid), LOCK_BLOCKS, lock_afi=True)
        self.report(time.monotonic() - start)

    def start_batch(self, name, count=None):
        self.inbox = queue.Queue()
        arguments = [self.image_path, "--journal", self.journal_path, "--lock-blocks",
                     ",".join(map(str, LOCK_BLOCKS)), "--lock-afi", "--yes"]
        if count is not None:
            arguments += ["--count", str(count)]
        self.cli = BatchCli(self.options.cli, self.emulator.link, arguments, self.folder.path,
                            self.inbox, name)
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            kind, event = next_item(self.inbox, deadline,
                                    f"{name} to wait for a tag", self.cli)
            if kind == "end":
                fail(f"{name} ended at once, exit status {self.cli.wait()}; its standard "
                     f"error:\n{self.cli.stderr()}")
            check_event(event, self.cli)
            if event["type"] == "journal":
                self.check_journal_event(event, name)
            elif event["type"] == "waiting":
                return
            else:
                fail(f"{name}: {compact(event)} before it waited for a tag")

    def check_journal_event(self, event, name):
        """What the batch says it read of the journal it goes on with."""
        entries = read_journal(self.journal_path)
        expected = {"lines": len(entries), "ok": len(ok_lines_by_uid(entries))}
        told = {key: event.get(key) for key in expected}
        if told != expected:
            fail(f"{name} read the journal as {compact(event)}; it holds {expected}")

    def to_present(self, series):
        """The tag under way at the last kill, then the tags without an ok line."""
        begun = os.path.exists(self.journal_path)
        done = ok_lines_by_uid(read_journal(self.journal_path)) if begun else {}
        order = [uid for uid in series if uid not in done and uid != self.under_way]
        if self.under_way:
            order.insert(0, self.under_way)
        return order, done

    def killed_run(self, number):
        """A batch killed at a random moment; the last tag of the series is
        kept for the final run. Half the kills come at a random time within
        the encoding of a few tags, half at a random command of one of them,
        so that many land mid-encoding."""
        name = f"run {number + 1}"
        order, done = self.to_present(self.uids[:-1])
        self.start_batch(name)
        by_command = self.rng.random() < 0.5
        if by_command:
            kind = "at a random command"
            self.kill_at_command = self.rng.randint(1, self.commands_per_tag)
            watch_from = self.rng.randrange(TAGS_BEFORE_KILL)
            timer = None
        else:
            kind = "at a random time"
            delay = self.rng.uniform(0, TAGS_BEFORE_KILL * statistics.median(self.cycles))
            timer = threading.Timer(delay, os.kill, (self.cli.pid, signal.SIGKILL))
            timer.start()
        try:
            self.under_way = None
            for index, uid in enumerate(order):
                if by_command and index >= watch_from:
                    self.emulator.watch(uid)
                if not self.present(uid, done, name):
                    break
            else:
                if by_command:
                    os.kill(self.cli.pid, signal.SIGKILL)
                self.wait_for_end(name)
        finally:
            self.emulator.watch(None)
            if timer:
                timer.cancel()
                timer.join()
        status = self.cli.wait()
        if status != -signal.SIGKILL:
            fail(f"{name} ended with exit status {status} before its kill; its standard "
                 f"error:\n{self.cli.stderr()}")
        where = f"a tag {self.progress(self.under_way)}" if self.under_way else "no tag"
        self.counts[f"kills {kind}, with {where} in the field"] += 1
        if self.under_way:
            self.emulator.command(f"remove {self.under_way}")

    def kill_on_frame(self, uid, count):
        """Told by the emulator of each command that names the watched tag;
        kills the batch at the chosen one."""
        if count == self.kill_at_command:
            os.kill(self.cli.pid, signal.SIGKILL)

    def progress(self, uid):
        """How far the tag's encoding got, from what it holds."""
        state = self.emulator.show(uid)
        if state.describe() == TagState.factory_slix(uid).describe():
            return "not yet written"
        if state.describe() == self.image.encoded(uid, LOCK_BLOCKS, lock_afi=True).describe():
            return "encoded whole"
        return "encoded in part"

    def present(self, uid, done, name):
        """Presents a tag and waits for its line; False when the batch ended
        first. The tag stays `under_way` until it has left the field."""
        placed = time.monotonic()
        self.under_way = uid
        self.emulator.command(f"tag slix {uid}")
        self.counts["presentations"] += 1
        event = self.next_tag_event(uid, name)
        if event is None:
            return False
        expected = "skipped" if uid in done else "ok"
        if event["result"] != expected:
            fail(f"{name}: tag {uid} got the line {compact(event)}, expected {expected}")
        self.counts[expected] += 1
        if expected == "ok":
            self.ok_told.add(uid)
            if len(event["blocks_written"]) == SLIX_BLOCKS - 1 and "exchanges" in event:
                self.commands_per_tag = int(event["exchanges"])
        self.emulator.command(f"remove {uid}")
        self.under_way = None
        self.cycles.append(time.monotonic() - placed)
        return True

    def next_tag_event(self, uid, name):
        """The tag's event; None when the batch ended first."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            kind, event = next_item(self.inbox, deadline,
                                    f"{name}: the line of {uid}", self.cli)
            if kind == "end":
                return None
            check_event(event, self.cli)
            if event["type"] == "summary":
                return None
            if event["type"] == "tag":
                if event["uid"] != uid:
                    fail(f"{name}: a line for {event['uid']} while {uid} was the tag in the "
                         f"field: {compact(event)}")
                return event

    def wait_for_end(self, name):
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            kind, event = next_item(self.inbox, deadline, f"{name} to end", self.cli)
            if kind == "end":
                return
            check_event(event, self.cli)
            if event["type"] == "tag":
                fail(f"{name}: a line with no tag presented: {compact(event)}")

    def final_run(self):
        order, done = self.to_present(self.uids)
        count = sum(1 for uid in order if uid not in done)
        name = "the final run"
        self.start_batch(name, count)
        self.under_way = None
        for uid in order:
            if not self.present(uid, done, name):
                fail(f"{name} ended before {uid}; exit status {self.cli.wait()}; its standard "
                     f"error:\n{self.cli.stderr()}")
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            kind, event = next_item(self.inbox, deadline,
                                    f"the summary of {name}", self.cli)
            if kind == "end":
                fail(f"{name} ended without a summary")
            check_event(event, self.cli)
            if event["type"] == "tag":
                fail(f"{name}: a line with no tag presented: {compact(event)}")
            if event["type"] == "summary":
                break
        if event.get("ok") != count:
            fail(f"{name}: summary {compact(event)}, expected {count} ok")
        status = self.cli.wait()
        if status != 0:
            fail(f"{name}: exit status {status}; its standard error:\n{self.cli.stderr()}")

    def check_journal(self, final):
        """The journal reads whole; every tag told ok has its line; no tag
        is ok twice; a skipped line follows the tag's ok line."""
        entries = read_journal(self.journal_path)
        ok_seen = set()
        for entry in entries:
            if entry.result == "ok":
                if entry.uid in ok_seen:
                    fail(f"journal line {entry.number}: {entry.uid} ok a second time")
                ok_seen.add(entry.uid)
            elif entry.result == "skipped":
                if entry.uid not in ok_seen:
                    fail(f"journal line {entry.number}: {entry.uid} skipped with no ok line "
                         "before")
            else:
                fail(f"journal line {entry.number}: {entry.uid} {entry.result} "
                     f"({entry.reason}); no tag left the field mid-encoding")
        lost = self.ok_told - ok_seen
        if lost:
            fail(f"the batch told ok for {sorted(lost)}, the journal has no ok line for them")
        if final:
            missing = [uid for uid in self.uids if uid not in ok_seen]
            if missing:
                fail(f"tags without an ok line: {missing}")
            self.counts["journal lines"] = len(entries)

    def report(self, elapsed):
        print(f"kills:         {self.options.kills}: at a random time within "
              f"{TAGS_BEFORE_KILL} x {statistics.median(self.cycles) * 1000:.0f} ms (the median "
              f"time a tag takes), or at a random one of the {self.commands_per_tag} commands "
              f"of one of the first {TAGS_BEFORE_KILL} tags")
        for key in sorted(k for k in self.counts if k.startswith("kills ")):
            print(f"  {key}: {self.counts[key]}")
        print(f"tags:          {len(self.uids)}")
        print(f"presentations: {self.counts['presentations']}, lines told: ok "
              f"{self.counts['ok']}, skipped {self.counts['skipped']}")
        print(f"journal lines: {self.counts['journal lines']}")
        print(f"elapsed:       {elapsed:.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--tags", type=int, help="tags in the series (default: 3 per kill, +1)")
    add_run_options(parser)
    options = parser.parse_args()
    if options.kills < 0:
        parser.error("--kills: 0 or more")
    options.tags = options.tags or TAGS_BEFORE_KILL * options.kills + 1
    if options.tags < 2:
        parser.error("--tags: at least 2")
    folder = WorkFolder(options.workdir)
    return run_checked(Kills(options, folder), folder)


if __name__ == "__main__":
    sys.exit(main())
