#pragma once

#include "dailycycle/LocationManaging.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>

namespace quenmira {

// One-shot location through QtPositioning's GeoClue2 source (the system's GeoClue service over
// D-Bus). GeoClue has no separate permission step: its agent decides at each request, so the
// outcomes map onto authorisation and request results as follows:
//
//   no GeoClue2 source can be created           -> authorisation "restricted" (shown as denied)
//   a source exists                             -> authorisation "authorized always"; there is
//                                                  never a prompt to ask for, so requesting
//                                                  authorisation changes nothing
//   position delivered                          -> locationsUpdated with that position
//   AccessError (agent refused, or the service
//     or its client could not be reached)      -> locationFailed(denied)
//   UpdateTimeoutError (no fix in time)         -> locationFailed(locationUnknown), retried once
//                                                  by a silent refresh
//   ClosedError, UnknownSourceError, other      -> locationFailed(other)
//
// Each request asks for the coarsest accuracy the source offers (no satellites) and gives up after
// requestTimeoutMs.
class GeoClueLocationManager final : public LocationManaging
{
    Q_OBJECT
public:
    static constexpr int requestTimeoutMs = 30000;

    // Production: creates the "geoclue2" source, named to GeoClue by the application's desktop-file
    // name.
    explicit GeoClueLocationManager(QObject *parent = nullptr);
    // Tests: any source, or none. The manager takes ownership of source.
    explicit GeoClueLocationManager(QGeoPositionInfoSource *source, QObject *parent = nullptr);

    LocationAuthorizationStatus authorizationStatus() const override;
    void requestWhenInUseAuthorization() override {}
    void requestLocation() override;
    void stopUpdatingLocation() override;

private:
    void handlePosition(const QGeoPositionInfo &info);
    void handleError(QGeoPositionInfoSource::Error error);

    QPointer<QGeoPositionInfoSource> m_source;
    bool m_requestActive = false;
};

} // namespace quenmira
