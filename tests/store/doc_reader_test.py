#!/usr/bin/env python3
"""A library reader written from docs/file-format.md alone, checked against files that
ovktool writes. Usage: doc_reader_test.py OVKTOOL SCRATCH_DIR"""

import os
import shutil
import struct
import subprocess
import sys
import zlib


def mask(key):
    h = (key + 0x9E3779B9) & 0xFFFFFFFF
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & 0xFFFFFFFF
    h ^= h >> 16
    return h


def scramble(key, data, words):
    m = mask(key)
    out = bytearray(data)
    for i in range(words):
        (w,) = struct.unpack_from("<I", out, 4 * i)
        struct.pack_into("<I", out, 4 * i, w ^ m)
    return bytes(out)


def text(field):
    return field.split(b"\0", 1)[0].decode("gbk")


def frame(data):
    (raw,) = struct.unpack_from("<I", data, 0)
    out = zlib.decompress(data[4:])
    assert len(out) == raw, "frame size"
    return out


class Library:
    def __init__(self, path):
        self.b = open(path, "rb").read()
        b = self.b
        assert len(b) >= 140 and b[64:69] == b"Wexal"
        (self.version,) = struct.unpack_from("<I", b, 72)
        assert self.version == 3
        (tree_at,) = struct.unpack_from("<i", b, 8)
        (key,) = struct.unpack_from("<I", b, 20)
        self.password = text(scramble(key, b[24:36], 3))
        self.author = text(scramble(key, b[36:52], 4))
        self.bookmarks = list(struct.unpack_from("<10i", b, 76))
        _, tkey, count, size, _ = struct.unpack_from("<iIIIi", b, tree_at)
        self.titles = []  # (depth, title, record offset, icon) in line order
        if size:
            raw = scramble(tkey, b[tree_at + 20:tree_at + 20 + size], size // 4)
            lines = raw.split(b"\r\n")
            assert lines[-1] == b"" and len(lines) - 1 == count
            table = tree_at + 20 + size
            for i, line in enumerate(lines[:-1]):
                depth = len(line) - len(line.lstrip(b"\t"))
                off, icon = struct.unpack_from("<ii", b, table + 8 * i)
                self.titles.append((depth, line[depth:].decode("gbk"), off, icon))

    def record(self, off):
        b = self.b
        kind, = struct.unpack_from("<i", b, off)
        key, has_text = struct.unpack_from("<II", b, off + 28)
        (table,) = struct.unpack_from("<i", b, off + 100)
        rec = {
            "kind": kind,
            "author": text(scramble(key, b[off + 4:off + 20], 4)),
            "keywords": text(scramble(key, b[off + 36:off + 88], 13)),
            "password": text(scramble(key, b[off + 88:off + 100], 3)),
            "article": b"",
            "attachments": [],
        }
        if has_text == 1:
            (n,) = struct.unpack_from("<I", b, off + 104)
            content = b[off + 108:off + 108 + n]
            rec["article"] = frame(content) if kind in (3, 4) else scramble(key, content, n // 4)
        if table:
            (count,) = struct.unpack_from("<I", b, table)
            p = table + 4
            for _ in range(count):
                length = b[p]
                _, ekey, size, blob, _ = struct.unpack_from("<dIIii", b, p + 1 + length)
                name = text(scramble(ekey, b[p + 1:p + 1 + length], length // 4))
                (bsize,) = struct.unpack_from("<I", b, blob)
                content = frame(scramble(ekey, b[blob + 4:blob + 4 + bsize], bsize // 4))
                assert len(content) == size
                rec["attachments"].append((name, content))
                p += 25 + length
        return rec


def run(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True).stdout


def main():
    tool, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    lib = os.path.join(scratch, "doc.ovk")
    art = os.path.join(scratch, "article.txt")
    rtf = os.path.join(scratch, "article.rtf")
    att = os.path.join(scratch, "数据.bin")
    with open(art, "w", encoding="utf-8") as f:
        f.write("第一行\n第二行 with ASCII\n")
    with open(rtf, "wb") as f:
        f.write(b"{\\rtf1\\ansi hello}")
    payload = bytes(range(256)) * 37 + b"tail"
    with open(att, "wb") as f:
        f.write(payload)

    run(tool, "create", lib, "--password", "密码12", "--author", "作者")
    pw = ["--password", "密码12"]
    run(tool, "add", lib, *pw, "--title", "文件夹", "--icon", "1")
    run(tool, "add", lib, *pw, "--title", "正文", "--parent", "0", "--file", art,
        "--author", "李四", "--keywords", "关键字 key", "--attach", att, "--level", "3")
    run(tool, "add", lib, *pw, "--title", "深层", "--parent", "1", "--file", rtf, "--rtf",
        "--title-password", "abc", "--level", "0")
    run(tool, "add", lib, *pw, "--title", "top", "--file", art, "--attach", art)

    expected_article = "第一行\r\n第二行 with ASCII\r\n".encode("gbk")
    for stage in ("written", "compacted"):
        L = Library(lib)
        assert L.password == "密码12" and L.author == "作者", (L.password, L.author)
        assert L.bookmarks == [-1] * 10
        shape = [(d, t, icon) for d, t, _, icon in L.titles]
        assert shape == [(0, "文件夹", 1), (1, "正文", 2), (2, "深层", 2), (0, "top", 2)], shape
        r = L.record(L.titles[1][2])
        assert (r["kind"], r["author"], r["keywords"]) == (3, "李四", "关键字 key"), r
        assert r["article"] == expected_article, r["article"]
        assert r["attachments"] == [("数据.bin", payload)], r["attachments"][:1]
        r = L.record(L.titles[2][2])
        assert (r["kind"], r["password"], r["article"]) == (4, "abc", b"{\\rtf1\\ansi hello}"), r
        r = L.record(L.titles[3][2])
        assert r["attachments"][0][0] == "article.txt"
        assert L.record(L.titles[0][2])["article"] == b""
        # The reader and ovktool agree on every title.
        listed = run(tool, "tree", lib, *pw).decode("utf-8").splitlines()
        assert [line.split("\t")[2] for line in listed] == [str(o) for _, _, o, _ in L.titles]
        run(tool, "compact", lib, *pw)
    print("doc reader: ok")


if __name__ == "__main__":
    main()
