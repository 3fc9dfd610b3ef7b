#pragma once

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace quenmira::testing {

// A private D-Bus daemon for one test, configured as a system or session bus that lets anyone own
// any name. The daemon is killed when the object goes away.
class PrivateDBus
{
public:
    enum class Kind { system, session };
    explicit PrivateDBus(Kind kind);
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus &) = delete;
    PrivateDBus &operator=(const PrivateDBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // The daemon's process (to stop and continue it); 0 when it does not run.
    qint64 processId() const { return m_process.processId(); }
    // A new connection of this process to the bus, under the given connection name.
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir m_dir;
    ChildProcess m_process;
    QString m_address;
    QString m_error;
};

// Stands in for logind on a private system bus: the manager at /org/freedesktop/login1 answers
// GetSession and GetSessionByPID with one session, whose Active property can be read and changed;
// PrepareForSleep is sent on request.
class StandInLogind : public QDBusVirtualObject
{
    Q_OBJECT
public:
    static QString sessionPath() { return QStringLiteral("/org/freedesktop/login1/session/_31"); }

    // Registers on connection and takes the name org.freedesktop.login1.
    explicit StandInLogind(QDBusConnection connection);
    ~StandInLogind() override;
    bool isRegistered() const { return m_registered; }

    void sendPrepareForSleep(bool start);
    // Changes Active and announces it with PropertiesChanged.
    void setSessionActive(bool active);
    // Announces Active as changed without its value, so a follower reads it again. Signals reach a
    // follower in the order sent: its read shows it has taken every signal sent before.
    void invalidateSessionActive();

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    QStringList calls;  // "Interface.Member" of each method call received

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_active = true;
};

// Stands in for a desktop's StatusNotifierWatcher on a private session bus: a host is registered
// (or registers later), and items that register are remembered by their service name.
class StandInStatusNotifierWatcher : public QDBusVirtualObject
{
    Q_OBJECT
public:
    // hostRegistered: whether a host is registered from the start.
    explicit StandInStatusNotifierWatcher(QDBusConnection connection, bool hostRegistered = true);
    ~StandInStatusNotifierWatcher() override;
    bool isRegistered() const { return m_registered; }

    // A host registers now, and the watcher says so (StatusNotifierHostRegistered).
    void registerHost();

    QStringList items;  // service names given to RegisterStatusNotifierItem (the sender's when a path)
    int hostQuestions = 0; // reads of IsStatusNotifierHostRegistered answered
    // Answers to the next reads of IsStatusNotifierHostRegistered, first first; then whether a
    // host registered.
    QList<bool> hostAnswers;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

Q_SIGNALS:
    void itemRegistered(const QString &service);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_hostRegistered = true;
};

// Stands in for a desktop's notification service (org.freedesktop.Notifications) on a private
// session bus: it keeps the summary of each notification it is asked to show.
class StandInNotifications : public QDBusVirtualObject
{
    Q_OBJECT
public:
    explicit StandInNotifications(QDBusConnection connection);
    ~StandInNotifications() override;
    bool isRegistered() const { return m_registered; }

    QStringList summaries;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

// Stands in for GeoClue2 on a private system bus. The manager hands out clients at
// /org/freedesktop/GeoClue2/Client/<n> (GetClient: one per caller until deleted; CreateClient: a
// new one each time). A client keeps the DesktopId and RequestedAccuracyLevel set on it (each
// property only with its own D-Bus type) and, when started, announces each of the stand-in's fixes
// in turn with LocationUpdated; a location object answers Latitude, Longitude, Accuracy and
// Timestamp. Start can be made to answer with an error instead.
class StandInGeoClue : public QDBusVirtualObject
{
    Q_OBJECT
public:
    struct Fix {
        double latitude = 0;
        double longitude = 0;
        double accuracy = 0; // metres
    };

    // Registers on connection and takes the name org.freedesktop.GeoClue2.
    explicit StandInGeoClue(QDBusConnection connection);
    ~StandInGeoClue() override;
    bool isRegistered() const { return m_registered; }

    QList<Fix> fixesAtStart;  // announced, in order, right after each Start
    QString startError;       // when set, the D-Bus error name Start answers with

    // Announces a fix to every started client (as GeoClue does when the position moves).
    void announce(const Fix &fix);

    // Each call received, e.g. "GetClient", "Set DesktopId", "Start", "GetAll
    // org.freedesktop.GeoClue2.Location", "Stop", "DeleteClient".
    QStringList calls;
    QString desktopId;                         // the last DesktopId set
    std::optional<quint32> requestedAccuracy;  // the last RequestedAccuracyLevel set

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QString newClient();
    void announceTo(const QString &client, const Fix &fix);

    QDBusConnection m_connection;
    bool m_registered = false;
    int m_nextClient = 1;
    int m_nextLocation = 1;
    QMap<QString, QString> m_clientOf;    // caller's unique name -> its GetClient client
    QStringList m_clients;                // every client not deleted
    QStringList m_started;                // clients between Start and Stop
    QMap<QString, QString> m_location;    // client -> its current location object
    QMap<QString, Fix> m_fixes;           // location object -> its fix
};

} // namespace quenmira::testing
