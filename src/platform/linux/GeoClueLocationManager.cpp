/*
 * Runs one location request at a time as a chain of asynchronous D-Bus calls, each started by the
 * reply to the one before. All calls go through call(), which drops replies of a request that is
 * over and turns errors into a failure. The chain ends in a location read, an error, the timeout
 * or a stop, and each of these passes through endRequest(), which clears the shared state and
 * removes the client. The request number and the active flag together tell whether a late reply
 * still counts.
 */
#include "platform/linux/GeoClueLocationManager.h"

#include "foundation/Logging.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <limits>

namespace quenmira {

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

GeoClueLocationManager::GeoClueLocationManager(QString desktopId, QDBusConnection connection, Scheduler &scheduler,
                                               QObject *parent)
    : LocationManaging(parent)
    , m_desktopId(std::move(desktopId))
    , m_connection(std::move(connection))
    , m_scheduler(scheduler)
{
}

GeoClueLocationManager::~GeoClueLocationManager()
{
    endRequest();
}

void GeoClueLocationManager::requestLocation()
{
    // A request still running is dropped without a signal, and its client is removed before the
    // new number is taken.
    endRequest();
    ++m_request;
    m_active = true;
    // One timer covers the whole chain, from GetClient to the reading of the location, and is not
    // restarted between steps.
    m_timeout = m_scheduler.after(requestTimeout, [this] {
        fail(LocationError::locationUnknown,
             QStringLiteral("GeoClue found no location within %1 s")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(requestTimeout).count()));
    });
    call(kManagerPath, kManagerInterface, QStringLiteral("GetClient"), {},
         [this](const QDBusMessage &reply) { clientFound(reply); });
}

void GeoClueLocationManager::clientFound(const QDBusMessage &reply)
{
    // Signals are matched on GeoClue's unique name, which needs no look-up on the bus.
    m_service = reply.service();
    m_clientPath = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    // Subscribed before Start is sent, so that the first LocationUpdated cannot slip past.
    m_connection.connect(m_service, m_clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                         SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // Set expects its value as a D-Bus variant, hence the QDBusVariant wrapper; a bare string
    // would be sent with the wrong signature. The lambda is copied into the reply handler below
    // because this local is gone by the time the reply arrives.
    const auto set = [this](const QString &property, const QVariant &value, ReplyHandler next) {
        call(m_clientPath, kPropertiesInterface, QStringLiteral("Set"),
             {kClientInterface, property, QVariant::fromValue(QDBusVariant(value))}, std::move(next));
    };
    set(QStringLiteral("DesktopId"), m_desktopId, [this, set](const QDBusMessage &) {
        set(QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(cityAccuracyLevel), [this](const QDBusMessage &) {
            // Start goes out only after both properties were accepted. Its handler is empty
            // because the position comes by signal; the reply matters only when it is an error,
            // which ends the request.
            call(m_clientPath, kClientInterface, QStringLiteral("Start"), {}, [](const QDBusMessage &) {});
        });
    });
}

// message() is valid only during a call from D-Bus, so calledFromDBus() must be tested before the
// path is compared.
void GeoClueLocationManager::locationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newLocation)
{
    // The first location answers the request; a late signal of an earlier client answers nothing.
    if (!calledFromDBus() || !m_active || m_readingLocation || message().path() != m_clientPath)
        return;
    // Set before the asynchronous read, so a second LocationUpdated arriving meanwhile does not
    // start another one. endRequest() resets it.
    m_readingLocation = true;
    call(newLocation.path(), kPropertiesInterface, QStringLiteral("GetAll"), {kLocationInterface},
         [this](const QDBusMessage &reply) {
             const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
             // A missing coordinate is not a position: the controller rejects NaN.
             constexpr double missing = std::numeric_limits<double>::quiet_NaN();
             const LocationFix fix{properties.value(QStringLiteral("Latitude"), missing).toDouble(),
                                   properties.value(QStringLiteral("Longitude"), missing).toDouble()};
             // Ended before the signal: a receiver may call requestLocation() from its slot, and
             // ending afterwards would cancel that new request.
             endRequest();
             Q_EMIT locationsUpdated({fix});
         });
}

void GeoClueLocationManager::stopUpdatingLocation()
{
    endRequest();
}

void GeoClueLocationManager::call(const QString &path, const QString &interface, const QString &method,
                                  const QVariantList &arguments, ReplyHandler handler)
{
    // Until the first reply the well-known name is used; later calls go to the unique name that
    // owns the client.
    QDBusMessage message = QDBusMessage::createMethodCall(m_service.isEmpty() ? kService : m_service, path, interface,
                                                          method);
    message.setArguments(arguments);
    if (!m_connection.isConnected()) {
        // A call without a bus has no watcher to report it; it fails on a later turn all the same.
        QMetaObject::invokeMethod(
            this,
            [this, request = m_request] {
                // The same test as for real replies: a request stopped or replaced before this
                // turn reports nothing.
                if (request == m_request && m_active)
                    failWith(QDBusError(QDBusError::Disconnected, m_connection.lastError().message()));
            },
            Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request = m_request, handler = std::move(handler)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                // Both tests are needed. If request 1 is stopped and request 2 begins, m_active is
                // true again, and only 1 != 2 reveals the late reply.
                if (request != m_request || !m_active)
                    return;
                if (w->isError())
                    failWith(w->error());
                else
                    handler(w->reply());
            });
}

void GeoClueLocationManager::failWith(const QDBusError &error)
{
    // The three cases in which the service cannot be used at all count as denied; an error such as
    // NoReply falls to the default and is reported as other.
    switch (error.type()) {
    case QDBusError::Disconnected:
        fail(LocationError::denied, QStringLiteral("no system bus (%1)").arg(error.message()));
        return;
    case QDBusError::ServiceUnknown:
        fail(LocationError::denied, QStringLiteral("GeoClue is not available (%1)").arg(error.message()));
        return;
    case QDBusError::AccessDenied:
        fail(LocationError::denied, QStringLiteral("GeoClue refused it (%1)").arg(error.message()));
        return;
    default:
        fail(LocationError::other, QStringLiteral("GeoClue answered %1: %2").arg(error.name(), error.message()));
        return;
    }
}

void GeoClueLocationManager::fail(LocationError error, const QString &reason)
{
    if (!m_active)
        return;
    // The state is cleared before the signal here too, so a receiver can retry at once.
    endRequest();
    qCInfo(lcLifecycle, "Location request %s: %s", error == LocationError::denied ? "denied" : "failed",
           qPrintable(reason));
    Q_EMIT locationFailed(error);
}

void GeoClueLocationManager::endRequest()
{
    m_active = false;
    m_readingLocation = false;
    m_timeout.cancel();
    // No client was recorded, so there is nothing to stop. A second call also returns here, since
    // the path is cleared below.
    if (m_clientPath.isEmpty())
        return;
    m_connection.disconnect(m_service, m_clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                            SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // No answer is awaited: the client goes whatever GeoClue replies.
    m_connection.send(QDBusMessage::createMethodCall(m_service, m_clientPath, kClientInterface, QStringLiteral("Stop")));
    // Deletion is asked of the manager, not the client, and is sent after Stop on the same
    // connection.
    QDBusMessage deleteClient =
        QDBusMessage::createMethodCall(m_service, kManagerPath, kManagerInterface, QStringLiteral("DeleteClient"));
    deleteClient << QVariant::fromValue(QDBusObjectPath(m_clientPath));
    m_connection.send(deleteClient);
    m_clientPath.clear();
    // With the unique name forgotten, the next request addresses the well-known name again and so
    // finds a service that has restarted.
    m_service.clear();
}

} // namespace quenmira
