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

namespace quenmira {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool xembedTrayPresent()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const QByteArray selection =
        "_NET_SYSTEM_TRAY_S" + QByteArray::number(DisplayScope::screenNumber(qEnvironmentVariable("DISPLAY")));
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(selection.size()), selection.constData()),
                              nullptr),
        &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_NONE;
}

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
    if (!m_bus.isConnected())
        return;
    auto *watcher = new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { m_watcherOnBus = !newOwner.isEmpty(); });
    askTheBus();
}

TrayHost::~TrayHost() = default;

void TrayHost::ask(std::function<void(std::optional<bool>)> answer)
{
    if (xembedTrayPresent()) {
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
        if (!reply.isError())
            answer = m_watcherOnBus = reply.value();
        for (const auto &waiting : std::exchange(m_waiting, {}))
            waiting(answer);
    });
}

} // namespace quenmira
