#!/usr/bin/env python3
"""A production line's rate with 1, 2 and 4 readers in one process: each
reader a paced emulator (answers at the line's speed after an answer delay),
each a station of one `ondrik-cli --json batch ... --station COMn ...`; each
station's driver presents a new slix tag as soon as the one before has its
line and has been taken away. Each tag gets its own record: an NDEF URI with
the record's id and a serial number in blocks 20 and 21.

Run with the line's journal in a CSV file (--template, --records,
--journal) and on a PostgreSQL database (--line), on a server of the
bench's own that syncs every commit. Prints, for each journal and count of
readers, the tags a minute of all stations and its ratio to N times the one
reader's rate (the goal: at least 0.9).

Usage:
    /usr/bin/python3 bench/line_scale.py --cli PATH --emulator PATH
        [--tags-per-reader N] [--answer-delay MS]"""

import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "cli"))
from pg_server import PgServer  # noqa: E402

STEP_TIMEOUT = 60.0
TEMPLATE = ('{"ndef": [{"uri": "https://example.com/i/{id}"}],'
            ' "fields": [{"value": "{serial}", "first_block": 20, "blocks": 2, "as": "ascii",'
            ' "pad": "00"}], "key": "id"}')


class Emulator:
    def __init__(self, path, folder, name, delay):
        self.acks = queue.Queue()
        self.process = subprocess.Popen(
            [path, "--link", os.path.join(folder, name), "--pace", "--answer-delay", str(delay)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.device = self.process.stdout.readline().decode().strip()
        threading.Thread(target=self._read, daemon=True).start()
        self.command("remove all")

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode(errors="replace")
            if line.startswith(("ok ", "error ")):
                self.acks.put(line)

    def command(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        ack = self.acks.get(timeout=STEP_TIMEOUT)
        if not ack.startswith("ok "):
            raise RuntimeError(f"the emulator refused {line!r}: {ack}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def run_line(options, folder, readers, journal_arguments, first_uid):
    """Tags a minute of `readers` stations in one process."""
    emulators = [Emulator(options.emulator, folder, f"com{n}", options.answer_delay)
                 for n in range(1, readers + 1)]
    command = [options.cli, "--json"]
    for n, emulator in enumerate(emulators, start=1):
        command += ["--port", f"COM{n}={emulator.device}"]
    command += ["batch"] + journal_arguments
    for n in range(1, readers + 1):
        command += ["--station", f"COM{n}"]
    environment = {k: v for k, v in os.environ.items() if not k.startswith("ONDRIK_COM")}
    environment["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    cli = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=environment)
    inboxes = {f"COM{n}": queue.Queue() for n in range(1, readers + 1)}

    def read():
        for raw in cli.stdout:
            event = json.loads(raw)
            if event.get("type") == "tag" and event.get("station") in inboxes:
                inboxes[event["station"]].put(event)

    threading.Thread(target=read, daemon=True).start()
    failures = []

    def drive(n):
        station = f"COM{n}"
        emulator = emulators[n - 1]
        for k in range(options.tags_per_reader):
            uid = f"E004{first_uid + n * 0x10000 + k:012X}"
            emulator.command(f"tag slix {uid}")
            try:
                event = inboxes[station].get(timeout=STEP_TIMEOUT)
            except queue.Empty:
                failures.append(f"{station}: no line for {uid}")
                return
            if event["uid"] != uid or event["result"] != "ok":
                failures.append(f"{station}: {event}")
                return
            emulator.command(f"remove {uid}")

    started = time.monotonic()
    threads = [threading.Thread(target=drive, args=(n,)) for n in range(1, readers + 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    seconds = time.monotonic() - started
    cli.terminate()
    cli.wait(timeout=30)
    for emulator in emulators:
        emulator.stop()
    if failures:
        raise RuntimeError("; ".join(failures) + f"; {cli.stderr.read().decode()[-2000:]}")
    return readers * options.tags_per_reader * 60.0 / seconds


def records_file(folder, count):
    path = os.path.join(folder, "records.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write("id,serial\n")
        for n in range(1, count + 1):
            f.write(f"I{n:05d},SN{n:06d}\n")
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--tags-per-reader", type=int, default=20)
    parser.add_argument("--answer-delay", type=int, default=10)
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="ondrik-line-scale-")
    template = os.path.join(folder, "line.json")
    with open(template, "w", encoding="utf-8") as f:
        f.write(TEMPLATE)
    count = 4 * options.tags_per_reader
    records = records_file(folder, count)
    missed = False
    server = PgServer(synced=True)
    try:
        for journal in ("csv", "postgresql"):
            rates = {}
            for readers in (1, 2, 4):
                if journal == "csv":
                    path = os.path.join(folder, f"journal-{readers}.csv")
                    arguments = ["--template", template, "--records", records, "--journal", path]
                else:
                    made = subprocess.run(
                        [options.cli, "line", "init", server.connection(), "--template", template,
                         "--records", records, "--force"], capture_output=True, text=True)
                    if made.returncode != 0:
                        raise RuntimeError(made.stderr)
                    arguments = ["--line", server.connection()]
                rates[readers] = run_line(options, folder, readers, arguments,
                                          0xC00000000000 + readers * 0x1000000)
                ratio = rates[readers] / (readers * rates[1])
                missed = missed or ratio < 0.9
                print(f"{journal:10} {readers} reader{'s' if readers > 1 else ' '}: "
                      f"{rates[readers]:6.1f} tags a minute, {ratio:.2f} x {readers} x one "
                      f"reader's", flush=True)
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
