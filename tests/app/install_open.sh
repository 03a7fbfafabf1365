#!/bin/sh
# Installs the build into a scratch prefix with a blank in its name, starts the installed
# editor from its link in bin/ and opens a library the way a file manager does (xdg-open,
# through the installed desktop entry and MIME type): the running editor receives it.
# Everything the desktop reads and writes lives in the scratch folder.
set -eu
build=$(cd "$OVK_BIN/.." && pwd)
scratch="$build/testtmp/install open"
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config/ovkbase" "$scratch/runtime"
chmod 700 "$scratch/runtime"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/ovk lib/ovkbase/ovk lib/ovkbase/Language/ovkchs.ini lib/ovkbase/Language/ovkeng.ini \
         lib/ovkbase/samples/sample.ovk share/applications/ovkbase-ovk.desktop \
         share/mime/packages/ovkbase-library.xml share/icons/hicolor/scalable/apps/ovkbase.svg \
         share/mime/mime.cache share/applications/mimeinfo.cache; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/"*.desktop || fail "desktop entries"

export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_DIRS="$prefix/share:/usr/share"
export XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=offscreen OVK_REPORT_LIBRARY=1
export TMPDIR="$scratch"
printf '[File]\nStartupPrompt=0\n' > "$XDG_CONFIG_HOME/ovkbase/ovk.ini"
printf 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n' > "$XDG_CONFIG_HOME/user-dirs.dirs"

gio mime application/x-ovkbase-library | grep -q "^Default application.*: ovkbase-ovk.desktop$" ||
  fail "the installed entry does not open libraries"
library="$scratch/a library.ovk"
cp "$prefix/lib/ovkbase/samples/sample.ovk" "$library"

out="$scratch/editor.out"
"$prefix/bin/ovk" > "$out" 2>"$scratch/editor.err" &
editor=$!
trap 'kill $editor 2>/dev/null || true' EXIT

# Lines "library: PATH" come once the editor runs, and after each hand-over.
wait_for() {
  i=0
  while ! grep -qxF "library: $1" "$out"; do
    i=$((i + 1))
    [ $i -lt 300 ] || { cat "$out" "$scratch/editor.err"; fail "no line for $1"; }
    sleep 0.1
  done
}
# Started from bin/ for the first time, it finds its sample library in its own folder and
# opens a copy of it in the user's documents folder.
wait_for "$HOME/Dokumente/sample.ovk"
cmp -s "$prefix/lib/ovkbase/samples/sample.ovk" "$HOME/Dokumente/sample.ovk" || fail "the copy"
xdg-open "$library"
wait_for "$library"
echo "PASS"
