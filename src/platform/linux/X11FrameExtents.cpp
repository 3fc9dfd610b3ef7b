/*
 * Learns the frame margins a window manager announces for a window and passes them to a listener.
 * create() yields an object only when Qt runs on X11, and it shares Qt's own XCB connection.
 * watch() installs a native event filter and, if the window manager supports it, asks for the
 * extents; the answer arrives later as a property change, which the filter picks up and
 * readExtents() turns into margins.
 */
#include "platform/linux/X11FrameExtents.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace quenmira {

namespace {

template <typename T>
struct FreeReply
{
    // XCB replies are allocated with malloc, so they must be released with free, not delete.
    void operator()(T *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

} // namespace

std::unique_ptr<X11FrameExtents> X11FrameExtents::create()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::unique_ptr<X11FrameExtents>(new X11FrameExtents(x11->connection()));
}

X11FrameExtents::X11FrameExtents(xcb_connection_t *connection) : m_connection(connection)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    m_root = screens.rem > 0 ? screens.data->root : 0;
    m_extentsAtom = atom("_NET_FRAME_EXTENTS");
}

X11FrameExtents::~X11FrameExtents()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

// Waits for the server's answer; a failed request gives XCB_ATOM_NONE, which
// windowManagerSupports() rejects.
std::uint32_t X11FrameExtents::atom(const char *name) const
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

bool X11FrameExtents::windowManagerSupports(std::uint32_t wanted) const
{
    if (!m_root || wanted == XCB_ATOM_NONE)
        return false;
    // The length counts 32-bit units, so at most 4096 atoms are read.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

bool X11FrameExtents::watch(QWindow *window, Listener listener)
{
    // winId() creates the native window if there is none yet, so the request below has a window to
    // name.
    m_window = std::uint32_t(window->winId());
    m_qwindow = window;
    m_listener = std::move(listener);
    QCoreApplication::instance()->installNativeEventFilter(this);

    const std::uint32_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
    // On false the filter stays installed, so a later change of the property still reaches the
    // listener.
    if (!windowManagerSupports(request))
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_window;
    message.type = request;
    // Goes to the root window with the substructure masks, which is how a window manager receives
    // client requests.
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // XCB buffers requests; without the flush this one could stay unsent.
    xcb_flush(m_connection);
    return true;
}

bool X11FrameExtents::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window == m_window && notify->atom == m_extentsAtom && notify->state == XCB_PROPERTY_NEW_VALUE)
        readExtents();
    return false; // the toolkit sees it as well
}

void X11FrameExtents::readExtents() const
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_window, m_extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Exactly four 32-bit values make 16 bytes; anything else is ignored and the listener isn't
    // called.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return;
    // Left, right, top, bottom.
    const auto *extents = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle two swap: 1, 2, 30, 4 becomes
    // QMargins(1, 30, 2, 4).
    const QMargins margins{int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])};
    // Queued, so the listener runs outside the event filter, and Qt drops the call if the window
    // is destroyed first.
    if (m_listener && m_qwindow)
        QMetaObject::invokeMethod(m_qwindow, [listener = m_listener, margins] { listener(margins); }, Qt::QueuedConnection);
}

} // namespace quenmira
