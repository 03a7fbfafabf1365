#!/usr/bin/env python3
"""ovktool when things go wrong: a busy library, a write that fails midway, a damaged size
under a memory limit, an imported library's password not given. Usage:
tool_failures_test.py OVKTOOL DIR"""

import fcntl
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_reader_test import mask  # noqa: E402  (the format's scramble mask)

BUSY = 3


def run(tool, *args, limits=()):
    def apply_limits():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        for which, value in limits:
            resource.setrlimit(which, (value, resource.getrlimit(which)[1]))
    return subprocess.run([tool, *args], capture_output=True, timeout=60, preexec_fn=apply_limits)


def first_blob(data):
    """(blob offset, entry key) of the first attachment of the first title."""
    (tree,) = struct.unpack_from("<i", data, 8)
    (size,) = struct.unpack_from("<I", data, tree + 12)
    (record,) = struct.unpack_from("<i", data, tree + 20 + size)
    (table,) = struct.unpack_from("<i", data, record + 100)
    length = data[table + 4]
    key, _, blob = struct.unpack_from("<IIi", data, table + 5 + length + 8)
    return blob, key


def check(condition, what, result=None):
    if not condition:
        detail = "" if result is None else "\nexit %d\n%s" % (result.returncode, result.stderr.decode(errors="replace"))
        sys.exit("FAILED: " + what + detail)


def main():
    tool, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    lib = os.path.join(scratch, "lib.ovk")
    article = os.path.join(scratch, "a.txt")
    with open(article, "w") as f:
        f.write("line\n" * 100)
    check(run(tool, "create", lib).returncode == 0, "create")
    check(run(tool, "add", lib, "--title", "first", "--file", article).returncode == 0, "add")
    saved = open(lib, "rb").read()

    # Busy: another program holds the library's lock. Writers exit with their own status
    # and change nothing; readers read on.
    with open(lib, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        for verb in (["add", lib, "--title", "x"], ["compact", lib], ["create", lib]):
            r = run(tool, *verb)
            check(r.returncode == BUSY and b"another program" in r.stderr, verb[0] + " on a busy library", r)
        check(run(tool, "check", lib).returncode == 0, "check beside a writer")
    check(open(lib, "rb").read() == saved, "a busy library is left alone")

    # A write that fails midway (the file-size limit stands in for a full disk): the
    # reason is named and nothing of the add stays in the file.
    big = os.path.join(scratch, "big.bin")
    with open(big, "wb") as f:
        f.write(os.urandom(300000))
    r = run(tool, "add", lib, "--title", "big", "--attach", big, "--attach-level", "0",
            limits=[(resource.RLIMIT_FSIZE, len(saved) + 100000)])
    check(r.returncode == 1 and b"File too large" in r.stderr, "add beyond the size limit fails", r)
    check(open(lib, "rb").read() == saved, "a failed add leaves the file as it was")

    # An attachment of 3 MB whose RawSize says 2 GB: check names the damaged title under a
    # memory limit far below 2 GB instead of dying, and extract leaves no file.
    damaged = os.path.join(scratch, "rawsize.ovk")
    check(run(tool, "create", damaged).returncode == 0, "create")
    with open(big, "wb") as f:
        f.write(os.urandom(3 << 20))
    check(run(tool, "add", damaged, "--title", "huge", "--attach", big, "--attach-level", "0").returncode == 0,
          "add 3 MB")
    data = bytearray(open(damaged, "rb").read())
    blob, key = first_blob(data)
    struct.pack_into("<I", data, blob + 4, 0x7FFFFFFF ^ mask(key))
    open(damaged, "wb").write(bytes(data))
    r = run(tool, "check", damaged, limits=[(resource.RLIMIT_AS, 400 << 20)])
    check(r.returncode == 1 and b"huge" in r.stderr and b"ends early" in r.stderr
          and b"bad_alloc" not in r.stderr, "check under a memory limit", r)
    out = os.path.join(scratch, "out")
    os.makedirs(out)
    r = run(tool, "extract", damaged, "0", "--out", out, limits=[(resource.RLIMIT_AS, 400 << 20)])
    check(r.returncode == 1 and b"ends early" in r.stderr, "extract of the damaged attachment", r)
    check(os.listdir(out) == [], "no partial file extracted")

    # Importing a library that has a password: without --import-password, as with a wrong
    # one, the import fails and names the option; its titles come in with the right one.
    locked = os.path.join(scratch, "locked.ovk")
    check(run(tool, "create", locked, "--password", "pw").returncode == 0, "create with a password")
    check(run(tool, "add", locked, "--password", "pw", "--title", "secret", "--file", article).returncode == 0,
          "add to the library with a password")
    into = os.path.join(scratch, "into.ovk")
    check(run(tool, "create", into).returncode == 0, "create")
    for given, status in (([], 1), (["--import-password", "wrong"], 1), (["--import-password", "pw"], 0)):
        r = run(tool, "import", into, locked, *given)
        check(r.returncode == status, "import %s" % given, r)
        check((b"give --import-password" in r.stderr) == (status == 1), "import %s says why" % given, r)
    check(b"secret" in run(tool, "tree", into).stdout, "the titles imported with the password")

    # The exit codes are documented with every verb.
    for verb in ("add", "compact", "check"):
        r = run(tool, verb, "--help")
        check(b"exit status" in r.stdout and b"  3  the library is busy" in r.stdout, verb + " --help")
    print("tool failures: all cases passed")


if __name__ == "__main__":
    main()
