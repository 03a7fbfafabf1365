#!/bin/sh
# Screenshots of the editor with the sample library, in Chinese and in English, under
# Xvfb. Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/screenshots}
cmake --build "$build" -j2 --target ovk ovk_screenshots
for language in ovkchs.ini ovkeng.ini ovkcht.ini; do
  xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/bin/ovk_screenshots" "$out" "$language" "$build/bin/samples/sample.ovk"
done
echo "screenshots in $out"
