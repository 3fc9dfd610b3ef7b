#pragma once

#include "dailycycle/LocationManaging.h"
#include "foundation/Scheduler.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>

#include <functional>

class QDBusError;
class QDBusMessage;

namespace quenmira {

// One-shot location from the system's GeoClue2 service, asked over D-Bus at city accuracy (all
// that the sunrise needs). Each request gets a client of its own: GetClient, DesktopId and
// RequestedAccuracyLevel set on it, Start, then the first LocationUpdated's location object is
// read; the client is stopped and deleted when the request ends, however it ends. Every call is
// asynchronous.
//
// GeoClue has no separate permission step (its agent decides at each request), so authorisation
// always reads "authorized always" and requesting it changes nothing. Outcomes:
//
//   location object read                        -> locationsUpdated with its latitude and longitude
//   no system bus, no GeoClue service, or
//     GeoClue refused the client (AccessDenied) -> locationFailed(denied)
//   no location within requestTimeout           -> locationFailed(locationUnknown)
//   any other D-Bus error                       -> locationFailed(other)
//
// Each failure is logged as one line.
class GeoClueLocationManager final : public LocationManaging, protected QDBusContext
{
    Q_OBJECT
public:
    static constexpr Duration requestTimeout = std::chrono::seconds(30);
    // GeoClue's accuracy levels: country 1, city 4, neighbourhood 5, street 6, exact 8.
    static constexpr quint32 cityAccuracyLevel = 4;

    // desktopId: the application's desktop-file ID, by which GeoClue and its agent know it.
    // connection: the system bus (tests pass a private one). The timeout runs on scheduler.
    explicit GeoClueLocationManager(QString desktopId, QDBusConnection connection = QDBusConnection::systemBus(),
                                    Scheduler &scheduler = defaultScheduler(), QObject *parent = nullptr);
    ~GeoClueLocationManager() override;

    LocationAuthorizationStatus authorizationStatus() const override
    {
        return LocationAuthorizationStatus::authorizedAlways;
    }
    void requestWhenInUseAuthorization() override {}
    void requestLocation() override;
    // Ends the request in progress without a result.
    void stopUpdatingLocation() override;

private Q_SLOTS:
    void locationUpdated(const QDBusObjectPath &oldLocation, const QDBusObjectPath &newLocation);

private:
    using ReplyHandler = std::function<void(const QDBusMessage &reply)>;
    // Calls GeoClue; a reply that arrives after its request ended is dropped, an error ends the
    // request as a failure.
    void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
              ReplyHandler handler);
    void clientFound(const QDBusMessage &reply);
    void fail(LocationError error, const QString &reason);
    void failWith(const QDBusError &error);
    // Ends the request: cancels the timeout, stops and deletes its client.
    void endRequest();

    QString m_desktopId;
    QDBusConnection m_connection;
    Scheduler &m_scheduler;
    quint64 m_request = 0;   // number of the newest request
    bool m_active = false;   // that request still waits for its result
    bool m_readingLocation = false; // its location object is being read
    QString m_service;       // GeoClue's unique bus name, once it answered
    QString m_clientPath;    // the request's client, once created
    ScheduledCall m_timeout;
};

} // namespace quenmira
