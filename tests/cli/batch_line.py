#!/usr/bin/env python3
"""A production line through `ondrik-cli --json batch`, driven live on the
reader emulator: N new slix tags of consecutive UIDs are presented one after
another, each taken away once the batch has told its result, while the
reader damages or leaves out 1 answer in 50.

Among the presentations, 1 in 100 takes the tag away mid-encoding (a random
number of its commands in): the line must then be incomplete, or ok if the
encoding finished first; 1 in 100 presents two new tags at once: the batch
must wait for one tag and write nothing, and once one is taken away it
encodes the other. A tag that was not encoded ok comes again later.

Checked: after every incomplete or failed line, the tag against its line
(what it says was written holds the image, what it says was locked is
locked, what it calls unverified holds either value, nothing else changed);
at the end, every tag ok exactly once in a journal that reads whole, equal to
the image and locked as asked, and no write or lock ever sent to a tag while
another was in the field; the batch's resident memory and open descriptors,
sampled every N/10 tags, do not grow.

usage: batch_line.py --cli PATH --emulator PATH [--tags N] [--seed S]
                     [--workdir DIR]
"""

import argparse
import collections
import queue
import sys
import time

from batch_support import (STEP_TIMEOUT, BatchCli, BatchRun, Emulator, TagState, WorkFolder,
                           add_run_options, check_event, check_line, compact, fail, next_item,
                           ok_lines_by_uid, read_journal, run_checked)

LOCK_BLOCKS = (0, 1)
FAULT_RATE = 50            # 1 answer in 50 damaged or left out
CUT_RATE = 0.01            # presentations taken away mid-encoding
PAIR_RATE = 0.01           # presentations of two new tags at once
MEMORY_TOLERANCE_KB = 2048
DESCRIPTOR_TOLERANCE = 0
UID_BASE = 0xA00000000000


class Line(BatchRun):
    def __init__(self, options, folder):
        super().__init__(options, folder, UID_BASE)
        self.inbox = queue.Queue()
        self.pending = collections.deque(self.uids)
        self.states = {uid: TagState.factory_slix(uid) for uid in self.uids}
        self.done = set()
        self.tag_events = []
        self.samples = []
        self.sample_every = max(1, options.tags // 10)
        # The tag of the last line, and whether the batch has seen the field
        # empty since.
        self.last_tag = None
        self.field_seen_empty = True

    # The run.

    def run(self):
        self.emulator = Emulator(self.options.emulator, self.folder.path, trace=True,
                                 on_frame=lambda uid, n: self.inbox.put(("frame", (uid, n))))
        self.emulator.command("remove all")
        self.image.write(self.image_path)
        self.emulator.command(f"faults {FAULT_RATE} {self.options.seed & 0xFFFFFFFF}")
        self.cli = BatchCli(self.options.cli, self.emulator.link,
                            [self.image_path, "--journal", self.journal_path, "--lock-blocks",
                             ",".join(map(str, LOCK_BLOCKS)), "--lock-afi", "--count",
                             str(self.options.tags), "--yes"], self.folder.path, self.inbox)
        start = time.monotonic()
        self.next_event("the batch's first event")
        while len(self.done) < self.options.tags:
            if self.counts["presentations"] > 2 * self.options.tags + 50:
                fail(f"{self.counts['presentations']} presentations and only {len(self.done)} "
                     f"of {self.options.tags} tags ok")
            draw = self.rng.random()
            if draw < PAIR_RATE and len(self.pending) >= 2:
                self.present_pair(self.pending.popleft(), self.pending.popleft())
            elif draw < PAIR_RATE + CUT_RATE:
                self.present_cut(self.pending.popleft())
            else:
                self.present(self.pending.popleft())
        summary = self.finish()
        elapsed = time.monotonic() - start
        faults = self.emulator.command("faults off")
        self.check_tags()
        self.check_journal()
        self.report(summary, faults, elapsed)
        self.check_samples()

    # Presentations.

    def present(self, uid):
        before = self.place([uid])[0]
        self.settle(uid, self.tag_event(uid), before, removed=False)

    def present_cut(self, uid):
        """Takes the tag away after a random number of the commands that name
        it, unless its line came first."""
        self.counts["cuts"] += 1
        cut_at = self.rng.randint(1, self.commands_per_tag)
        self.emulator.watch(uid)
        before = self.place([uid])[0]
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            kind, item = next_item(self.inbox, deadline,
                                   f"command {cut_at} naming {uid}, or its line", self.cli)
            if kind == "frame" and item == (uid, cut_at):
                break
            if kind != "frame":
                event = self.take(kind, item, f"the line of {uid}")
                if event["type"] == "tag":
                    self.emulator.watch(None)
                    self.settle(uid, self.checked_tag_event(event, uid), before,
                                removed=False)
                    return
        self.emulator.watch(None)
        self.emulator.command(f"remove {uid}")
        self.counts["cuts taken away"] += 1
        event = self.tag_event(uid)
        if event["result"] not in ("incomplete", "ok"):
            fail(f"tag {uid} taken away mid-encoding: result {event['result']}, expected "
                 f"incomplete (or ok): {compact(event)}")
        self.settle(uid, event, before, removed=True)

    def present_pair(self, first, second):
        """Two new tags at once: nothing may be written until one leaves;
        then the other is encoded."""
        self.counts["pairs"] += 1
        before = dict(zip((first, second), self.place([first, second])))
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            event = self.next_event("the batch to wait for one tag", deadline)
            if event["type"] == "tag":
                fail(f"with {first} and {second} in the field, the batch encoded one: "
                     f"{compact(event)}")
            if event["for"] == "one tag":
                break
        if event["tags"] != 2:
            fail(f"with {first} and {second} in the field, the batch waits for one tag "
                 f"among {event['tags']}")
        for uid in (first, second):
            now = self.emulator.show(uid)
            if now.describe() != before[uid].describe() or now.crowded_writes:
                fail(f"tag {uid} changed while another tag was in the field:\n"
                     f"  before: {before[uid].describe()}\n  after:  {now.describe()} "
                     f"crowded-writes={now.crowded_writes}")
        leaving = self.rng.choice((first, second))
        staying = second if leaving == first else first
        self.emulator.command(f"remove {leaving}")
        self.requeue(leaving)
        self.settle(staying, self.tag_event(staying), before[staying], removed=False)

    def place(self, uids):
        """Puts the tags in the field at one moment; their states before.

        A tag presented again right after it left must be seen to have
        left first, or it is the same presentation still."""
        if self.last_tag in uids:
            while not self.field_seen_empty:
                event = self.next_event(f"the batch to see {self.last_tag} leave")
                if event["type"] == "tag":
                    fail(f"a line with no tag in the field: {compact(event)}")
        self.counts["presentations"] += len(uids)
        before = [self.states[uid] for uid in uids]
        self.emulator.commands([f"tag slix {uid}" for uid in uids])
        return before

    def settle(self, uid, event, before, removed):
        """Checks a tag's line; a tag not ok comes again later."""
        result = event["result"]
        if result == "ok":
            self.done.add(uid)
            if before.locks == TagState.factory_slix(uid).locks and "exchanges" in event:
                self.commands_per_tag = max(1, int(event["exchanges"]))
            if len(self.done) % self.sample_every == 0 and len(self.done) < self.options.tags:
                self.sample()
        elif result in ("incomplete", "failed"):
            self.counts[result] += 1
            if result == "incomplete" and not removed:
                fail(f"tag {uid} never left the field, yet its line is incomplete: "
                     f"{compact(event)}")
            after = self.emulator.show(uid)
            check_line(event, before, after, self.image)
            if after.crowded_writes:
                fail(f"tag {uid}: {after.crowded_writes} write or lock commands reached it "
                     "while another tag was in the field")
            self.states[uid] = after
            self.requeue(uid)
        else:
            fail(f"tag {uid}, new or not yet ok, got the line {compact(event)}")
        if not removed:
            self.emulator.command(f"remove {uid}")

    def requeue(self, uid):
        self.pending.insert(self.rng.randint(min(1, len(self.pending)), len(self.pending)), uid)

    # The batch's events.

    def take(self, kind, item, waiting_for):
        if kind == "end":
            fail(f"ondrik-cli ended with exit status {self.cli.wait()} while waiting for "
                 f"{waiting_for}; its standard error:\n{self.cli.stderr()}")
        check_event(item, self.cli)
        if item["type"] == "summary":
            fail(f"the batch ended with {len(self.done)} of {self.options.tags} tags ok: "
                 f"{compact(item)}")
        if item["type"] == "tag":
            self.last_tag, self.field_seen_empty = item["uid"], False
        elif item["type"] == "waiting" and item["for"] == "tag":
            self.field_seen_empty = True
        return item

    def next_event(self, waiting_for, deadline=None):
        """The batch's next event (waiting or tag), past the emulator's frame
        reports."""
        deadline = deadline or time.monotonic() + STEP_TIMEOUT
        while True:
            kind, item = next_item(self.inbox, deadline, waiting_for, self.cli)
            if kind != "frame":
                return self.take(kind, item, waiting_for)

    def tag_event(self, uid):
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            event = self.next_event(f"the line of {uid}", deadline)
            if event["type"] == "tag":
                return self.checked_tag_event(event, uid)

    def checked_tag_event(self, event, uid):
        if event["uid"] != uid:
            fail(f"a line for {event['uid']} while {uid} was the tag in the field: "
                 f"{compact(event)}")
        self.tag_events.append(event)
        return event

    def finish(self):
        """The batch's summary, its end and exit status 0."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            kind, item = next_item(self.inbox, deadline, "the summary", self.cli)
            if kind == "end":
                fail(f"ondrik-cli ended without a summary, exit status {self.cli.wait()}; its "
                     f"standard error:\n{self.cli.stderr()}")
            if kind == "event":
                check_event(item, self.cli)
                if item["type"] == "tag":
                    fail(f"a line after the last tag: {compact(item)}")
                if item["type"] == "summary":
                    break
        status = self.cli.wait()
        if status != 0:
            fail(f"ondrik-cli exit status {status} after its summary; its standard error:\n"
                 f"{self.cli.stderr()}")
        expected = {"ok": self.options.tags, "incomplete": self.counts["incomplete"],
                    "failed": self.counts["failed"], "skipped": 0}
        told = {key: item.get(key) for key in expected}
        if told != expected:
            fail(f"summary {compact(item)}, expected the counts {expected}")
        return item

    # Checks at the end.

    def check_tags(self):
        for uid in self.uids:
            self.image.check_tag(self.emulator.show(uid), LOCK_BLOCKS, lock_afi=True)

    def check_journal(self):
        entries = read_journal(self.journal_path)
        if len(entries) != len(self.tag_events):
            fail(f"the journal holds {len(entries)} lines, the batch told {len(self.tag_events)} "
                 "tags")
        for entry, event in zip(entries, self.tag_events):
            if not entry.matches(event):
                fail(f"journal line {entry.number} ({entry.uid} {entry.result}) does not say "
                     f"what the batch told: {compact(event)}")
        oks = ok_lines_by_uid(entries)
        wrong = [f"{uid}: {oks.get(uid, 0)}" for uid in self.uids if oks.get(uid, 0) != 1]
        if wrong:
            fail("tags not ok exactly once in the journal: " + ", ".join(wrong[:10]))

    def sample(self):
        rss, fds = self.cli.resident_kb(), self.cli.open_descriptors()
        if rss is not None and fds is not None:
            self.samples.append((len(self.done), rss, fds))

    def check_samples(self):
        if len(self.samples) < 2:
            return
        (_, first_rss, first_fds), (_, last_rss, last_fds) = self.samples[0], self.samples[-1]
        if last_rss - first_rss > MEMORY_TOLERANCE_KB:
            fail(f"the batch's resident memory grew from {first_rss} kB to {last_rss} kB, more "
                 f"than {MEMORY_TOLERANCE_KB} kB")
        if last_fds - first_fds > DESCRIPTOR_TOLERANCE:
            fail(f"the batch's open descriptors grew from {first_fds} to {last_fds}")

    def report(self, summary, faults, elapsed):
        tags = self.options.tags
        print(f"tags:          {tags}")
        print(f"presentations: {self.counts['presentations']}")
        print(f"incomplete:    {self.counts['incomplete']} (tags to take away mid-encoding: "
              f"{self.counts['cuts']}, of which {self.counts['cuts taken away']} were taken "
              "away before their line)")
        print(f"failed:        {self.counts['failed']}")
        print(f"pairs:         {self.counts['pairs']}")
        print(f"faults:        {faults}")
        print(f"elapsed:       {elapsed:.1f} s, {tags / elapsed * 60:.0f} tags/min "
              f"(the batch's summary: {summary.get('seconds')} s, "
              f"{summary.get('per_minute')} tags/min)")
        print("samples (tags ok: VmRSS kB, open descriptors): " + ", ".join(
            f"{done}: {rss}, {fds}" for done, rss, fds in self.samples))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tags", type=int, default=300)
    add_run_options(parser)
    options = parser.parse_args()
    if options.tags < 1:
        parser.error("--tags: at least 1")
    folder = WorkFolder(options.workdir)
    return run_checked(Line(options, folder), folder)


if __name__ == "__main__":
    sys.exit(main())
