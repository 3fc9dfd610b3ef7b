#pragma once

#include "widgets/WindowFrameExtents.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace quenmira {

// The window manager's _NET_FRAME_EXTENTS of a window of this application on X11. Before the
// window is mapped it asks the window manager for its estimate (_NET_REQUEST_FRAME_EXTENTS, when
// the window manager lists it as supported); each change of the property reaches the listener.
// It uses the toolkit's own X connection and sees its events through a native event filter; the
// listener is called on a later turn of the event loop, once the toolkit has seen the change too.
class X11FrameExtents final : public WindowFrameExtents, public QAbstractNativeEventFilter
{
public:
    // Nothing when the application does not run on X11.
    static std::unique_ptr<X11FrameExtents> create();
    ~X11FrameExtents() override;

    bool watch(QWindow *window, Listener listener) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    explicit X11FrameExtents(xcb_connection_t *connection);
    std::uint32_t atom(const char *name) const;
    bool windowManagerSupports(std::uint32_t atom) const;
    void readExtents() const;

    xcb_connection_t *m_connection;
    std::uint32_t m_root = 0;
    std::uint32_t m_extentsAtom = 0;
    std::uint32_t m_window = 0;
    QPointer<QWindow> m_qwindow;
    Listener m_listener;
};

} // namespace quenmira
