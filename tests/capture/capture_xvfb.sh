#!/bin/sh
# The clipboard monitor against a real X server and real copying programs. The window
# test keeps its settings in its scratch folder; the runtime folder is its own too.
set -eu
scratch="${OVK_TEST_TMP:-$OVK_BIN/../testtmp}/capture_xvfb"
rm -rf "$scratch" && mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
exec xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
  OVK_TEST_TMP="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
  "$OVK_BIN/test_capture_x11" --gtest_filter='ClipboardX11Test.*'
