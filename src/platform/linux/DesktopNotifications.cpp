#include "platform/linux/DesktopNotifications.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace quenmira {

void showDesktopNotification(const QString &summary, const QString &body, QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app name, replaces id, icon, summary, body, actions, hints, timeout (-1: the server's).
    call << QStringLiteral("Quenmira") << uint(0) << QStringLiteral("quenmira") << summary << body << QStringList()
         << QVariantMap() << int(-1);
    bus.send(call);
}

} // namespace quenmira
