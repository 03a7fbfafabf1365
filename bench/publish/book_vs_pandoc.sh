#!/bin/sh
# The EPUB and the web book of a 10,000-title library, whole processes, against pandoc
# making an EPUB of the same articles given as one Markdown file with the tree as
# headings; and the peak memory of a 1,000-title and a 10,000-title library side by
# side (it should follow the largest article, not the library).
# Usage: sh bench/publish/book_vs_pandoc.sh build/bin/ovktool [RUNS]
# Needs farm-bench, pandoc and python3.
set -eu
tool="$1"
runs="${2:-3}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# TREE/folder-NNN/article-NNN.{rtf,txt}, and the same text as Markdown. Every tenth
# article is RTF with bold, italic and a colour; the rest plain text, Chinese and English.
python3 - "$tmp" <<'PY'
import os, sys
root = sys.argv[1]
para = "书库文章发布为电子书，每一篇一个页面。Articles become pages of the book. "
def tree(name, folders, per):
    md = open(os.path.join(root, name + ".md"), "w", encoding="utf-8")
    for f in range(folders):
        d = os.path.join(root, name, "folder-%03d" % f)
        os.makedirs(d)
        md.write("# folder-%03d\n\n" % f)
        for a in range(per):
            lines = ["第%d段 %s" % (k + 1, para * (1 + (a + k) % 3)) for k in range(12)]
            stem = os.path.join(d, "article-%03d" % a)
            md.write("## article-%03d\n\n" % a)
            if a % 10 == 0:
                body = "\\par\n".join("{\\b %s} {\\i italic} {\\cf1 red}" % l for l in lines)
                rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}" \
                      "{\\colortbl;\\red200\\green0\\blue0;}\\f0 " + body + "\\par}"
                open(stem + ".rtf", "wb").write(rtf.encode("gb18030"))
                md.write("\n\n".join("**%s** *italic* red" % l for l in lines) + "\n\n")
            else:
                open(stem + ".txt", "w", encoding="utf-8").write("\n".join(lines) + "\n")
                md.write("\n\n".join(lines) + "\n\n")
    md.close()
tree("big", 100, 99)    # 100 folders + 9,900 articles: 10,000 titles
tree("small", 10, 99)   # 1,000 titles
PY

for lib in big small; do
  "$tool" create "$tmp/$lib.ovk" > /dev/null
  "$tool" import "$tmp/$lib.ovk" "$tmp/$lib" > /dev/null
done
"$tool" check "$tmp/big.ovk"

echo "== EPUB of 10,000 titles: ovktool epub (A) vs pandoc (B)"
farm-bench -n "$runs" --timeout 3600 \
  --vs "pandoc -f markdown -t epub3 --metadata title=big -o $tmp/pandoc.epub $tmp/big.md" \
  -- "$tool" epub "$tmp/big.ovk" "$tmp/big.epub"
echo "== web book of 10,000 titles: ovktool webbook (A) vs pandoc EPUB (B)"
farm-bench -n "$runs" --timeout 3600 \
  --vs "pandoc -f markdown -t epub3 --metadata title=big -o $tmp/pandoc.epub $tmp/big.md" \
  -- "$tool" webbook "$tmp/big.ovk" "$tmp/big.html"
echo "== peak memory: EPUB of 10,000 titles (A) vs 1,000 titles (B)"
farm-bench -n "$runs" --vs "$tool epub $tmp/small.ovk $tmp/small.epub" -- "$tool" epub "$tmp/big.ovk" "$tmp/big.epub"
echo "== peak memory: web book of 10,000 titles (A) vs 1,000 titles (B)"
farm-bench -n "$runs" --vs "$tool webbook $tmp/small.ovk $tmp/small.html" -- "$tool" webbook "$tmp/big.ovk" "$tmp/big.html"
ls -l "$tmp/big.epub" "$tmp/big.html" "$tmp/pandoc.epub"
