#include "platform/linux/X11WindowOwner.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace quenmira {

void clearX11WindowOwner(QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window || !window->handle())
        return;
    // No reply is waited for: the request goes out with the toolkit's next flush, made now.
    xcb_delete_property(x11->connection(), xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(x11->connection());
}

} // namespace quenmira
