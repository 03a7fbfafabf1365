#!/bin/sh
# Builds the folder tree that the import benchmark brings into a library: a fixed set of
# real text and web pages of this system, in their folders, each with an extension that
# import takes (.txt, .html).
#   sh make_import_tree.sh TREE [COUNT]
# From every plain file under /usr/share/doc (in name order): web pages as they are,
# compressed files unpacked, other text files with ".txt" added; files holding NUL bytes
# are left out. When that gives fewer than COUNT (5200) files, C headers of
# /usr/include follow as ".txt" until COUNT is reached.
set -eu
tree=${1:?usage: make_import_tree.sh TREE [COUNT]}
want=${2:-5200}
rm -rf "$tree"
mkdir -p "$tree"
count=0

add() {  # add SOURCE DEST: the text of SOURCE as DEST, when it is text
    mkdir -p "$(dirname "$2")"
    case "$1" in
    *.gz) gzip -dc "$1" > "$2" 2>/dev/null || { rm -f "$2"; return 0; } ;;
    *) cp "$1" "$2" ;;
    esac
    if [ ! -s "$2" ] || tr -d '\000' < "$2" | cmp -s - "$2"; then :; else rm -f "$2"; return 0; fi
    count=$((count + 1))
}

list=$(mktemp)
find /usr/share/doc -type f | LC_ALL=C sort > "$list"
while IFS= read -r f; do
    [ "$count" -ge "$want" ] && break
    rel=${f#/usr/share/doc/}
    case "$rel" in
    *.html|*.htm|*.txt) add "$f" "$tree/doc/$rel" ;;
    *.gz) base=${rel%.gz}
          case "$base" in *.html|*.htm|*.txt) ;; *) base=$base.txt ;; esac
          add "$f" "$tree/doc/$base" ;;
    *.png|*.jpg|*.gif|*.svg|*.pdf|*.css|*.js|*.ico) ;;
    *) add "$f" "$tree/doc/$rel.txt" ;;
    esac
done < "$list"
find /usr/include -type f -name '*.h' | LC_ALL=C sort > "$list"
while IFS= read -r f; do
    [ "$count" -ge "$want" ] && break
    add "$f" "$tree/include/${f#/usr/include/}.txt"
done < "$list"
rm -f "$list"
echo "$count files, $(du -sh "$tree" | cut -f1) in $tree"
