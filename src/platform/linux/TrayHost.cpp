#include "platform/linux/TrayHost.h"

#include "display/DisplayScope.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace quenmira {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    return atom ? atom->atom : XCB_NONE;
}

} // namespace

TrayHost::TrayHost(QObject *parent) : QObject(parent)
{
    followTraySelection();
}

TrayHost::~TrayHost() = default;

// The owner of the screen's tray selection is asked once, here; from then on the X server tells
// of every change (a new owner, the owner's window destroyed, its client gone) as an event. The
// selection is chosen before the owner is asked, so no change falls between the two.
void TrayHost::followTraySelection()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // Qt has agreed on a version of the extension on this connection already; saying it again
    // costs nothing, for the answer is not waited for.
    xcb_discard_reply(connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);

    const int screenNumber = DisplayScope::screenNumber(qEnvironmentVariable("DISPLAY"));
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem)
        return;
    const xcb_atom_t selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    if (selection == XCB_NONE)
        return;
    xcb_xfixes_select_selection_input(connection, screen.data->root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    m_traySelection = selection;
    m_selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    m_xembedTray = owner ? owner->owner : XCB_NONE;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool TrayHost::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_traySelection == XCB_NONE || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != m_selectionNotify)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_traySelection)
        return false;
    // The event names the new owner only when one set itself (or None); a destroyed window or a
    // closed client leaves the selection without one.
    const xcb_window_t owner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? notify->owner : XCB_NONE;
    if (std::exchange(m_xembedTray, owner) != owner)
        Q_EMIT changed();
    return false; // Qt sees the event as well
}

bool TrayHost::dock(QWindow *window) const
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || m_xembedTray == XCB_NONE || !window)
        return false;
    static const xcb_atom_t opcode = internAtom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = m_xembedTray;
    request.type = opcode;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
    request.data.data32[2] = uint32_t(window->winId());
    xcb_send_event(connection, 0, m_xembedTray, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&request));
    xcb_flush(connection);
    return true;
}

bool TrayHost::trayDrawsWithAlpha() const
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || m_xembedTray == XCB_NONE)
        return false;
    static const xcb_atom_t visualAtom = internAtom(connection, "_NET_SYSTEM_TRAY_VISUAL");
    const ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, m_xembedTray, visualAtom, XCB_ATOM_VISUALID, 0, 1),
                               nullptr),
        &std::free);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return false;
    const xcb_visualid_t visual = *static_cast<const xcb_visualid_t *>(xcb_get_property_value(property.get()));
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen))
        for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth))
            for (xcb_visualtype_iterator_t type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type))
                if (type.data->visual_id == visual)
                    return depth.data->depth == 32;
    return false;
}

void TrayHost::useTrayBackground(QWindow *window) const
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return;
    const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(connection, uint32_t(window->winId()), XCB_CW_BACK_PIXMAP, &parentRelative);
    xcb_flush(connection);
}

void TrayHost::followStatusNotifierHost(QDBusConnection bus)
{
    m_bus = std::move(bus);
    if (!m_bus.isConnected()) {
        setStatusNotifierHost(false);
        return;
    }
    auto *watcher = new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    setStatusNotifierHost(false);
                else
                    askWatcher();
            });
    // A host that registers or leaves while the watcher stays; matched by path and interface, so
    // that connecting asks nothing of the bus.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.connect(QString(), kWatcherPath, kWatcherService, QString::fromLatin1(signal), this, SLOT(askWatcher()));
    askWatcher();
}

// One question at a time: an event while it is out asks again once it is answered, so the last
// answer is at least as new as the last event.
void TrayHost::askWatcher()
{
    if (m_pending) {
        m_askAgain = true;
        return;
    }
    m_askAgain = false;
    QDBusMessage question = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // A watcher that is not running is not started for the question.
    question.setAutoStartService(false);
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(question, int(answerTimeout.count())), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_pending = nullptr;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No watcher, or one that does not say whether a host is there, has none; a question not
        // answered in time leaves the last answer standing (none before the first).
        bool host = m_statusNotifierHost.value_or(false);
        if (!reply.isError())
            host = reply.value().variant().toBool();
        else if (const QDBusError::ErrorType error = reply.error().type();
                 error == QDBusError::ServiceUnknown
                 || error == QDBusError::UnknownProperty || error == QDBusError::UnknownInterface
                 || error == QDBusError::UnknownObject)
            host = false;
        if (m_askAgain)
            askWatcher();
        else
            setStatusNotifierHost(host);
    });
}

void TrayHost::setStatusNotifierHost(std::optional<bool> host)
{
    if (std::exchange(m_statusNotifierHost, host) != host)
        Q_EMIT changed();
}

} // namespace quenmira
