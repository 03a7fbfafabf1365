// The state of the Num Lock and Caps Lock keys, where the windowing system tells it.
#pragma once

#include <optional>

namespace ovk {

struct LockKeys {
    bool numLock = false;
    bool capsLock = false;
};

// The lock keys now; nothing where they cannot be read (an X11 display is needed: under
// Wayland, or without a display, applications are not told).
std::optional<LockKeys> lockKeyState();

}  // namespace ovk
