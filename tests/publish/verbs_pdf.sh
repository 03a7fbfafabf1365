#!/bin/sh
# ovktool pdf from a library title and from a text file, read back with qpdf and poppler.
set -u
tool="$1"
tmp="${OVK_TEST_TMP:-/tmp}/verbs_pdf.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
failures=0
failed() { echo "FAIL $1"; failures=$((failures + 1)); }

text_of() { pdftotext -enc UTF-8 "$1" - | tr -d '\f'; }

printf '第一行 first line\n\n第三行：中文与 Latin 混排\n' > "$tmp/article.txt"
"$tool" create "$tmp/lib.ovk" || failed create
"$tool" add "$tmp/lib.ovk" --title '书' --icon 1 > /dev/null || failed add-parent
"$tool" add "$tmp/lib.ovk" --title '第一章' --parent 0 --file "$tmp/article.txt" > /dev/null || failed add

"$tool" pdf "$tmp/lib.ovk" '书/第一章' "$tmp/title.pdf" > "$tmp/out" || failed "pdf from a title"
grep -q "1 page" "$tmp/out" || failed "page count printed"
qpdf --check "$tmp/title.pdf" > /dev/null 2>&1 || failed "qpdf --check (title)"
# poppler shows no empty lines: the gap is only space on the page.
printf '第一行 first line\n第三行：中文与 Latin 混排\n\n' > "$tmp/expected"
text_of "$tmp/title.pdf" > "$tmp/actual"
cmp -s "$tmp/expected" "$tmp/actual" || failed "text of the title's PDF: $(cat "$tmp/actual")"
pdfinfo "$tmp/title.pdf" | grep -q '第一章' || failed "title's text as the PDF title"

python3 -c 'print("\n".join("第%d行 line %d" % (i, i) for i in range(1, 101)))' > "$tmp/long.txt"
"$tool" pdf --text "$tmp/long.txt" "$tmp/long.pdf" --title "报告" > /dev/null || failed "pdf --text"
qpdf --check "$tmp/long.pdf" > /dev/null 2>&1 || failed "qpdf --check (text)"
pdfinfo "$tmp/long.pdf" | grep -Eq 'Pages: +2$' || failed "100 lines give 2 pages"
pdfinfo "$tmp/long.pdf" | grep -q '报告' || failed "--title"
text_of "$tmp/long.pdf" | grep -c '行 line' | grep -qx 100 || failed "100 lines read back"
[ "$(pdffonts "$tmp/long.pdf" | grep -c 'CID TrueType *Identity-H *yes *yes *yes')" -eq 2 ] ||
  failed "pdffonts lists both fonts embedded with their ToUnicode maps"

# A text file in code page 936 is read as well.
printf '\326\320\316\304 gbk\n' > "$tmp/gbk.txt"
"$tool" pdf --text "$tmp/gbk.txt" "$tmp/gbk.pdf" > /dev/null || failed "pdf --text (code page 936)"
text_of "$tmp/gbk.pdf" | grep -q '中文 gbk' || failed "code page 936 text read back"

# A book of the library and of a branch: contents page, then a page per title.
"$tool" add "$tmp/lib.ovk" --title '第二章' --parent 0 --file "$tmp/long.txt" > /dev/null || failed add-second
"$tool" pdf "$tmp/lib.ovk" "$tmp/book.pdf" > "$tmp/out" || failed "pdf of the library"
grep -q "3 titles, 5 pages" "$tmp/out" || failed "book's titles and pages printed: $(cat "$tmp/out")"
qpdf --check "$tmp/book.pdf" > /dev/null 2>&1 || failed "qpdf --check (book)"
text_of "$tmp/book.pdf" | grep -c '行 line' | grep -qx 100 || failed "the book holds the articles"
"$tool" pdf "$tmp/lib.ovk" "$tmp/branch.pdf" --branch '书/第二章' > "$tmp/out" || failed "pdf of a branch"
grep -q "1 title, 3 pages" "$tmp/out" || failed "branch's titles and pages: $(cat "$tmp/out")"
"$tool" pdf "$tmp/lib.ovk" "$tmp/x.pdf" --branch '书/没有' > /dev/null 2>&1; [ $? -eq 1 ] || failed "missing branch"

# Failures: a missing title, a folder that does not exist, bad arguments.
"$tool" pdf "$tmp/lib.ovk" '书/没有' "$tmp/x.pdf" > /dev/null 2>&1; [ $? -eq 1 ] || failed "missing title"
"$tool" pdf --text "$tmp/long.txt" "$tmp/none/x.pdf" > /dev/null 2> "$tmp/err"
[ $? -eq 1 ] && grep -q "none/x.pdf" "$tmp/err" || failed "unwritable file reported"
"$tool" pdf --text "$tmp/long.txt" > /dev/null 2>&1; [ $? -eq 2 ] || failed "usage"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "pdf verb: all passed"
