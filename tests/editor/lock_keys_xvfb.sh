#!/bin/sh
# The status bar's lock keys under a real X server: Num Lock and Caps Lock are locked on
# a fresh Xvfb (kept from resetting between its clients), then the window test reads them.
set -eu
exec xvfb-run -a -s "-noreset -screen 0 800x600x24" sh -c '
python3 - <<PY
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
num = x.XkbKeysymToModifiers(d, 0xff7f)  # the modifier of XK_Num_Lock
lock = 2                                 # LockMask: Caps Lock
x.XkbLockModifiers(d, 0x100, lock | num, lock | num)  # XkbUseCoreKbd
x.XSync(d, 0)
PY
QT_QPA_PLATFORM=xcb OVK_EXPECT_PANEL="INS NUM CAPS " \
  "$OVK_BIN/test_editor_status_keys" --gtest_filter=StatusKeys.LockKeysUnderX11
'
