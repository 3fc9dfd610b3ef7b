/*
 * Tests whether an X server is reachable by opening a connection and closing it straight away.
 */
#include "platform/linux/X11DisplayProbe.h"

#include <X11/Xlib.h>

namespace quenmira {

bool canOpenX11Display(const QByteArray &name)
{
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace quenmira
