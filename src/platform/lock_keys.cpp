#include "platform/lock_keys.h"

#ifdef OVK_HAVE_X11
#include <QGuiApplication>

#include <X11/XKBlib.h>
#endif

namespace ovk {

std::optional<LockKeys> lockKeyState() {
#ifdef OVK_HAVE_X11
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // The keyboard's indicators by their standard names.
    auto indicator = [display](const char* name) {
        const Atom atom = XInternAtom(display, name, True);
        Bool on = False;
        return atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) &&
               on;
    };
    return LockKeys{indicator("Num Lock"), indicator("Caps Lock")};
#else
    return std::nullopt;
#endif
}

}  // namespace ovk
