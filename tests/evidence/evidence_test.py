#!/usr/bin/env python3
"""Evidence preservation, proved on real files with the lister as users run it.

    evidence_test.py ZVWDIR CORPUS [unittest arguments, e.g. a test name]

Each test copies what it scans into a scratch folder of its own (never the
shared corpus itself), gives every file an access time older than its
modification time (so that, with the usual relatime mount, any read the
lister does not undo would show), records everything about every file, runs
the lister and compares:

- a scan with every stage, every digest and all metadata leaves every
  file's bytes, modification time and access time as they were, and adds or
  removes nothing;
- a scan in read-only mode (/RO) changes nothing about any file or folder at
  all, change time included;
- a file the lister's user cannot read is listed as "Unreadable file" and the
  scan goes on (the lister runs as nobody, which needs root and setpriv);
- FIFOs, device files and sockets are listed and never opened: a watch on
  them sees no open, a FIFO with no writer does not hold the scan, and bytes
  waiting in a FIFO are still there afterwards.
"""
import csv
import ctypes
import hashlib
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

ZVWDIR = ""
CORPUS = ""

# An access time well before any modification time: relatime updates it on
# the next read.
OLD_ATIME_NS = 1_000_000_000 * 1_000_000_000 + 123_456_789

# Every stage on, every digest, owner and stream names as metadata, all
# columns at their widest (so every metadata field is fetched).
FULL_SCAN = ["/ST0", "/ST5", "/ST7", "/ST8", "/HC1", "/HC4", "/HC5", "/HC6", "/HC7", "/HC8", "/HC32",
             "/HCC", "/MO", "/MS", "/VM", "/TEST", "/D"]
# Name, description and summary as comma-separated values.
COLUMNS = ["/C", "/V0", "/V1=255", "/V11=39", "/V12=255"]

SCAN_TIMEOUT = 900


def run_lister(tree, options, user=None, timeout=SCAN_TIMEOUT):
    """Runs zvwdir over tree/ (recursively) from a neutral folder; returns the
    completed process. Settings and engine state live beside the tree."""
    state = os.path.join(os.path.dirname(tree), "state")
    os.makedirs(state, exist_ok=True)
    os.chmod(state, 0o777)
    env = dict(os.environ, LC_ALL="C", VARNIX_REGISTRY=os.path.join(state, "registry.reg"),
               VARNIX_EVENTLOG=os.path.join(state, "events.log"), XDG_DATA_HOME=state,
               XDG_CONFIG_HOME=state, HOME=state)
    env.pop("ZVWDIR", None)
    command = [ZVWDIR, "/NR", "/-P", "/S"] + options + [tree + "/"]
    if user:
        command = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups"] + command
    return subprocess.run(command, cwd=state, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout)


def listed_rows(process):
    """The rows of a /C listing: name -> (description, summary)."""
    text = process.stdout.decode("utf-8", "replace")
    rows = {}
    for row in csv.reader(text.splitlines()):
        if len(row) == 3 and row[0] != "Filename+Ext":
            rows[row[0]] = (row[1], row[2])
    return rows


def file_digest(path):
    """SHA-256 of a file's bytes, read without touching its access time."""
    fd = os.open(path, os.O_RDONLY | getattr(os, "O_NOATIME", 0))
    try:
        h = hashlib.sha256()
        while True:
            block = os.read(fd, 1 << 20)
            if not block:
                return h.hexdigest()
            h.update(block)
    finally:
        os.close(fd)


def entries(root):
    """Every path below root (root included), folders first."""
    found = [root]
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs) + sorted(files):
            found.append(os.path.join(folder, name))
    return found


def age_access_times(root):
    for path in entries(root):
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            continue
        os.utime(path, ns=(OLD_ATIME_NS + st.st_ino % 1000, st.st_mtime_ns))


def access_times_recorded(folder):
    """Whether reading a file with an old access time updates it here (not on
    a noatime mount): otherwise the access time checks prove nothing."""
    probe = os.path.join(folder, "atime-probe")
    with open(probe, "w") as f:
        f.write("probe\n")
    os.utime(probe, ns=(OLD_ATIME_NS, os.stat(probe).st_mtime_ns))
    with open(probe) as f:
        f.read()
    recorded = os.stat(probe).st_atime_ns != OLD_ATIME_NS
    os.unlink(probe)
    return recorded


def status(root):
    """path -> everything stat tells, taken without reading any file."""
    out = {}
    for path in entries(root):
        st = os.lstat(path)
        out[path] = {"mode": st.st_mode, "ino": st.st_ino, "nlink": st.st_nlink, "uid": st.st_uid,
                     "gid": st.st_gid, "size": st.st_size, "mtime": st.st_mtime_ns, "atime": st.st_atime_ns,
                     "ctime": st.st_ctime_ns}
    return out


def contents(root):
    return {p: file_digest(p) for p in entries(root) if stat.S_ISREG(os.lstat(p).st_mode)}


def differences(before, after, fields):
    """Readable lines for every added, removed or changed path."""
    lines = [f"added: {p}" for p in sorted(after.keys() - before.keys())]
    lines += [f"removed: {p}" for p in sorted(before.keys() - after.keys())]
    for path in sorted(before.keys() & after.keys()):
        for field in fields:
            if before[path][field] != after[path][field]:
                lines.append(f"{field} changed: {path}: {before[path][field]} -> {after[path][field]}")
    return lines


class ScratchTree(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="varnix-evidence-")
        os.chmod(self.scratch, 0o755)
        self.tree = os.path.join(self.scratch, "tree")

    def tearDown(self):
        for folder, dirs, _ in os.walk(self.scratch):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def copy_corpus(self):
        if not os.path.isdir(CORPUS):
            self.skipTest(f"corpus not found: {CORPUS}")
        shutil.copytree(CORPUS, self.tree, symlinks=True)
        age_access_times(self.tree)
        if not access_times_recorded(self.scratch):
            print("WARNING: this file system does not record access times; "
                  "their checks prove nothing here", file=sys.stderr)

    def assert_ran(self, process):
        self.assertEqual(process.returncode, 0,
                         f"lister failed: {process.stderr.decode('utf-8', 'replace')[-2000:]}")
        self.assertNotIn(b"ERROR", process.stderr)


class CorpusScan(ScratchTree):
    def test_full_scan_keeps_bytes_and_times(self):
        self.copy_corpus()
        before, data = status(self.tree), contents(self.tree)
        self.assertGreater(len(data), 100)
        process = run_lister(self.tree, FULL_SCAN)
        self.assert_ran(process)
        self.assertGreater(process.stdout.count(b"\n"), len(data), "the listing misses files")
        after = status(self.tree)
        self.assertEqual(differences(before, after, ["mode", "ino", "size", "mtime", "atime"]), [])
        self.assertEqual(contents(self.tree), data, "file contents changed")

    def test_read_only_scan_changes_nothing(self):
        self.copy_corpus()
        before, data = status(self.tree), contents(self.tree)
        # The whole-file buffer once as well: both ways of reading are covered.
        for extra in ([], ["/BY"]):
            process = run_lister(self.tree, FULL_SCAN + ["/RO"] + extra)
            self.assert_ran(process)
            fields = ["mode", "ino", "nlink", "uid", "gid", "size", "mtime", "atime", "ctime"]
            self.assertEqual(differences(before, status(self.tree), fields), [], f"options {extra}")
        self.assertEqual(contents(self.tree), data, "file contents changed")


class SpecialFiles(ScratchTree):
    IN_ACCESS, IN_OPEN = 0x001, 0x020

    def watch(self, paths):
        """An inotify descriptor watching paths for opens and reads, and the
        path of each watch."""
        libc = ctypes.CDLL(None, use_errno=True)
        fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        self.assertGreaterEqual(fd, 0, "inotify_init1 failed")
        self.addCleanup(os.close, fd)
        names = {}
        for path in paths:
            wd = libc.inotify_add_watch(fd, path.encode(), self.IN_ACCESS | self.IN_OPEN)
            self.assertGreaterEqual(wd, 0, f"cannot watch {path}")
            names[wd] = path
        return fd, names

    def events(self, fd, names):
        """What the watches saw, one line per event."""
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            return []
        seen, pos = [], 0
        while pos + 16 <= len(data):
            wd = int.from_bytes(data[pos:pos + 4], "little", signed=True)
            mask = int.from_bytes(data[pos + 4:pos + 8], "little")
            length = int.from_bytes(data[pos + 12:pos + 16], "little")
            seen.append(f"{names.get(wd, wd)}: {'opened' if mask & self.IN_OPEN else 'read'}")
            pos += 16 + length
        return seen

    def test_fifos_devices_and_sockets_are_listed_never_opened(self):
        os.makedirs(os.path.join(self.tree, "sub"))
        with open(os.path.join(self.tree, "a-text.txt"), "w") as f:
            f.write("plain text before the special files\n")
        lonely = os.path.join(self.tree, "fifo-no-writer")
        os.mkfifo(lonely)
        waiting = os.path.join(self.tree, "sub", "fifo-with-data")
        os.mkfifo(waiting)
        holder = os.open(waiting, os.O_RDWR | os.O_NONBLOCK)  # never blocks on Linux
        self.addCleanup(os.close, holder)
        os.write(holder, b"bytes a reader would take")
        special = [lonely, waiting]
        sock = socket.socket(socket.AF_UNIX)
        self.addCleanup(sock.close)
        sock.bind(os.path.join(self.tree, "socket"))
        devices = []
        for name, number in (("null-device", os.makedev(1, 3)), ("zero-device", os.makedev(1, 5))):
            try:
                os.mknod(os.path.join(self.tree, "sub", name), 0o666 | stat.S_IFCHR, number)
                devices.append(os.path.join(self.tree, "sub", name))
            except PermissionError:
                pass
        special += devices
        with open(os.path.join(self.tree, "z-after.txt"), "w") as f:
            f.write("plain text after the special files\n")
        fd, names = self.watch(special)

        # A lister that opened the FIFO without a writer would wait for ever.
        process = run_lister(self.tree, COLUMNS, timeout=120)
        self.assert_ran(process)
        self.assertEqual(self.events(fd, names), [], "special files were opened or read")
        self.assertEqual(os.read(holder, 100), b"bytes a reader would take")
        rows = listed_rows(process)
        for path in special + [os.path.join(self.tree, "socket")]:
            name = os.path.basename(path)
            self.assertIn(name, rows, f"{name} is not listed")
            self.assertEqual(rows[name][1], "Not a regular file (not read)", name)
        self.assertEqual(rows.get("a-text.txt", ("",))[0], "Text File")
        self.assertEqual(rows.get("z-after.txt", ("",))[0], "Text File")
        if not devices:
            self.skipTest("device files cannot be made here (no CAP_MKNOD); FIFOs and sockets were checked")


class UnreadableFile(ScratchTree):
    def test_unreadable_file_is_listed_and_the_scan_goes_on(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the lister as nobody")
        os.makedirs(os.path.join(self.tree, "sub"))
        texts = {"a-before.txt": "readable text before\n", "c-after.txt": "readable text after\n",
                 "sub/d-deeper.txt": "readable text in a subfolder\n"}
        for name, text in texts.items():
            with open(os.path.join(self.tree, name), "w") as f:
                f.write(text)
        secret = os.path.join(self.tree, "b-secret.txt")
        with open(secret, "w") as f:
            f.write("text nobody may read\n")
        os.chmod(secret, 0)
        # A folder nobody may enter, walked before the subfolder that follows it.
        closed = os.path.join(self.tree, "a-closed-folder")
        os.makedirs(closed)
        with open(os.path.join(closed, "inside.txt"), "w") as f:
            f.write("behind a folder nobody may enter\n")
        os.chmod(closed, 0)
        for folder in (self.tree, os.path.join(self.tree, "sub")):
            os.chmod(folder, 0o755)
        # The readable files belong to the lister's user, as an examiner's own
        # files would: their access times must come through as well.
        for name in texts:
            os.chown(os.path.join(self.tree, name), 65534, -1)
        age_access_times(self.tree)
        before = status(self.tree)

        process = run_lister(self.tree, COLUMNS, user="nobody", timeout=120)
        # The closed folder is an error of the run (exit code 1), reported
        # once; the unreadable file is an answer, not an error.
        errors = process.stderr.decode("utf-8", "replace").splitlines()
        self.assertEqual(errors, [f"ERROR: Unable to read the folder {closed}: Permission denied"])
        self.assertEqual(process.returncode, 1)
        rows = listed_rows(process)
        self.assertEqual(rows.get("b-secret.txt", ("", "missing"))[1], "Unreadable file", process.stdout.decode())
        for name in ("a-before.txt", "c-after.txt", "d-deeper.txt"):
            self.assertEqual(rows.get(name, ("missing",))[0], "Text File", f"{name} after the unreadable file")
        self.assertIn("a-closed-folder", rows)
        self.assertEqual(differences(before, status(self.tree), ["mode", "size", "mtime", "atime"]), [])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: evidence_test.py ZVWDIR CORPUS [unittest arguments]")
    ZVWDIR, CORPUS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
