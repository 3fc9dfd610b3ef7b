#pragma once

#include <QList>
#include <QObject>

namespace quenmira {

// Authorisation to use the location, with the values the location services report. A source may
// report a value outside this list; callers treat it as unknown.
enum class LocationAuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

// Why one location request failed.
enum class LocationError {
    locationUnknown, // no position could be found yet (worth one retry)
    denied,          // the user or the system refused
    other,           // anything else
};

// One position, in degrees, as the source delivered it (not checked).
struct LocationFix
{
    double latitude = 0;
    double longitude = 0;
};

// A one-shot location source. Each requestLocation() ends in exactly one locationsUpdated or
// locationFailed, delivered later on the main thread.
class LocationManaging : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual LocationAuthorizationStatus authorizationStatus() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void requestLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

Q_SIGNALS:
    void authorizationChanged(quenmira::LocationAuthorizationStatus status);
    void locationsUpdated(const QList<quenmira::LocationFix> &locations);
    void locationFailed(quenmira::LocationError error);
};

} // namespace quenmira
