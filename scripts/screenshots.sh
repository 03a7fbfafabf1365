#!/bin/sh
# Screenshots of the editor and of the reader with the sample library, in each language,
# under Xvfb.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]   every picture, into OUT_DIR
#   scripts/screenshots.sh --guide [BUILD_DIR]     the pictures the user guides show, made
#                                                  again into data/help/images
# The guide's pictures are made small with pngquant when it is installed.
set -eu
cd "$(dirname "$0")/.."
guide=
if [ "${1:-}" = --guide ]; then
  guide=1
  shift
fi
build=${1:-build}
out=${2:-$build/screenshots}
cmake --build "$build" -j2 --target ovk ovkread ovk_screenshots
shoot() {
  xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/bin/ovk_screenshots" "$out" "$1" "$build/bin/samples/sample.ovk" ${2:-}
}
for language in ovkchs.ini ovkeng.ini ovkcht.ini; do
  shoot $language
done
# The reader speaks Simplified Chinese and English.
for language in ovkchs.ini ovkeng.ini; do
  shoot $language reader
done
echo "screenshots in $out"
[ -n "$guide" ] || exit 0

images=data/help/images
mkdir -p $images
rm -f $images/*.png
for name in $(grep -oh 'src="images/[^"]*"' data/help/*.html | sed 's|src="images/||; s|"$||' | sort -u); do
  if command -v pngquant >/dev/null; then
    pngquant --force --strip --speed 1 --output "$images/$name" 256 "$out/$name"
  else
    cp "$out/$name" "$images/$name"
  fi
done
du -ch $images/*.png | tail -1
