#!/bin/sh
# Markdown through ovktool: a library out as notes, the notes read by a second Markdown
# tool (pandoc, when installed) with the same formatting, and the notes back into a
# library; import names the files it skips.
set -u
tool="$1"
tmp="${OVK_TEST_TMP:-/tmp}/verbs_markdown.$$"
rm -rf "$tmp"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold} {\\i italic} {\\strike struck} {\\ul under}\\par\n{\\field{\\*\\fldinst HYPERLINK "https://example.org/"}{\\fldrslt link}}\\par}\n' > "$tmp/rich.rtf"
printf 'line one\n\n  two *stars*\n' > "$tmp/plain.txt"
"$tool" create "$tmp/lib.ovk" > /dev/null || fail create
top=$("$tool" add "$tmp/lib.ovk" --title '笔记 "one" <&>' --icon 1 --file "$tmp/plain.txt") || fail add
"$tool" add "$tmp/lib.ovk" --title 'rich' --parent "$top" --rtf --raw --file "$tmp/rich.rtf" > /dev/null || fail add rich

"$tool" export "$tmp/lib.ovk" --markdown "$tmp/notes" > "$tmp/out" || fail "export: $(cat "$tmp/out")"
grep -q '^2 files and 1 folders written' "$tmp/out" || fail "export summary: $(cat "$tmp/out")"
note="$tmp/notes/笔记 _one_ _&_/rich.md"
[ -f "$note" ] || fail "no note $note: $(find "$tmp/notes")"
"$tool" export "$tmp/lib.ovk" --markdown "$tmp/notes" > /dev/null 2>&1 && fail "export into a folder that is not empty"

if command -v pandoc > /dev/null; then
  pandoc -f gfm -t html "$note" > "$tmp/rich.html" || fail pandoc
  for want in '<strong>bold</strong>' '<em>italic</em>' '<del>struck</del>' '<u>under</u>' \
              '<a href="https://example.org/">link</a>'; do
    grep -qF "$want" "$tmp/rich.html" || fail "pandoc shows no $want: $(cat "$tmp/rich.html")"
  done
fi

"$tool" create "$tmp/back.ovk" > /dev/null || fail create back
"$tool" import "$tmp/back.ovk" "$tmp/notes" --markdown > "$tmp/out" || fail "import: $(cat "$tmp/out")"
grep -q '^2 titles imported' "$tmp/out" || fail "import summary: $(cat "$tmp/out")"
# The same titles with the same icons in the same places (the records lie elsewhere).
"$tool" tree "$tmp/lib.ovk" | cut -f1,2,4 > "$tmp/tree1" &&
  "$tool" tree "$tmp/back.ovk" | cut -f1,2,4 > "$tmp/tree2" || fail tree
cmp -s "$tmp/tree1" "$tmp/tree2" || fail "trees differ: $(cat "$tmp/tree1") / $(cat "$tmp/tree2")"
"$tool" import "$tmp/back.ovk" "$tmp/rich.rtf" --markdown > /dev/null 2>&1 && fail "a file is no folder of notes"

# Files no rule takes are named.
mkdir -p "$tmp/in"
printf x > "$tmp/in/a.txt"
printf x > "$tmp/in/tool.exe"
"$tool" import "$tmp/back.ovk" "$tmp/in" > "$tmp/out" || fail "import folder"
grep -q '^1 files skipped' "$tmp/out" && grep -q "  $tmp/in/tool.exe" "$tmp/out" || fail "skipped: $(cat "$tmp/out")"

[ "$failures" -eq 0 ] && echo "markdown verbs: all passed"
exit "$failures"
