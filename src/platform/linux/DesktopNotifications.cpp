/*
 * Sends desktop notifications over D-Bus and holds back those raised before a connection is known.
 * show() queues until busAnswered() hands over the bus; that call sends the queue in order, and
 * later ones go straight out.
 */
#include "platform/linux/DesktopNotifications.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace quenmira {

void showDesktopNotification(const QString &summary, const QString &body, QDBusConnection bus)
{
    // Without a connection the notification is dropped silently, queued ones included.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app name, replaces id, icon, summary, body, actions, hints, timeout (-1: the server's).
    call << QStringLiteral("Quenmira") << uint(0) << QStringLiteral("quenmira") << summary << body << QStringList()
         << QVariantMap() << int(-1);
    // Does not wait for the reply, so the caller is not blocked.
    bus.send(call);
}

void DesktopNotifier::show(const QString &summary, const QString &body)
{
    if (m_answered)
        showDesktopNotification(summary, body, m_bus);
    else
        m_waiting.append({summary, body});
}

void DesktopNotifier::busAnswered(const QDBusConnection &bus)
{
    m_bus = bus;
    m_answered = true;
    // Empties the queue before sending, so a second call does not repeat old notifications.
    for (const auto &[summary, body] : std::exchange(m_waiting, {}))
        showDesktopNotification(summary, body, m_bus);
}

} // namespace quenmira
