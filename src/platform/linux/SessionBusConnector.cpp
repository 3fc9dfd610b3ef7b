#include "platform/linux/SessionBusConnector.h"

#include "foundation/Logging.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace quenmira {

// What the connecting thread shares with the connector: the connector is told only while it still
// exists, which the mutex makes sure of.
struct SessionBusConnector::Shared {
    std::mutex mutex;
    SessionBusConnector *connector = nullptr;
    std::atomic<bool> waiting = false;
};

SessionBusConnector::SessionBusConnector(Connect connect, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_connect(std::move(connect)), m_scheduler(scheduler), m_shared(std::make_shared<Shared>())
{
    m_shared->connector = this;
}

SessionBusConnector::~SessionBusConnector()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->connector = nullptr;
}

SessionBusConnector::Connect SessionBusConnector::defaultConnect()
{
    return [] { return QDBusConnection::sessionBus(); };
}

bool SessionBusConnector::isWaiting() const
{
    return m_shared->waiting;
}

void SessionBusConnector::start()
{
    if (m_shared->waiting)
        return;
    m_shared->waiting = true;
    m_slowAnswer = m_scheduler.after(slowAnswer, [] {
        qCInfo(lcLifecycle, "The session bus does not answer yet; what needs it joins when it does");
    });
    // The thread may outlive the connector, and the process (which then ends without waiting).
    std::thread([connect = m_connect, shared = m_shared] {
        const QDBusConnection bus = connect();
        shared->waiting = false;
        const std::lock_guard lock(shared->mutex);
        if (shared->connector)
            QMetaObject::invokeMethod(shared->connector, [connector = shared->connector, bus] {
                // Told only after the line that said it did not answer yet.
                if (!std::exchange(connector->m_slowAnswer, {}).isPending())
                    qCInfo(lcLifecycle, "The session bus answered");
                Q_EMIT connector->answered(bus);
            }, Qt::QueuedConnection);
    }).detach();
}

} // namespace quenmira
