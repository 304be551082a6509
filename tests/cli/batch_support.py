"""What the batch scripts (batch_line.py, batch_kills.py) share: the reader
emulator and `ondrik-cli --json batch` as child processes driven line by line,
the slix tag and the image written to it, and a strict reader of the batch's
journal.

Every wait is bounded and fails with a message that says what did not come.
The scripts end only the processes they started, by their process id."""

import collections
import csv
import json
import os
import queue
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# An ICODE SLIX as the emulator's catalog has it: 28 blocks of 4 bytes, each
# byte holding its own address, block 27 locked at the factory, AFI and DSFID
# 00.
SLIX_BLOCKS = 28
SLIX_FACTORY_LOCKED = 27
SLIX_FACTORY_DATA = "6C6D6E6F"

# How long a single step may take before the run counts as hung: an exchange
# is bounded by 475 ms, so a tag's encoding with every answer lost twice is
# still far below this.
STEP_TIMEOUT = 30.0

JOURNAL_HEADER = "time,uid,result,blocks_written,locks_set,milliseconds,reason"
RESULTS = ("ok", "incomplete", "failed", "skipped")


class CheckFailed(Exception):
    """A check failed; the message says what was expected and what was seen."""


def fail(message):
    raise CheckFailed(message)


def factory_block(number):
    """A block as a fresh tag holds it: every byte its own address."""
    return "".join(f"{4 * number + i:02X}" for i in range(4))


class TagState:
    """What `show UID` reports about a tag."""

    def __init__(self, uid, afi, dsfid, afi_locked, dsfid_locked, blocks, locks, in_field,
                 crowded_writes):
        self.uid = uid
        self.afi = afi
        self.dsfid = dsfid
        self.afi_locked = afi_locked
        self.dsfid_locked = dsfid_locked
        self.blocks = blocks
        self.locks = locks
        self.in_field = in_field
        self.crowded_writes = crowded_writes

    @classmethod
    def factory_slix(cls, uid):
        """A slix tag that has never been presented."""
        return cls(uid, "00", "00", False, False,
                   [factory_block(n) for n in range(SLIX_BLOCKS)], {SLIX_FACTORY_LOCKED},
                   False, 0)

    @classmethod
    def parse(cls, line):
        words = line.split()
        if words[:2] != ["ok", "show"]:
            fail(f"not a show line: {line!r}")
        values = {}
        for word in words[2:]:
            key, sep, value = word.partition("=")
            if not sep:
                fail(f"show line: word {word!r} is not key=value: {line!r}")
            values[key] = value
        for key in ("uid", "afi", "dsfid", "afi-locked", "dsfid-locked", "blocks", "locks",
                    "in-field", "crowded-writes"):
            if key not in values:
                fail(f"show line: no {key}: {line!r}")
        locks = set() if values["locks"] == "none" else {
            int(n) for n in values["locks"].split(",")}
        return cls(values["uid"], values["afi"], values["dsfid"], values["afi-locked"] == "1",
                   values["dsfid-locked"] == "1", values["blocks"].split(","), locks,
                   values["in-field"] == "1", int(values["crowded-writes"]))

    def describe(self):
        return (f"afi={self.afi} dsfid={self.dsfid} afi-locked={int(self.afi_locked)} "
                f"dsfid-locked={int(self.dsfid_locked)} locks={sorted(self.locks)} "
                f"blocks={','.join(self.blocks)}")


class Image:
    """The image every tag of a batch receives: new data in every block but
    the factory-locked one, which keeps its data; new AFI and DSFID."""

    def __init__(self, rng):
        seen = {factory_block(n) for n in range(SLIX_BLOCKS)}
        self.blocks = []
        for number in range(SLIX_BLOCKS):
            if number == SLIX_FACTORY_LOCKED:
                self.blocks.append(SLIX_FACTORY_DATA)
                continue
            data = factory_block(number)
            while data in seen:
                data = f"{rng.getrandbits(32):08X}"
            seen.add(data)
            self.blocks.append(data)
        self.afi = f"{rng.randint(1, 255):02X}"
        self.dsfid = f"{rng.randint(1, 255):02X}"

    def write(self, path):
        document = {
            "format": "ondrik-tag-image",
            "version": 1,
            "uid": "E004015012345678",
            "ic_manufacturer": "04",
            "ic_reference": "01",
            "dsfid": self.dsfid,
            "afi": self.afi,
            "block_size": 4,
            "first_block": 0,
            "block_count": SLIX_BLOCKS,
            "blocks": [{"block": n, "data": data, "locked": n == SLIX_FACTORY_LOCKED}
                       for n, data in enumerate(self.blocks)],
        }
        with open(path, "w", encoding="utf-8") as f:
            json.dump(document, f, indent=2)
            f.write("\n")

    def encoded(self, uid, lock_blocks, lock_afi):
        """The state of a tag encoded with this image and those locks."""
        return TagState(uid, self.afi, self.dsfid, lock_afi, False, list(self.blocks),
                        set(lock_blocks) | {SLIX_FACTORY_LOCKED}, False, 0)

    def check_tag(self, state, lock_blocks, lock_afi):
        """Fails unless the tag holds the image and exactly the locks asked
        for (and the factory's)."""
        problems = []
        for number, (have, want) in enumerate(zip(state.blocks, self.blocks)):
            if have != want:
                problems.append(f"block {number} holds {have}, the image {want}")
        if state.afi != self.afi:
            problems.append(f"AFI {state.afi}, the image {self.afi}")
        if state.dsfid != self.dsfid:
            problems.append(f"DSFID {state.dsfid}, the image {self.dsfid}")
        want_locks = set(lock_blocks) | {SLIX_FACTORY_LOCKED}
        if state.locks != want_locks:
            problems.append(f"locked blocks {sorted(state.locks)}, expected {sorted(want_locks)}")
        if state.afi_locked != lock_afi:
            problems.append(f"AFI locked: {state.afi_locked}, expected {lock_afi}")
        if state.dsfid_locked:
            problems.append("the DSFID is locked, no lock was asked for it")
        if state.crowded_writes != 0:
            problems.append(f"{state.crowded_writes} write or lock commands reached it while "
                            "another tag was in the field")
        if problems:
            fail(f"tag {state.uid}: " + "; ".join(problems))


# The items a line's reason may name after "; unverified: ".
UNVERIFIED_ITEM = re.compile(
    r"^(?:block (\d+)|the (AFI|DSFID)|the lock of block (\d+)|the lock of the (AFI|DSFID))$")


def unverified_items(reason):
    """The blocks, items, block locks and item locks whose effect the line
    leaves open: (blocks, items, lock_blocks, lock_items)."""
    blocks, items, lock_blocks, lock_items = set(), set(), set(), set()
    marker = "; unverified: "
    if marker not in reason:
        return blocks, items, lock_blocks, lock_items
    for item in reason.rsplit(marker, 1)[1].split(", "):
        match = UNVERIFIED_ITEM.match(item)
        if not match:
            fail(f"reason {reason!r}: {item!r} is not an item the journal names")
        block, name, lock_block, lock_name = match.groups()
        if block is not None:
            blocks.add(int(block))
        elif name:
            items.add(name)
        elif lock_block is not None:
            lock_blocks.add(int(lock_block))
        else:
            lock_items.add(lock_name)
    return blocks, items, lock_blocks, lock_items


def value_problem(item, written, unverified, old, new, want):
    """Why `item`, which held `old` and holds `new`, is not as its line says;
    None when it is: written, it holds the image's `want`; unverified, either
    value; else it is unchanged."""
    if written:
        return None if new == want else f"{item} is written by the line but holds {new}, " \
                                        f"the image {want}"
    if unverified:
        return None if new in (old, want) else f"{item} (unverified) holds {new}, neither " \
                                               f"the old {old} nor the image's {want}"
    return None if new == old else f"{item} changed from {old} to {new}, the line does not " \
                                   "say so"


def lock_problem(item, set_by_line, unverified, was, now):
    """Why `item`'s lock, `was` before and `now` after, is not as its line
    says; None when it is: set by the line, it is locked; unverified, either;
    else it is unchanged."""
    if set_by_line:
        return None if now else f"{item} is in locks_set but not locked"
    if unverified or was == now:
        return None
    return f"{item}'s lock went from {was} to {now}, the line does not say so"


def check_line(event, before, after, image):
    """Fails unless the tag event tells exactly what changed from `before`
    to `after`: the blocks (and AFI, DSFID) written hold the image's data,
    the locks set are set, the items it names as unverified hold either
    value, and nothing else changed."""
    uid = event["uid"]
    written = set(event["blocks_written"])
    locks = event["locks_set"]
    locked_now = set(locks["blocks"])
    blocks, items, lock_blocks, lock_items = unverified_items(event["reason"])
    problems = []
    for number in range(SLIX_BLOCKS):
        item = f"block {number}"
        problems.append(value_problem(item, number in written, number in blocks,
                                      before.blocks[number], after.blocks[number],
                                      image.blocks[number]))
        problems.append(lock_problem(item, number in locked_now, number in lock_blocks,
                                     number in before.locks, number in after.locks))
    for name, key, old, new, want in (("AFI", "afi", before.afi, after.afi, image.afi),
                                      ("DSFID", "dsfid", before.dsfid, after.dsfid,
                                       image.dsfid)):
        told = event.get(f"{key}_written")
        if told not in (None, want):
            problems.append(f"the line says the {name} {told} was written, the image {want}")
        problems.append(value_problem(f"the {name}", told is not None, name in items, old, new,
                                      want))
    for name, key, was, now in (("AFI", "afi", before.afi_locked, after.afi_locked),
                                ("DSFID", "dsfid", before.dsfid_locked, after.dsfid_locked)):
        problems.append(lock_problem(f"the {name}", locks[key], name in lock_items, was, now))
    problems = [problem for problem in problems if problem]
    if problems:
        fail(f"tag {uid}: its {event['result']} line {compact(event)} does not tell what "
             f"happened: " + "; ".join(problems) + f"\n  before: {before.describe()}"
             f"\n  after:  {after.describe()}")


def compact(event):
    return json.dumps(event, separators=(",", ":"))


# The journal.

TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
UID = re.compile(r"^E0[0-9A-F]{14}$")
RANGE = r"\d+(?:-\d+)?"
# blocks_written and locks_set: block ranges, then "afi" and "dsfid".
ITEM_LIST = re.compile(rf"^(?:(?:{RANGE}|afi|dsfid)(?:,(?:{RANGE}|afi|dsfid))*)?$")


def parse_numbers(text):
    numbers = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        numbers.extend(range(int(first), int(last or first) + 1))
    return numbers


def parse_items(text):
    """"0-1,afi": the blocks, and whether the AFI and the DSFID are named."""
    parts = text.split(",") if text else []
    ranges = [part for part in parts if part not in ("afi", "dsfid")]
    return (parse_numbers(",".join(ranges)) if ranges else [], "afi" in parts,
            "dsfid" in parts)


class JournalLine:
    def __init__(self, number, fields):
        self.number = number
        self.time, self.uid, self.result = fields[0], fields[1], fields[2]
        self.written = parse_items(fields[3])
        self.locks = parse_items(fields[4])
        self.milliseconds = int(fields[5])
        self.reason = fields[6]

    def matches(self, event):
        """Whether the line says what the tag event said."""
        locks = event["locks_set"]
        written = (list(event["blocks_written"]), event.get("afi_written") is not None,
                   event.get("dsfid_written") is not None)
        return (self.uid, self.result, self.written, self.locks, self.reason) == (
            event["uid"], event["result"], written,
            (list(locks["blocks"]), locks["afi"], locks["dsfid"]), event["reason"])


def read_journal(path):
    """The journal's lines; fails unless the file is whole: the header, then
    whole lines of seven sound fields, each ended by a line end."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        fail(f"journal {path}: the last line is cut short: {data[-80:]!r}")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        fail(f"journal {path}: not UTF-8: {error}")
    lines = text.split("\n")[:-1]
    if not lines or lines[0] != JOURNAL_HEADER:
        fail(f"journal {path}: header {lines[0] if lines else ''!r}, expected {JOURNAL_HEADER!r}")
    entries = []
    for number, line in enumerate(lines[1:], start=2):
        rows = list(csv.reader([line], strict=True))
        fields = rows[0] if len(rows) == 1 else []
        problem = None
        if len(fields) != 7:
            problem = f"{len(fields)} fields, expected 7"
        elif not TIME.match(fields[0]):
            problem = f"time {fields[0]!r}"
        elif not UID.match(fields[1]):
            problem = f"uid {fields[1]!r}"
        elif fields[2] not in RESULTS:
            problem = f"result {fields[2]!r}"
        elif not ITEM_LIST.match(fields[3]):
            problem = f"blocks_written {fields[3]!r}"
        elif not ITEM_LIST.match(fields[4]):
            problem = f"locks_set {fields[4]!r}"
        elif not fields[5].isdigit():
            problem = f"milliseconds {fields[5]!r}"
        elif (fields[6] != "") != (fields[2] in ("failed", "incomplete")):
            problem = f"reason {fields[6]!r} with result {fields[2]}"
        if problem:
            fail(f"journal {path}, line {number}: {problem}: {line!r}")
        entries.append(JournalLine(number, fields))
    return entries


def ok_lines_by_uid(entries):
    counts = {}
    for entry in entries:
        if entry.result == "ok":
            counts[entry.uid] = counts.get(entry.uid, 0) + 1
    return counts


# The child processes.

def stop_process(process, wait=5.0):
    """Ends a child this script started, by its process id: SIGTERM, then
    SIGKILL if it does not end in time."""
    if process is None or process.poll() is not None:
        return
    try:
        os.kill(process.pid, signal.SIGTERM)
        process.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        os.kill(process.pid, signal.SIGKILL)
        process.wait(timeout=wait)
    except ProcessLookupError:
        pass


def tail(path, lines=15):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


class Emulator:
    """ondrik-emulator with its standard input as control, unpaced, with its
    device linked in `folder`. With `trace`, each frame it receives that
    names the watched tag (watch()) is told to `on_frame(uid, n)`, n counting
    from 1, as the emulator prints it."""

    def __init__(self, path, folder, trace=False, on_frame=None, name=None, pace=None,
                 max_gap=None, on_trace=None):
        """`name` names its link and its standard error's file in `folder`
        (several emulators share one folder); `pace`, an answer delay in ms,
        paces it, with chunks `max_gap` ms apart at most; `on_trace` is told
        every frame line of the trace ("rx ...", "tx ...")."""
        self._on_trace = on_trace
        self.link = os.path.join(folder, name or "com1")
        self.stderr_path = os.path.join(folder, (name + "." if name else "emulator.") + "stderr")
        self._acks = queue.Queue()
        self._on_frame = on_frame
        self._watched = None  # (UID, its bytes as the protocol carries them)
        self._watched_frames = 0
        self._lock = threading.Lock()
        arguments = [path, "--link", self.link] + (["--trace"] if trace else [])
        if pace is not None:
            arguments += ["--pace", "--answer-delay", str(pace)]
        if max_gap is not None:
            arguments += ["--max-gap", str(max_gap)]
        try:
            with open(self.stderr_path, "wb") as stderr:
                self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE,
                                                stdout=subprocess.PIPE, stderr=stderr)
        except OSError as error:
            fail(f"cannot start the emulator {path}: {error}")
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        try:
            self.device = self._lines.get(timeout=STEP_TIMEOUT)
        except queue.Empty:
            self.device = None
        if not self.device:
            self.stop()
            fail(f"the emulator printed no device path within {STEP_TIMEOUT:.0f} s; its "
                 f"standard error:\n{tail(self.stderr_path)}")

    def _read(self):
        first = True
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            if first:
                self._lines.put(line)
                first = False
            elif line.startswith(("ok ", "error ")):
                self._acks.put(line)
            elif line.startswith(("rx ", "tx ")):
                if self._on_trace:
                    self._on_trace(line)
                if line.startswith("rx "):
                    self._frame(line[3:])
        self._lines.put(None)
        self._acks.put(None)

    def _frame(self, text):
        try:
            frame = bytes.fromhex(text.split()[0])
        except (ValueError, IndexError):
            return
        with self._lock:
            if self._watched is None or self._watched[1] not in frame:
                return
            self._watched_frames += 1
            self._on_frame(self._watched[0], self._watched_frames)

    def watch(self, uid):
        """Tells, from now on, each frame received that names `uid` (least
        significant byte first, as the protocol carries it); None: no more.
        Once it returns, no frame of the tag watched before is told."""
        with self._lock:
            self._watched = None if uid is None else (uid, bytes.fromhex(uid)[::-1])
            self._watched_frames = 0

    def commands(self, lines):
        """Sends the lines in one write, so that the emulator takes them at
        one moment, and returns their acknowledgements; fails on an error."""
        try:
            self.process.stdin.write("".join(line + "\n" for line in lines).encode())
            self.process.stdin.flush()
        except OSError as error:
            fail(f"the emulator's standard input: {error}; its standard error:\n"
                 f"{tail(self.stderr_path)}")
        acks = []
        for line in lines:
            try:
                ack = self._acks.get(timeout=STEP_TIMEOUT)
            except queue.Empty:
                fail(f"the emulator did not acknowledge {line!r} within {STEP_TIMEOUT:.0f} s")
            if ack is None:
                fail(f"the emulator ended before acknowledging {line!r}; its standard error:\n"
                     f"{tail(self.stderr_path)}")
            if not ack.startswith("ok "):
                fail(f"the emulator refused {line!r}: {ack}")
            acks.append(ack)
        return acks

    def command(self, line):
        return self.commands([line])[0]

    def show(self, uid):
        return TagState.parse(self.command(f"show {uid}"))

    def shows(self, uids):
        """The states of the tags, asked for in one write."""
        return [TagState.parse(ack) for ack in self.commands([f"show {uid}" for uid in uids])]

    def stop(self):
        stop_process(self.process)


class BatchCli:
    """`ondrik-cli --json batch ...` on the emulator's device as COM1. Its
    events go to `inbox` as ("event", object), its end as ("end", None)."""

    def __init__(self, path, device, arguments, folder, inbox, name="cli", stations=None,
                 environment=None):
        """`stations`, a list of (port, device) such as ("COM3", "/dev/pts/4"),
        in place of `device`: the batch's stations, each port given its
        device and named by --station. `environment`: variables to add."""
        self.stderr_path = os.path.join(folder, name.replace(" ", "-") + ".stderr")
        added = environment or {}
        environment = {k: v for k, v in os.environ.items() if not k.startswith("ONDRIK_COM")}
        environment.update(added)
        environment["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        os.makedirs(environment["XDG_CONFIG_HOME"], exist_ok=True)
        if stations:
            ports = [word for port, link in stations for word in ("--port", f"{port}={link}")]
            self.command_line = [path] + ports + ["--json", "batch"] + arguments + [
                word for port, _ in stations for word in ("--station", port)]
        else:
            self.command_line = [path, "--port", f"COM1={device}", "--com", "1", "--json",
                                 "batch"] + arguments
        self._inbox = inbox
        self._recent = collections.deque(maxlen=5)
        try:
            with open(self.stderr_path, "wb") as stderr:
                self.process = subprocess.Popen(self.command_line, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.PIPE, stderr=stderr,
                                                env=environment)
        except OSError as error:
            fail(f"cannot start {path}: {error}")
        self.pid = self.process.pid
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            self._recent.append(line)
            try:
                event = json.loads(line)
            except ValueError:
                event = {"type": "not JSON", "line": line}
            self._inbox.put(("event", event))
        self._inbox.put(("end", None))

    def resident_kb(self):
        """VmRSS from /proc, in kB; None once the process is gone."""
        try:
            with open(f"/proc/{self.pid}/status", encoding="ascii") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            return None
        return None

    def open_descriptors(self):
        try:
            return len(os.listdir(f"/proc/{self.pid}/fd"))
        except OSError:
            return None

    def wait(self, timeout=STEP_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            fail(f"ondrik-cli (pid {self.pid}) did not end within {timeout:.0f} s")

    def stop(self):
        stop_process(self.process)

    def describe(self):
        """Whether it runs, its last lines and its standard error, for a
        failure's message."""
        status = self.process.poll()
        state = "running" if status is None else f"ended with exit status {status}"
        return (f"ondrik-cli (pid {self.pid}) {state}; its last lines:\n  " +
                "\n  ".join(self._recent) + f"\nits standard error:\n{self.stderr()}")

    def stderr(self):
        return tail(self.stderr_path)


def next_item(inbox, deadline, waiting_for, cli):
    """The next item in `inbox`, by the time.monotonic() `deadline`."""
    try:
        return inbox.get(timeout=max(0.0, deadline - time.monotonic()))
    except queue.Empty:
        fail(f"nothing came in time (a step may take {STEP_TIMEOUT:.0f} s) while waiting for "
             f"{waiting_for}; {cli.describe()}")


def check_event(event, cli):
    """Fails on an event that is not one of the batch's."""
    kind = event.get("type")
    if kind == "not JSON":
        fail(f"ondrik-cli printed a line that is not JSON: {event['line']!r}")
    if kind == "error":
        fail(f"ondrik-cli reported an error: {compact(event)}; its standard error:\n"
             f"{cli.stderr()}")
    if kind not in ("journal", "waiting", "tag", "summary"):
        fail(f"ondrik-cli printed an unknown event: {compact(event)}")


class WorkFolder:
    """The folder of a run's files: the one given, kept; or a new temporary
    one, removed when the run passed and kept (and named) when it failed."""

    def __init__(self, given):
        self.given = given
        if given:
            os.makedirs(given, exist_ok=True)
            self.path = os.path.abspath(given)
        else:
            self.path = tempfile.mkdtemp(prefix="ondrik-batch-")

    def fresh(self, name):
        """The path of the run's file `name`; one left there by an earlier run
        in the same folder is removed first."""
        path = os.path.join(self.path, name)
        if os.path.lexists(path):
            os.remove(path)
        return path

    def finish(self, passed):
        if self.given:
            return
        if passed:
            shutil.rmtree(self.path, ignore_errors=True)
        else:
            print(f"files of the run kept in {self.path}", file=sys.stderr)


class BatchRun:
    """What a script's run starts from: its options and folder, the random
    source of its seed, the image and the files it is written to, a series of
    slix UIDs after `uid_base`, its counts, and the emulator and batch it
    starts, which stop() ends."""

    def __init__(self, options, folder, uid_base):
        self.options = options
        self.folder = folder
        self.rng = seeded(options.seed)
        self.image = Image(self.rng)
        self.image_path = folder.fresh("image.json")
        self.journal_path = folder.fresh("journal.csv")
        # After E004, the manufacturer code of the slix.
        self.uids = [f"E004{uid_base + index:012X}" for index in range(options.tags)]
        self.counts = collections.Counter()
        # Commands naming the tag in an encoding of a new tag: a slix's count
        # until a run measures it.
        self.commands_per_tag = 36
        self.emulator = None
        self.cli = None

    def stop(self):
        for process in (self.cli, self.emulator):
            if process:
                process.stop()


def add_run_options(parser):
    """The options every script takes: the seed, the programs, the folder."""
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cli", required=True, help="the ondrik-cli program")
    parser.add_argument("--emulator", required=True, help="the ondrik-emulator program")
    parser.add_argument("--workdir", help="keep the run's files (image, journal) here")


def run_checked(runner, folder):
    """Runs `runner`, a BatchRun (its run() and then, whatever happened, its
    stop()),
    prints whether its checks passed, keeps the folder's files as
    WorkFolder.finish says, and returns the exit status."""
    passed = False
    try:
        runner.run()
        passed = True
    except CheckFailed as error:
        print(f"FAILED: {error}", file=sys.stderr)
    finally:
        runner.stop()
        folder.finish(passed)
    print("passed" if passed else "failed")
    return 0 if passed else 1


def seeded(seed):
    return random.Random(seed)


def elapsed_since(start):
    return time.monotonic() - start


# A production line's template: every tag gets an NDEF URI holding its
# record's id and the record's serial number in blocks 20 to 23, which are
# then locked; the key is the id.

URI_PREFIX = "https://example.com/i/"
SERIAL_FIRST_BLOCK = 20
SERIAL_BLOCKS = 4
LOCK_BLOCKS = frozenset(range(SERIAL_FIRST_BLOCK, SERIAL_FIRST_BLOCK + SERIAL_BLOCKS))


class Record:
    def __init__(self, number, rng):
        self.number = number
        self.id = f"it{number:05d}"
        # Commas and quotes in the serial number go through the CSV quoted.
        self.serial = f"S{number:05d}" + rng.choice(("", ",A", '"B"', "-C"))

    def serial_bytes(self):
        data = self.serial.encode("ascii")
        return data + b"\0" * (4 * SERIAL_BLOCKS - len(data))

    def serial_block(self, index):
        """Block SERIAL_FIRST_BLOCK + index as the record fills it, in hex."""
        return self.serial_bytes()[4 * index:4 * index + 4].hex().upper()


def line_records(count, rng):
    return [Record(number, rng) for number in range(1, count + 1)]


def write_line_template(path):
    template = {
        "ndef": [{"uri": URI_PREFIX + "{id}"}],
        "fields": [{"value": "{serial}", "first_block": SERIAL_FIRST_BLOCK,
                    "blocks": SERIAL_BLOCKS, "as": "ascii", "pad": "00"}],
        "lock_blocks": f"{SERIAL_FIRST_BLOCK}-{SERIAL_FIRST_BLOCK + SERIAL_BLOCKS - 1}",
        "lock_afi": False, "lock_dsfid": False, "key": "id"}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(template, f, indent=2)
        f.write("\n")


def write_records(path, records):
    """The records as a CSV file with its header row, rows ended by CRLF."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f, lineterminator="\r\n")
        writer.writerow(["id", "serial"])
        for record in records:
            writer.writerow([record.id, record.serial])


# A production line's journal: the image journal's fields and the record's
# key; "bound" lines bind a record to a tag before anything is written to it,
# "released" lines give one back.

LINE_JOURNAL_HEADER = JOURNAL_HEADER + ",record"
LINE_RESULTS = RESULTS + ("bound", "released")


class LineJournalLine:
    def __init__(self, number, fields):
        self.number = number
        self.time, self.uid, self.result = fields[0], fields[1], fields[2]
        self.reason = fields[6]
        self.record = fields[7]


def read_line_journal(path):
    """A line's journal (the CSV ledger's, or `line export`'s); fails unless
    it is whole: the header, then lines of eight fields, each with a sound
    time, UID and result, ended by a line end."""
    with open(path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        fail(f"journal {path}: the last line is cut short: {data[-80:]!r}")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        fail(f"journal {path}: not UTF-8: {error}")
    rows = list(csv.reader(text.splitlines(), strict=True))
    if not rows or ",".join(rows[0]) != LINE_JOURNAL_HEADER:
        fail(f"journal {path}: header {rows[0] if rows else ''!r}, expected "
             f"{LINE_JOURNAL_HEADER!r}")
    entries = []
    for number, fields in enumerate(rows[1:], start=2):
        problem = None
        if len(fields) != 8:
            problem = f"{len(fields)} fields, expected 8"
        elif not TIME.match(fields[0]):
            problem = f"time {fields[0]!r}"
        elif not UID.match(fields[1]):
            problem = f"uid {fields[1]!r}"
        elif fields[2] not in LINE_RESULTS:
            problem = f"result {fields[2]!r}"
        if problem:
            fail(f"journal {path}, line {number}: {problem}: {fields!r}")
        entries.append(LineJournalLine(number, fields))
    return entries


# NDEF on a tag: the capability container in block 0, then TLVs; the NDEF
# message TLV (03) holds the records.

URI_PREFIXES = (
    "", "http://www.", "https://www.", "http://", "https://", "tel:", "mailto:",
    "ftp://anonymous:anonymous@", "ftp://ftp.", "ftps://", "sftp://", "smb://", "nfs://",
    "ftp://", "dav://", "news:", "telnet://", "imap:", "rtsp://", "urn:", "pop:", "sip:",
    "sips:", "tftp:", "btspp://", "btl2cap://", "btgoep://", "tcpobex://", "irdaobex://",
    "file://", "urn:epc:id:", "urn:epc:tag:", "urn:epc:pat:", "urn:epc:raw:", "urn:epc:",
    "urn:nfc:")


class NdefRecord:
    def __init__(self, tnf, type_, payload):
        self.tnf, self.type, self.payload = tnf, type_, payload

    def uri(self):
        """The URI of a well-known URI record, None for another record."""
        if self.tnf != 1 or self.type != b"U" or not self.payload:
            return None
        prefix = URI_PREFIXES[self.payload[0]] if self.payload[0] < len(URI_PREFIXES) else ""
        return prefix + self.payload[1:].decode("utf-8", errors="replace")


def ndef_records(memory):
    """The records of the NDEF message in `memory` (bytes from block 0 on),
    or the text that says why it holds none."""
    if len(memory) < 8 or memory[0] not in (0xE1, 0xE2):
        return "no capability container"
    position = 8 if memory[2] == 0 else 4
    while position < len(memory):
        kind = memory[position]
        if kind == 0x00:
            position += 1
            continue
        if kind == 0xFE:
            return "no NDEF message before the terminator"
        if position + 1 >= len(memory):
            return "a TLV cut short"
        length, position = memory[position + 1], position + 2
        if length == 0xFF:
            length, position = int.from_bytes(memory[position:position + 2], "big"), position + 2
        value = memory[position:position + length]
        if len(value) != length:
            return "a TLV past the memory's end"
        if kind == 0x03:
            return parse_ndef_message(value)
        position += length
    return "no NDEF message TLV"


def parse_ndef_message(message):
    records = []
    position = 0
    while position < len(message):
        flags = message[position]
        short = flags & 0x10
        has_id = flags & 0x08
        type_length = message[position + 1] if position + 1 < len(message) else 0
        position += 2
        width = 1 if short else 4
        payload_length = int.from_bytes(message[position:position + width], "big")
        position += width
        id_length = 0
        if has_id:
            id_length = message[position] if position < len(message) else 0
            position += 1
        type_ = message[position:position + type_length]
        position += type_length + id_length
        payload = message[position:position + payload_length]
        position += payload_length
        if position > len(message):
            return "a record past the message's end"
        records.append(NdefRecord(flags & 0x07, type_, payload))
        if flags & 0x40:
            break
    return records
