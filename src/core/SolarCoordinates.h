#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenmira {

// A place on Earth in degrees: latitude north positive (-90 to 90), longitude east positive
// (-180 to 180).
struct SolarCoordinates {
    double latitude = 0;
    double longitude = 0;

    // Checked construction: nothing unless both numbers are finite and within their ranges.
    static std::optional<SolarCoordinates> make(double latitude, double longitude);

    // {"latitude": number, "longitude": number}. Decoding takes the numbers as they are (no range
    // check) and fails when either is missing or not a number.
    QJsonObject toJson() const;
    static std::optional<SolarCoordinates> fromJson(const QJsonObject &object);

    bool operator==(const SolarCoordinates &) const = default;
};

// Where saved coordinates came from; stored by its raw string.
enum class SolarLocationSource { manual, system };

QString rawValue(SolarLocationSource source);
std::optional<SolarLocationSource> solarLocationSourceFromRawValue(QStringView raw);

// The saved location used for local sunrise.
struct SolarLocationSettings {
    std::optional<SolarCoordinates> coordinates;
    std::optional<SolarLocationSource> source;
    std::optional<QDateTime> updatedAt;

    static SolarLocationSettings empty() { return {}; }

    bool operator==(const SolarLocationSettings &) const = default;
};

} // namespace quenmira
