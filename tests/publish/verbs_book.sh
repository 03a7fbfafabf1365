#!/bin/sh
# ovktool epub and webbook on a small library of every kind of title, read back by the
# real peers: epubcheck (no error, no warning) for the EPUB, a headless browser for the
# web book (pages shown for their links, search in Chinese and English, no request).
set -u
tool="$1"
picture="$2"
tmp="${OVK_TEST_TMP:-/tmp}/verbs_book.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
failures=0
failed() { echo "FAIL $1"; failures=$((failures + 1)); }

lib="$tmp/lib.ovk"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}{\\colortbl;\\red200\\green0\\blue0;}\\f0 {\\b 粗体} {\\i italic} {\\cf1 红色} needle\\par\\qc 居中\\par}' > "$tmp/rich.rtf"
printf '第一行 纯文本\n第二行\n' > "$tmp/plain.txt"
printf '<html><head><script>document.title="pwned"</script></head><body><p>网页正文 <img src="http://example.invalid/x.png" onerror="document.title=1"></p></body></html>' > "$tmp/page.htm"
printf 'not a picture' > "$tmp/broken.jpg"
cp "$picture" "$tmp/good.png"
"$tool" create "$lib" --author '作者' > /dev/null || failed create
"$tool" add "$lib" --title '书 <&"'"'"'/>' --icon 1 > /dev/null || failed add-folder
"$tool" add "$lib" --title '富文本' --parent 0 --rtf --file "$tmp/rich.rtf" > /dev/null || failed add-rtf
"$tool" add "$lib" --title '纯文本' --parent 0 --file "$tmp/plain.txt" > /dev/null || failed add-plain
"$tool" add "$lib" --title '图片' --attach "$tmp/good.png" --attach "$tmp/broken.jpg" > /dev/null || failed add-pictures
"$tool" add "$lib" --title '网页' --icon 3 --attach "$tmp/page.htm" > /dev/null || failed add-page
"$tool" add "$lib" --title '密' --title-password pw --file "$tmp/plain.txt" > /dev/null || failed add-locked
"$tool" add "$lib" --title '空' > /dev/null || failed add-empty

# EPUB: made, warned about the broken picture, sound for epubcheck.
"$tool" epub "$lib" "$tmp/book.epub" > "$tmp/out" 2> "$tmp/err" || failed "epub: $(cat "$tmp/err")"
grep -q "book.epub: 7 pages" "$tmp/out" || failed "epub pages: $(cat "$tmp/out")"
grep -q "warning: 图片: broken.jpg" "$tmp/err" || failed "broken picture named: $(cat "$tmp/err")"
if ! java -jar "$(command -v epubcheck)" -q "$tmp/book.epub" > "$tmp/check" 2>&1; then failed "epubcheck: $(cat "$tmp/check")"; fi
grep -qi "warning\|error" "$tmp/check" && failed "epubcheck said: $(cat "$tmp/check")"

# Refusals leave nothing behind.
"$tool" epub "$lib" "$tmp/empty.epub" --branch '空' > /dev/null 2> "$tmp/err"
[ $? -eq 1 ] && grep -q "nothing to publish" "$tmp/err" || failed "empty branch: $(cat "$tmp/err")"
[ -e "$tmp/empty.epub" ] && failed "empty branch left a file"
"$tool" webbook "$lib" "$tmp/missing/book.html" > /dev/null 2> "$tmp/err"
[ $? -eq 1 ] && grep -q "$tmp/missing/book.html" "$tmp/err" || failed "unwritable target: $(cat "$tmp/err")"
"$tool" epub "$lib" "$tmp/x.epub" --language fr > /dev/null 2>&1
[ $? -eq 2 ] || failed "bad language is a usage error"
[ "$(ls "$tmp" | grep -c tmp)" -eq 0 ] || failed "temporary files left: $(ls "$tmp")"

# The web book in a browser: titles clicked, searches typed, every request watched.
"$tool" webbook "$lib" "$tmp/book.html" > /dev/null 2> "$tmp/err" || failed "webbook: $(cat "$tmp/err")"
cat > "$tmp/steps.json" <<'JSON'
[
 {"click": "富文本", "expect": ["<h1>富文本</h1>", "<span style=\"font-weight:bold;\">粗体</span>",
                              "<span style=\"color:#c80000;\">红色</span>", "<p style=\"text-align:center;\">居中</p>"]},
 {"click": "网页", "expect": ["<div><p>网页正文</p>"]},
 {"title_is": "网页 - lib"},
 {"click": "图片", "expect": ["<img alt=\"good.png\" src=\"data:image/png;base64,"]},
 {"click": "密", "expect": ["<h1>密</h1><div></div>"]},
 {"search": "第二行", "expect": ["纯文本"]},
 {"search": "NEEDLE", "expect": ["富文本"]},
 {"search": "书 <&", "expect": ["书 <&\"'/>"]}
]
JSON
python3 "$(dirname "$0")/webbook_browser.py" "$tmp/book.html" "$tmp/profile" "$tmp/steps.json" ||
  failed "the web book in the browser"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
