#!/bin/sh
# Pages per second of `ovktool pdf --text` against `enscript | ps2pdf` on the same
# 10,000-line Chinese article (UTF-8), whole processes, in one run.
# Usage: sh bench/publish/pdf_vs_enscript.sh build/bin/ovktool [RUNS]
# Needs enscript and ghostscript (ps2pdf), poppler-utils (pdfinfo) and python3.
set -eu
tool="$1"
runs="${2:-3}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp/article.txt" <<'PY'
import sys
phrase = "书库文章转换为PDF文件，每页五十五行，"
with open(sys.argv[1], "w", encoding="utf-8") as f:
    for i in range(10000):
        f.write("第%d行 line %s\n" % (i + 1, phrase * (3 if i % 7 == 0 else 1)))
PY

now() { date +%s.%N; }
pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }

# measure NAME OUTPUT COMMAND...: best wall time of $runs runs; prints pages per second.
measure() {
  name="$1" out="$2"
  shift 2
  best=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(now)
    sh -c "$*" > /dev/null 2>&1
    end=$(now)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" -eq 1 ]; then best="$t"; fi
    i=$((i + 1))
  done
  p=$(pages "$out")
  rate=$(echo "$p / $best" | bc -l)
  printf '%-22s %5d pages  %8.3f s  %10.1f pages/s\n' "$name" "$p" "$best" "$rate"
  echo "$rate" > "$tmp/$name.rate"
}

measure ovktool "$tmp/own.pdf" "'$tool' pdf --text '$tmp/article.txt' '$tmp/own.pdf'"
measure enscript-ps2pdf "$tmp/peer.pdf" \
  "enscript -q -B -p - '$tmp/article.txt' | ps2pdf - '$tmp/peer.pdf'"
printf 'ratio (pages per second, ovktool / enscript|ps2pdf): %.1fx\n' \
  "$(echo "$(cat "$tmp/ovktool.rate") / $(cat "$tmp/enscript-ps2pdf.rate")" | bc -l)"
