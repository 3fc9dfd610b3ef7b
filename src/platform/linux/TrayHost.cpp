#include "platform/linux/TrayHost.h"

#include "display/DisplayScope.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace quenmira {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Qt's icon, shown as a StatusNotifierItem, sits at /StatusNotifierItem on a bus connection of its
// own, "org.kde.StatusNotifierItem-<pid>-<n>" (n counts Qt's tray icons, those it makes to answer
// a question included). Looking it up asks nothing of the bus.
bool qtShowsStatusNotifierItem()
{
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 1; n <= 32; ++n) {
        const QDBusConnection connection(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(n));
        if (connection.isConnected() && connection.objectRegisteredAt(QStringLiteral("/StatusNotifierItem")))
            return true;
    }
    return false;
}

} // namespace

TrayHost::TrayHost(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    followTraySelection();
    if (!m_bus.isConnected())
        return;
    auto *watcher = new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                const bool there = !newOwner.isEmpty();
                if (std::exchange(m_watcherOnBus, there) != there)
                    Q_EMIT changed();
            });
    askTheBus();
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
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom)
        return;
    xcb_xfixes_select_selection_input(connection, screen.data->root, atom->atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
    m_traySelection = atom->atom;
    m_selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    m_xembedTray = owner && owner->owner != XCB_NONE;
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
    const bool owned = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
    if (std::exchange(m_xembedTray, owned) != owned)
        Q_EMIT changed();
    return false; // Qt sees the event as well
}

void TrayHost::ask(std::function<void(std::optional<bool>)> answer)
{
    if (m_xembedTray) {
        answer(true);
        return;
    }
    m_statusNotifierItem = m_statusNotifierItem || qtShowsStatusNotifierItem();
    if (!m_statusNotifierItem || !m_bus.isConnected()) {
        answer(false);
        return;
    }
    if (m_watcherOnBus) {
        answer(*m_watcherOnBus);
        return;
    }
    m_waiting.push_back(std::move(answer));
    askTheBus();
}

void TrayHost::askTheBus()
{
    if (m_pending)
        return;
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    question << kWatcherService;
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(question, int(answerTimeout.count())), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_pending = nullptr;
        const QDBusPendingReply<bool> reply = *call;
        // The reply is at least as new as every NameOwnerChanged signal that came before it.
        std::optional<bool> answer;
        const std::optional<bool> before = m_watcherOnBus;
        if (!reply.isError())
            answer = m_watcherOnBus = reply.value();
        for (const auto &waiting : std::exchange(m_waiting, {}))
            waiting(answer);
        if (m_watcherOnBus != before)
            Q_EMIT changed();
    });
}

} // namespace quenmira
