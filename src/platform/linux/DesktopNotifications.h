#pragma once

#include <QDBusConnection>
#include <QList>
#include <QPair>
#include <QString>

namespace quenmira {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Does not wait for it; where there is no such service nothing is shown.
void showDesktopNotification(const QString &summary, const QString &body, QDBusConnection bus);

// Desktop notifications told before the session bus answered wait for it, in order.
class DesktopNotifier
{
public:
    void show(const QString &summary, const QString &body);
    // The session bus answered (connected or not): what waited is shown, and from now on at once.
    void busAnswered(const QDBusConnection &bus);

private:
    QDBusConnection m_bus{QString()};
    bool m_answered = false;
    QList<QPair<QString, QString>> m_waiting;
};

} // namespace quenmira
