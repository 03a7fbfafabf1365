#!/usr/bin/env python3
"""Hundreds of damaged libraries: `ovktool check` and `ovktool tree` must end with exit code
0 or 1 and a message, never a crash or a hang. Usage: damaged_files_test.py OVKTOOL DIR"""

import os
import random
import shutil
import struct
import subprocess
import sys


def run(tool, *args, timeout=20):
    return subprocess.run([tool, *args], capture_output=True, timeout=timeout)


def damage(data, rng):
    b = bytearray(data)
    how = rng.randrange(6)
    if how == 0:  # flip bytes anywhere
        for _ in range(rng.randint(1, 8)):
            b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
    elif how == 1:  # cut the file short
        del b[rng.randrange(len(b)):]
    elif how == 2:  # an extreme value in a random aligned field
        at = rng.randrange(0, len(b) - 4) & ~3
        struct.pack_into("<I", b, at, rng.choice([0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, len(b)]))
    elif how == 3:  # a header or tree-head field
        (tree,) = struct.unpack_from("<i", data, 8)
        at = rng.choice([8, 72, tree + 8, tree + 12, tree + 4])
        struct.pack_into("<I", b, at, rng.getrandbits(32) >> rng.randrange(32))
    elif how == 4:  # overwrite a run with random bytes
        at = rng.randrange(len(b))
        for i in range(at, min(len(b), at + rng.randint(1, 64))):
            b[i] = rng.randrange(256)
    else:  # duplicate a piece of the file over another place
        src, dst, n = rng.randrange(len(b)), rng.randrange(len(b)), rng.randint(4, 200)
        piece = b[src:src + n]
        b[dst:dst + len(piece)] = piece
    return bytes(b)


def main():
    tool, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    lib = os.path.join(scratch, "sound.ovk")
    art = os.path.join(scratch, "a.txt")
    with open(art, "w") as f:
        f.write("article line\n" * 50)
    run(tool, "create", lib, "--author", "x")
    run(tool, "add", lib, "--title", "folder", "--icon", "1")
    run(tool, "add", lib, "--title", "child", "--parent", "0", "--file", art, "--attach", art)
    run(tool, "add", lib, "--title", "grandchild", "--parent", "1", "--file", art, "--level", "0")
    run(tool, "add", lib, "--title", "top", "--file", art, "--rtf", "--attach", art)
    assert run(tool, "check", lib).returncode == 0
    sound = open(lib, "rb").read()

    rng = random.Random(1215)
    outcomes = {0: 0, 1: 0}
    damaged = os.path.join(scratch, "damaged.ovk")
    for i in range(400):
        data = damage(sound, rng)
        with open(damaged, "wb") as f:
            f.write(data)
        for verb in ("check", "tree"):
            r = run(tool, verb, damaged)
            if r.returncode not in (0, 1):
                kept = os.path.join(scratch, "failure-%d.ovk" % i)
                shutil.copy(damaged, kept)
                sys.exit("ovktool %s exited with %d on %s:\n%s" % (verb, r.returncode, kept,
                                                                  r.stderr.decode(errors="replace")))
            if r.returncode == 1 and not r.stderr.strip():
                sys.exit("ovktool %s failed without a message (case %d)" % (verb, i))
            outcomes[r.returncode] += 1
    # Most damage must be noticed; some (a byte in unused space) is harmless.
    assert outcomes[1] > outcomes[0] / 4, outcomes
    print("damaged files:", outcomes)
    copies_pass_check(tool, scratch, sound, rng)


def copies_pass_check(tool, scratch, sound, rng):
    """Damage does not travel: what export, import and compact write of a damaged library
    passes check; leaving something out is said and gives exit code 1; a compaction that
    would leave something out keeps the library as it was."""
    damaged = os.path.join(scratch, "source.ovk")
    out = os.path.join(scratch, "copy.ovk")
    lossy = 0
    for i in range(40):
        data = damage(sound, rng)
        with open(damaged, "wb") as f:
            f.write(data)
        if run(tool, "tree", damaged).returncode != 0:
            continue  # no tree to copy from
        for verb in ("export", "import"):
            if os.path.exists(out):
                os.remove(out)
            if verb == "export":
                r = run(tool, "export", damaged, "--to-library", out)
            else:
                run(tool, "create", out)
                r = run(tool, "import", out, damaged)
            if r.returncode not in (0, 1) or (r.returncode == 1 and not r.stderr.strip()):
                sys.exit("ovktool %s of damaged case %d: exit %d\n%s" % (verb, i, r.returncode,
                                                                     r.stderr.decode(errors="replace")))
            lossy += r.returncode
            if os.path.exists(out):
                c = run(tool, "check", out)
                if c.returncode != 0:
                    shutil.copy(damaged, os.path.join(scratch, "travelled-%d.ovk" % i))
                    sys.exit("ovktool %s of damaged case %d wrote a library check refuses:\n%s"
                             % (verb, i, c.stdout.decode(errors="replace")))
        r = run(tool, "compact", damaged)
        after = open(damaged, "rb").read()
        if r.returncode == 0:
            assert run(tool, "check", damaged).returncode == 0, "compacted case %d fails check" % i
        else:
            assert r.returncode == 1 and after == data, "failed compaction of case %d changed it" % i
    print("copies of damaged libraries: %d left something out" % lossy)


if __name__ == "__main__":
    main()
