#pragma once

#include "foundation/Scheduler.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace quenmira {

// Connects this process to the session bus without waiting for it. Qt connects in its bus thread
// and waits there, on every bus at once, for as long as the bus daemon does not answer its
// handshake (a daemon that is stopped is waited for without end): the caller of
// QDBusConnection::sessionBus() waits with it. So the connection is asked for on a thread of its
// own, and handed over on the thread that started it once the daemon answered, or failed. Until
// then nothing in this process may use D-Bus without waiting as well: Qt's own users included
// (its accessibility bridge connects when the first widget is made).
class SessionBusConnector : public QObject
{
    Q_OBJECT
public:
    using Connect = std::function<QDBusConnection()>;
    // After this long without an answer, one line says what waits for the bus.
    static constexpr Duration slowAnswer = std::chrono::seconds(2);

    // connect: makes the connection (production: QDBusConnection::sessionBus(); it runs on the
    // connector's thread). The line about a slow answer is timed on scheduler.
    explicit SessionBusConnector(Connect connect = defaultConnect(), Scheduler &scheduler = defaultScheduler(),
                                 QObject *parent = nullptr);
    ~SessionBusConnector() override;

    static Connect defaultConnect();

    void start();
    // The connection was asked for and Qt still waits for the daemon: then the process cannot end
    // the usual way either, for Qt waits for its bus thread when the process exits.
    bool isWaiting() const;

Q_SIGNALS:
    // Once, on the thread that started it: the connection, connected unless it failed.
    void answered(const QDBusConnection &bus);

private:
    struct Shared;
    Connect m_connect;
    Scheduler &m_scheduler;
    std::shared_ptr<Shared> m_shared;
    ScheduledCall m_slowAnswer;
};

} // namespace quenmira
