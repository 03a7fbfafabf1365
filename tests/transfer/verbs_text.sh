#!/bin/sh
# The text verbs of ovktool as filters: bytes in on stdin, bytes out on stdout, clear
# failures on bad arguments.
set -u
tool="$1"
tmp="${OVK_TEST_TMP:-/tmp}/verbs_text.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
failures=0

# check NAME EXPECTED-PRINTF-FORMAT INPUT-PRINTF-FORMAT VERB [ARGS...]
check() {
  name="$1" expected="$2" input="$3"
  shift 3
  printf "$expected" > "$tmp/expected"
  printf "$input" | "$tool" "$@" > "$tmp/actual"
  status=$?
  if [ "$status" -ne 0 ] || ! cmp -s "$tmp/expected" "$tmp/actual"; then
    echo "FAIL $name (exit $status): got $(od -An -tx1 "$tmp/actual" | tr -d '\n')"
    failures=$((failures + 1))
  fi
}

check html2text 'a&b\r\n\r\nx \326\320' '<p>a&amp;b<P>\nx &#x4E2D;' html2text
check html2text-links '[Go doc/p.htm ]' '<a href="doc/p.htm">Go</a>' html2text --keep-links
check gb2big5 '\244\244\244\345abc' '\326\320\316\304abc' gb2big5
check big52gb '\271\352\306\353' '\300\164\273\364' big52gb
check hz2gb 'A\274\272B' 'A~{<:~}B' hz2gb
check compress-default 'x\r\ny\n' 'x\r\n \t\r\n\r\ny\n' compress-spaces
check compress-words '\326\320\316\304a b\n\n' '\326\320 \316\304 a b\n\n' compress-spaces --words
check compress-both '\326\320\316\304\n' '\326\320 \316\304\n  \n' compress-spaces --words --lines
check join '\265\332\322\273\265\332\266\376' '\265\332\322\273\r\n\265\332\266\376' join
check clean-title 'a b' ' a\tb\r\n' clean-title
check safe-name '_.._x_y' '../x/y' safe-name

# Bad arguments: exit 2 and a message on stderr; --help succeeds.
for args in "html2text --bogus" "gb2big5 extra" "compress-spaces --words --nope"; do
  # shellcheck disable=SC2086
  "$tool" $args < /dev/null > /dev/null 2> "$tmp/err"
  status=$?
  if [ "$status" -ne 2 ] || [ ! -s "$tmp/err" ]; then
    echo "FAIL usage error for '$args' (exit $status)"
    failures=$((failures + 1))
  fi
done
if ! "$tool" compress-spaces --help | grep -q -- "--words"; then
  echo "FAIL help"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "text verbs: all passed"
