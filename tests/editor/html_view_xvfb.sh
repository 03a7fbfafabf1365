#!/bin/sh
# The HTML view under a real X server, where the page is drawn and takes the mouse: a
# click synthesised through the view's input reaches the link under it.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
OVK_TEST_TMP="${OVK_TEST_TMP:-$scratch}" xvfb-run -a -s "-screen 0 800x600x24" \
  env QT_QPA_PLATFORM=xcb "$OVK_BIN/test_editor_html_view"
