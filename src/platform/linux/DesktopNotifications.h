#pragma once

#include <QDBusConnection>
#include <QString>

namespace quenmira {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Does not wait for it; where there is no such service nothing is shown.
void showDesktopNotification(const QString &summary, const QString &body,
                             QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace quenmira
