#include "platform/lock_keys.h"

#ifdef OVK_HAVE_X11
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#endif

namespace ovk {

std::optional<LockKeys> lockKeyState() {
#ifdef OVK_HAVE_X11
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    XkbStateRec state;
    if (!display || XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    // The locked modifiers: Caps Lock is the Lock modifier; Num Lock is whichever modifier
    // the keyboard map gives the Num_Lock key.
    const unsigned numLock = XkbKeysymToModifiers(display, XK_Num_Lock);
    return LockKeys{numLock != 0 && (state.locked_mods & numLock) == numLock,
                    (state.locked_mods & LockMask) != 0};
#else
    return std::nullopt;
#endif
}

}  // namespace ovk
