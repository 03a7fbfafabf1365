#!/usr/bin/env python3
"""Compares the text `ovktool html2text` makes of web pages with what `w3m -dump` shows.

For each page both texts are cut into words (runs of letters and digits; each Chinese
character a word of its own) and matched in order (longest common subsequence). The
first figure is the share of w3m's words that the converter gives in the same order; the
second the share it gives at all (w3m lays tables out side by side, which mixes the order
of the words of layout tables). Both for each page and over all pages. w3m is a
developer's tool here, never a test's.

    tools/compare_html_text/compare_html_text.py build/bin/ovktool PAGE.html...
"""

import collections
import difflib
import re
import subprocess
import sys

WORD = re.compile(r"[\u3400-\u9fff\uf900-\ufaff]|[^\W_]+", re.UNICODE)


def words(text):
    return WORD.findall(text)


def converted(tool, page):
    data = open(page, "rb").read()
    try:
        library = data.decode("utf-8").encode("gb18030")
    except UnicodeDecodeError:
        library = data  # already in the library's code page
    out = subprocess.run([tool, "html2text"], input=library, capture_output=True, check=True)
    return out.stdout.decode("gb18030", errors="replace")


def shown(page):
    out = subprocess.run(["w3m", "-dump", "-T", "text/html", "-cols", "10000",
                          "-I", "UTF-8", "-O", "UTF-8", page], capture_output=True, check=True)
    return out.stdout.decode("utf-8", errors="replace")


def main():
    tool, pages = sys.argv[1], sys.argv[2:]
    total = matched = present = 0
    for page in pages:
        ours, theirs = words(converted(tool, page)), words(shown(page))
        m = difflib.SequenceMatcher(None, ours, theirs, autojunk=False)
        same = sum(b.size for b in m.get_matching_blocks())
        found = sum((collections.Counter(ours) & collections.Counter(theirs)).values())
        total += len(theirs)
        matched += same
        present += found
        print("%6.2f%% in order, %6.2f%% present, of %6d words  %s" % (
            100.0 * same / max(1, len(theirs)), 100.0 * found / max(1, len(theirs)),
            len(theirs), page))
    print("%6.2f%% in order, %6.2f%% present, of %6d words  all %d pages" % (
        100.0 * matched / max(1, total), 100.0 * present / max(1, total), total, len(pages)))


if __name__ == "__main__":
    main()
