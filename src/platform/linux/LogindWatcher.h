#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusPendingCallWatcher;

namespace quenmira {

class WorkspaceNotificationCenter;

// Follows logind on the system bus and posts what it sees as workspace events: PrepareForSleep(true)
// and (false) become will-sleep and did-wake; the user's session's Active property turning false
// or true becomes session resign and session active. Every call is asynchronous. Without a system
// bus or logind nothing is posted and the reason is logged once.
class LogindWatcher : public QObject
{
    Q_OBJECT
public:
    // connection: the system bus (tests pass a private one).
    explicit LogindWatcher(WorkspaceNotificationCenter &center, QDBusConnection connection = QDBusConnection::systemBus(),
                           QObject *parent = nullptr);
    ~LogindWatcher() override;

    // The session object followed, once found.
    QString sessionPath() const { return m_sessionPath; }
    std::optional<bool> sessionActive() const { return m_sessionActive; }

Q_SIGNALS:
    // The session's object path and its first Active value are known.
    void sessionFound(const QString &path);
    // No session can be followed (logged once with the reason).
    void sessionUnavailable(const QString &reason);

private Q_SLOTS:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void findSession();
    void sessionPathFound(QDBusPendingCallWatcher *call, bool byPid);
    void readActive();
    void setActive(bool active);
    void giveUp(const QString &reason);

    WorkspaceNotificationCenter &m_center;
    QDBusConnection m_connection;
    QString m_sessionPath;
    std::optional<bool> m_sessionActive;
};

} // namespace quenmira
