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
export XDG_CACHE_HOME="$tmp/cache"
snippet='first line Hello naïve 😀 world'
check full "1\tFolder/Naïve 😀\t$snippet\n3\tOther\t$snippet" 'naïve 😀 WORLD' --full
[ -n "$(ls "$tmp/cache/ovkbase/")" ] || fail "full: no index made"
check full-scan "1\tFolder/Naïve 😀\t$snippet\n3\tOther\t$snippet" 'world naïve' --full --scan
check full-limit "1\tFolder/Naïve 😀\t$snippet" 'hello' --full --limit 1
check full-exclude '0\tFolder\tnothing here' --full -- here -hello
check full-prefix "1\tFolder/Naïve 😀\t…line Hello naïve 😀 world\n3\tOther\t…line Hello naïve 😀 world" 'wor*' --full
check full-whole-words '' 'wor' --full
lib2="$tmp/lib2.ovk"
"$tool" create "$lib2" || fail create
printf '中文全文检索 world\n' > "$tmp/c.txt"
"$tool" add "$lib2" --title '中文' --file "$tmp/c.txt" > /dev/null || fail add
actual=$("$tool" search "$lib" "$lib2" --full -- 'world')
[ "$(printf '%s\n' "$actual" | cut -f1,2 | sort)" = "$(printf "$lib\t1\n$lib\t3\n$lib2\t0" | sort)" ] ||
  fail "several libraries: got [$actual]"
[ "$("$tool" search "$lib2" 'world 检索' --full)" = "$(printf '0\t中文\t中文全文检索 world')" ] ||
  fail "Chinese and English in any order"
# The index follows a change to the library, and its verb reports and drops it.
printf 'zebra\n' > "$tmp/d.txt"
"$tool" add "$lib2" --title 'new' --file "$tmp/d.txt" > /dev/null || fail add
[ "$("$tool" search "$lib2" zebra --full | cut -f2)" = new ] || fail "index behind a change"
"$tool" index "$lib2" --status | grep -q '^state	current$' || fail "index status"
"$tool" index "$lib2" --drop || fail "index drop"
"$tool" index "$lib2" --status | grep -q '^state	missing$' || fail "index status after drop"
"$tool" index "$lib2" | grep -q '^titles	2$' || fail "index build"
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
refuse scan-without-full 2 "$lib" x --scan
refuse bad-limit 2 "$lib" x --full --limit 0
refuse only-excluded 2 "$lib" --full -- -x
refuse missing 1 "$tmp/none.ovk" x
refuse no-branch 1 "$lib" x --branch 'Nowhere'
refuse leaf-branch 1 "$lib" x --branch 'Other'

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
