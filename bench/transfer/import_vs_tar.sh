#!/bin/sh
# Whole-process benchmark: `ovktool import` of a folder tree of real text files and web
# pages into a new library, against `tar czf` of the same tree, in the same run, in turn.
#   sh import_vs_tar.sh OVKTOOL [TREE] [RUNS]
# TREE (made by make_import_tree.sh when missing) defaults to $TMPDIR/ovk-import-tree;
# prints each run's user+sys and wall seconds (GNU time) and the median ratio.
set -eu
ovktool=${1:?usage: import_vs_tar.sh OVKTOOL [TREE] [RUNS]}
tree=${2:-${TMPDIR:-/tmp}/ovk-import-tree}
runs=${3:-3}
here=$(dirname "$0")
[ -d "$tree" ] || sh "$here/make_import_tree.sh" "$tree"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parent=$(dirname "$tree")
name=$(basename "$tree")
i=0
while [ "$i" -lt "$runs" ]; do
    rm -f "$work/lib.ovk"
    "$ovktool" create "$work/lib.ovk"
    /usr/bin/time -f "%U %S %e" -o "$work/import.$i" "$ovktool" import "$work/lib.ovk" "$tree" >/dev/null
    /usr/bin/time -f "%U %S %e" -o "$work/tar.$i" tar czf "$work/tree.tgz" -C "$parent" "$name"
    i=$((i + 1))
done
for kind in import tar; do
    cat "$work/$kind".* | awk -v k="$kind" '{ printf "%s: cpu %.2f s, wall %.2f s\n", k, $1 + $2, $3 }'
done
for j in $(seq 0 $((runs - 1))); do
    awk '{ print $1 + $2 }' "$work/import.$j" > "$work/a"
    awk '{ print $1 + $2 }' "$work/tar.$j" > "$work/b"
    paste "$work/a" "$work/b" | awk '{ printf "%.3f\n", $1 / $2 }'
done | sort -n | awk '{ r[NR] = $1 } END { printf "cpu ratio import/tar, median of %d: %s\n", NR, r[int((NR + 1) / 2)] }'
