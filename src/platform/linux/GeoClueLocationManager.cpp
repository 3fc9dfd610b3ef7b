#include "platform/linux/GeoClueLocationManager.h"

#include "foundation/Logging.h"

#include <QGuiApplication>

namespace quenmira {

namespace {

QGeoPositionInfoSource *createGeoClueSource(QObject *parent)
{
    QString desktopId = QGuiApplication::desktopFileName();
    if (desktopId.isEmpty())
        desktopId = QStringLiteral("quenmira");
    QVariantMap parameters;
    parameters.insert(QStringLiteral("desktopId"), desktopId);
    QGeoPositionInfoSource *source = QGeoPositionInfoSource::createSource(QStringLiteral("geoclue2"), parameters, parent);
    if (!source)
        qCInfo(lcLifecycle, "No GeoClue location source is available: local sunrise uses saved coordinates only");
    return source;
}

} // namespace

GeoClueLocationManager::GeoClueLocationManager(QObject *parent)
    : GeoClueLocationManager(createGeoClueSource(nullptr), parent)
{
}

GeoClueLocationManager::GeoClueLocationManager(QGeoPositionInfoSource *source, QObject *parent)
    : LocationManaging(parent)
    , m_source(source)
{
    if (!m_source)
        return;
    m_source->setParent(this);
    // City-level is all the sunrise needs; the source's coarsest choice is "no satellites".
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &GeoClueLocationManager::handlePosition);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, &GeoClueLocationManager::handleError);
}

LocationAuthorizationStatus GeoClueLocationManager::authorizationStatus() const
{
    return m_source ? LocationAuthorizationStatus::authorizedAlways : LocationAuthorizationStatus::restricted;
}

void GeoClueLocationManager::requestLocation()
{
    if (!m_source) {
        // Keep the contract of one asynchronous result per request.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT locationFailed(LocationError::denied); }, Qt::QueuedConnection);
        return;
    }
    m_requestActive = true;
    m_source->requestUpdate(requestTimeoutMs);
}

void GeoClueLocationManager::stopUpdatingLocation()
{
    // The source finishes its one request by itself; its result is no longer wanted.
    m_requestActive = false;
}

void GeoClueLocationManager::handlePosition(const QGeoPositionInfo &info)
{
    if (!m_requestActive)
        return;
    m_requestActive = false;
    const QGeoCoordinate c = info.coordinate();
    Q_EMIT locationsUpdated({LocationFix{c.latitude(), c.longitude()}});
}

void GeoClueLocationManager::handleError(QGeoPositionInfoSource::Error error)
{
    if (!m_requestActive || error == QGeoPositionInfoSource::NoError)
        return;
    m_requestActive = false;
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        Q_EMIT locationFailed(LocationError::denied);
        return;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        Q_EMIT locationFailed(LocationError::locationUnknown);
        return;
    default:
        Q_EMIT locationFailed(LocationError::other);
        return;
    }
}

} // namespace quenmira
