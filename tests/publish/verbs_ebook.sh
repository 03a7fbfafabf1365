#!/bin/sh
# ovktool ebook, and check / tree / show on the e-book it makes. The reader program is
# ovkread beside ovktool; a copy of ovktool stands in for it (any program will do) in a
# folder of its own, so that the missing reader can be shown as well.
set -u
tool="$1"
tmp="${OVK_TEST_TMP:-/tmp}/verbs_ebook.$$"
mkdir -p "$tmp/bin"
trap 'rm -rf "$tmp"' EXIT
failures=0
failed() { echo "FAIL $1"; failures=$((failures + 1)); }
size() { stat -c %s "$1"; }

printf '第一章的文字\n' > "$tmp/article.txt"
"$tool" create "$tmp/lib.ovk" --password pw || failed create
"$tool" add "$tmp/lib.ovk" --password pw --title '书' --icon 1 > /dev/null || failed add-parent
"$tool" add "$tmp/lib.ovk" --password pw --title '第一章' --parent 0 --file "$tmp/article.txt" \
  > /dev/null || failed add
cp "$tool" "$tmp/bin/ovktool"

# No reader beside ovktool.
"$tmp/bin/ovktool" ebook "$tmp/lib.ovk" "$tmp/book" > /dev/null 2> "$tmp/err"
[ $? -eq 1 ] && grep -q "no reader program $tmp/bin/ovkread" "$tmp/err" || failed "missing reader: $(cat "$tmp/err")"
[ -e "$tmp/book" ] && failed "missing reader left a file"

cp "$tool" "$tmp/bin/ovkread"
"$tmp/bin/ovktool" ebook "$tmp/lib.ovk" "$tmp/book" > "$tmp/out" || failed "ebook: $(cat "$tmp/out")"
reader=$(size "$tmp/bin/ovkread")
library=$(size "$tmp/lib.ovk")
[ "$(size "$tmp/book")" -eq $((reader + library)) ] || failed "length is reader + library"
tail -c "$library" "$tmp/book" | cmp -s - "$tmp/lib.ovk" || failed "bytes from S are the library"
[ -x "$tmp/book" ] || failed "e-book is executable"
grep -q "$tmp/book: $((reader + library)) bytes" "$tmp/out" || failed "size printed: $(cat "$tmp/out")"

# The e-book reads as its library.
"$tool" check "$tmp/book" > "$tmp/out" || failed "check on the e-book: $(cat "$tmp/out")"
grep -q "2 titles, $library bytes, sound" "$tmp/out" || failed "check counts the library: $(cat "$tmp/out")"
"$tool" tree "$tmp/lib.ovk" --password pw > "$tmp/tree.lib"
"$tool" tree "$tmp/book" --password pw > "$tmp/tree.book" || failed "tree on the e-book"
cmp -s "$tmp/tree.lib" "$tmp/tree.book" || failed "tree of the e-book is the library's"
"$tool" tree "$tmp/book" > /dev/null 2>&1 && failed "the library password is still asked"
"$tool" show "$tmp/book" 1 --password pw | grep -q '第一章的文字' || failed "show on the e-book"
"$tool" add "$tmp/book" --password pw --title x > /dev/null 2> "$tmp/err"
[ $? -eq 1 ] && grep -q "cannot be changed" "$tmp/err" || failed "e-book refused for writing: $(cat "$tmp/err")"

# An e-book as the reader and as the library: the reader part and the library are taken.
"$tmp/bin/ovktool" ebook "$tmp/book" "$tmp/book2" --reader "$tmp/book" > /dev/null || failed "ebook of an ebook"
cmp -s "$tmp/book" "$tmp/book2" || failed "e-book of an e-book holds the reader once"

# Damaged tails and bare programs: a message in the session's language and exit status 1,
# never a crash.
head -c $((reader + 100)) "$tmp/book" > "$tmp/cut"
for f in "$tmp/cut" "$tmp/bin/ovkread"; do
  LC_ALL=zh_CN.UTF-8 "$tool" check "$f" > /dev/null 2> "$tmp/err"
  [ $? -eq 1 ] && grep -q "此文件不是OVK数据库或数据库已损坏" "$tmp/err" || failed "check $f: $(cat "$tmp/err")"
  LC_ALL=en_US.UTF-8 "$tool" check "$f" > /dev/null 2> "$tmp/err"
  [ $? -eq 1 ] && grep -q "This file is not an Ovkbase document or the document is damaged" "$tmp/err" ||
    failed "English check $f: $(cat "$tmp/err")"
  "$tool" tree "$f" > /dev/null 2>&1; [ $? -eq 1 ] || failed "tree $f"
done
head -c 1000 "$tool" > "$tmp/truncated"
cat "$tmp/lib.ovk" >> "$tmp/truncated"
"$tool" check "$tmp/truncated" > /dev/null 2> "$tmp/err"
[ $? -eq 1 ] && grep -q "ends past the end of the file" "$tmp/err" || failed "truncated program: $(cat "$tmp/err")"
"$tool" ebook "$tmp/truncated" "$tmp/x" --reader "$tmp/truncated" > /dev/null 2>&1
[ $? -eq 1 ] && [ ! -e "$tmp/x" ] || failed "ebook from a truncated program"
"$tool" ebook "$tmp/lib.ovk" > /dev/null 2>&1; [ $? -eq 2 ] || failed "usage"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "ebook verb: all passed"
