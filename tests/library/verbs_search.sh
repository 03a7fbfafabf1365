#!/bin/sh
# ovktool search: the searches of the search page from the command line, each hit as its
# index and title; characters beyond code page 936 (stored as GB18030) in and out.
set -u
tool="$1"
tmp="${OVK_TEST_TMP:-/tmp}/verbs_search.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
failures=0
lib="$tmp/lib.ovk"

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

"$tool" create "$lib" || fail create
printf 'first line\nHello naïve 😀 world\n' > "$tmp/a.txt"
printf 'nothing here\n' > "$tmp/b.txt"
"$tool" add "$lib" --title 'Folder' --file "$tmp/b.txt" --keywords 'red&blue' > /dev/null || fail add
"$tool" add "$lib" --title 'Naïve 😀' --parent 0 --file "$tmp/a.txt" --keywords 'green' > /dev/null || fail add
"$tool" add "$lib" --title 'Secret' --parent 0 --file "$tmp/a.txt" --keywords 'green' \
  --title-password pw > /dev/null || fail add
"$tool" add "$lib" --title 'Other' --file "$tmp/a.txt" > /dev/null || fail add

# check NAME EXPECTED ARGS...
check() {
  name="$1" expected="$2"
  shift 2
  actual=$("$tool" search "$lib" "$@")
  status=$?
  [ "$status" -eq 0 ] && [ "$actual" = "$(printf "$expected")" ] ||
    fail "$name (exit $status): got [$actual]"
}

check titles '1\tNaïve 😀' 'NAïVE'  # only ASCII letters fold in titles
check titles-emoji '1\tNaïve 😀' '😀' --titles
check titles-any-case '0\tFolder' 'FOLD'
check keywords '1\tNaïve 😀' 'GREEN' --keywords
check keywords-across '0\tFolder' 'd&b' --keywords
check full '1\tNaïve 😀\n3\tOther' 'naïve 😀 WORLD' --full
check branch '1\tNaïve 😀' 'hello' --branch 'Folder'
check branch-full '1\tNaïve 😀' 'hello' --branch 'Folder' --full
check none '' 'absent' --full

# refuse() NAME ARGS...: a usage error (2) or a failure (1), never a hit list
refuse() {
  name="$1" want="$2"
  shift 2
  "$tool" search "$@" > /dev/null 2>&1
  status=$?
  [ "$status" -eq "$want" ] || fail "$name: exit $status, wanted $want"
}
refuse two-methods 2 "$lib" x --titles --full
refuse branch-keywords 2 "$lib" x --keywords --branch Folder
refuse no-text 2 "$lib"
refuse unknown 2 "$lib" x --fast
refuse missing 1 "$tmp/none.ovk" x
refuse no-branch 1 "$lib" x --branch 'Nowhere'
refuse leaf-branch 1 "$lib" x --branch 'Other'

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
