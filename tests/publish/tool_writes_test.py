#!/usr/bin/env python3
"""What ovktool writes into folders: whole or not at all, never through a symbolic link,
and what a killed run leaves is removed by the next run. Usage: tool_writes_test.py
OVKTOOL DIR"""

import os
import select
import shutil
import signal
import subprocess
import sys

failures = []


def check(condition, what, result=None):
    if not condition:
        detail = "" if result is None else " (exit %d: %s)" % (
            result.returncode, result.stderr.decode(errors="replace").strip())
        failures.append(what + detail)
        print("FAIL " + what + detail)


def run(tool, *args, env=None):
    return subprocess.run([tool, *args], capture_output=True, timeout=120, env=env)


def dead_pid():
    """A process id that no process has any more."""
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def left_by_killed_run(folder, kind):
    """A temporary file or folder as a run killed in `folder` leaves it."""
    path = os.path.join(folder, ".ovkbase-tmp-%d-0" % dead_pid())
    if kind == "folder":
        os.makedirs(os.path.join(path, "sub"))
        open(os.path.join(path, "sub", "page.htm"), "w").write("page")
    else:
        open(path, "w").write("cut short")
    return path


def extract_never_follows_links(tool, scratch, lib):
    out = os.path.join(scratch, "extract")
    outside = os.path.join(scratch, "outside")
    os.makedirs(out)
    os.makedirs(outside)
    open(os.path.join(outside, "target"), "w").write("theirs")
    os.symlink(os.path.join(outside, "target"), os.path.join(out, "a.bin"))
    os.symlink(os.path.join(outside, "missing"), os.path.join(out, "b.bin"))
    r = run(tool, "extract", lib, "0", "--out", out)
    check(r.returncode == 0, "extract", r)
    check(open(os.path.join(outside, "target")).read() == "theirs", "extract wrote through a link")
    check(not os.path.exists(os.path.join(outside, "missing")), "extract made a dangling link's target")
    for name, content in (("a.bin", "attachment a"), ("b.bin", "attachment b")):
        path = os.path.join(out, name)
        check(not os.path.islink(path) and open(path).read() == content, "extracted " + name)
    check(sorted(os.listdir(out)) == ["a.bin", "b.bin"], "extract left something: %s" % os.listdir(out))


def published_files_clean_up_after_killed_runs(tool, scratch, lib):
    out = os.path.join(scratch, "publish")
    os.makedirs(out)
    for verb, args in (("ebook", [lib, os.path.join(out, "book"), "--reader", tool]),
                       ("pdf", [lib, "first", os.path.join(out, "first.pdf")])):
        stale = left_by_killed_run(out, "file")
        live = os.path.join(out, ".ovkbase-tmp-%d-0" % os.getpid())  # a run still going
        open(live, "w").write("in work")
        r = run(tool, verb, *args)
        check(r.returncode == 0, verb, r)
        check(not os.path.exists(stale), verb + " left what a killed run left")
        check(os.path.exists(live), verb + " removed the file of a run still going")
        os.remove(live)
    check(sorted(os.listdir(out)) == ["book", "first.pdf"], "publish left: %s" % os.listdir(out))


def chm_replaces_whole_and_dies_with_us(tool, scratch, lib):
    out = os.path.join(scratch, "chm")
    tmp = os.path.join(scratch, "chm-tmp")
    fake = os.path.join(scratch, "fake-bin")
    for d in (out, tmp, fake):
        os.makedirs(d)
    book = os.path.join(out, "book.chm")
    open(book, "w").write("the book made before")
    env = dict(os.environ, TMPDIR=tmp, PATH=fake + os.pathsep + os.environ.get("PATH", ""))
    compiler = os.path.join(fake, "chmcmd")

    # A compiler that writes half a book where the project says and fails: the book made
    # before stays.
    with open(compiler, "w") as f:
        f.write("#!/bin/sh\nout=$(sed -n 's/^Compiled file=//p' ovk.hhp | tr -d '\\r')\n"
                "printf 'half' > \"$out\"\nexit 1\n")
    os.chmod(compiler, 0o755)
    r = run(tool, "chm", lib, book, env=env)
    check(r.returncode == 1, "chm with a failing compiler", r)
    check(open(book).read() == "the book made before", "a failed build changed the book")
    check(os.listdir(tmp) == [], "a failed build left %s" % os.listdir(tmp))

    # Killed while compiling: the compiler ends too and writes nothing later; the next run
    # removes the project folder left behind.
    ready = os.path.join(scratch, "compiler-ready")
    os.mkfifo(ready)
    with open(compiler, "w") as f:
        f.write("#!/bin/sh\necho $$ > '%s'\nexec sleep 600\n" % ready)
    killed = subprocess.Popen([tool, "chm", lib, book], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(ready) as f:
        pid = int(f.read())
    handle = os.pidfd_open(pid)
    killed.send_signal(signal.SIGKILL)
    killed.wait()
    ended, _, _ = select.select([handle], [], [], 60)
    check(ended, "the compiler runs on after ovktool was killed")
    if not ended:
        os.kill(pid, signal.SIGKILL)
    os.close(handle)
    check(len(os.listdir(tmp)) == 1, "a killed build leaves its project folder: %s" % os.listdir(tmp))
    with open(compiler, "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    run(tool, "chm", lib, book, env=env)
    check(os.listdir(tmp) == [], "the next run left %s" % os.listdir(tmp))
    check(open(book).read() == "the book made before", "a killed build changed the book")

    # The real compiler, when there is one: the book is replaced whole.
    if shutil.which("chmcmd"):
        os.remove(compiler)
        r = run(tool, "chm", lib, book, env=env)
        check(r.returncode == 0, "chm", r)
        check(open(book, "rb").read(4) == b"ITSF", "the new book is a CHM file")
        check(sorted(os.listdir(out)) == ["book.chm"], "chm left: %s" % os.listdir(out))


def main():
    tool, scratch = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    lib = os.path.join(scratch, "lib.ovk")
    article = os.path.join(scratch, "article.txt")
    open(article, "w").write("some text\n")
    attachments = []
    for name in ("a.bin", "b.bin"):
        path = os.path.join(scratch, name)
        open(path, "w").write("attachment " + name[0])
        attachments += ["--attach", path]
    check(run(tool, "create", lib).returncode == 0, "create")
    check(run(tool, "add", lib, "--title", "first", "--file", article, *attachments).returncode == 0, "add")

    extract_never_follows_links(tool, scratch, lib)
    published_files_clean_up_after_killed_runs(tool, scratch, lib)
    chm_replaces_whole_and_dies_with_us(tool, scratch, lib)
    if failures:
        sys.exit("%d failed" % len(failures))
    print("tool writes: all cases passed")


if __name__ == "__main__":
    main()
