#pragma once

#include "core/ComfortLevel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quenmira {

// State of ambient adaptation. The raw strings are what the daily-cycle web page receives.
enum class AmbientLightStatus {
    inactive,
    waiting,
    available,
    holdingLastValue,
    stale,
    noEnabledSensors,
    unavailable,
    unsupported,
};

QString rawValue(AmbientLightStatus status);
// The status of a raw string; nothing for any other string.
std::optional<AmbientLightStatus> ambientLightStatusFromRawValue(QStringView raw);
// What the Ambient Light page shows for a status while no smoothed lux is known.
QString environmentText(AmbientLightStatus status);

// "%.1f lux" below 10, "%.0f lux" from 10 on, always with a full stop as decimal separator.
QString formatLux(double lux);

// One sensor in one read.
struct AmbientLightSensorReading
{
    QString id;                 // stable identity; the key of AmbientLightSettings::disabledSensorIDs
    QString name;               // shown to the user
    std::optional<double> lux;  // absent when the sensor gave no usable value

    // "No reading" when lux is absent, not finite or negative; otherwise formatLux(lux).
    QString readingLabel() const;

    bool operator==(const AmbientLightSensorReading &) const = default;
};

// The answer of one provider read. Reads never fail: there are sensors (at least one, sorted by
// name), the sensor system answered without any sensor, or there is no sensor system at all.
struct AmbientLightProviderResult
{
    enum class Kind { sensors, unavailable, unsupported };

    Kind kind = Kind::unavailable;
    QList<AmbientLightSensorReading> readings; // empty unless kind is sensors

    // A sensors result; an empty list gives unavailable, so a sensors result is never empty.
    static AmbientLightProviderResult sensors(QList<AmbientLightSensorReading> readings);
    static AmbientLightProviderResult unavailable() { return {Kind::unavailable, {}}; }
    static AmbientLightProviderResult unsupported() { return {Kind::unsupported, {}}; }

    // True only for sensors with at least one reading whose lux is present, finite and >= 0.
    bool hasUsableReading() const;

    bool operator==(const AmbientLightProviderResult &) const = default;
};

// The daily cycle's published state of ambient adaptation.
struct AmbientLightSnapshot
{
    AmbientLightStatus status = AmbientLightStatus::inactive;
    std::optional<double> rawLux;          // selected sensor's lux in the last usable read
    std::optional<double> smoothedLux;     // drives the adaptation
    double darknessFactor = 0;             // 0 to 1
    std::optional<QDateTime> lastUpdatedAt; // time of the last usable reading
    std::optional<QString> sourceName;     // name of the selected sensor
    std::optional<QString> selectedSensorID;
    QList<AmbientLightSensorReading> sensorReadings; // every sensor of the last read
    ComfortLevel baseLevel;                // the schedule's level before the extras
    ComfortLevel adjustedLevel;            // the level after the extras

    // formatLux(smoothedLux) when present, else the environment text of the status.
    QString environmentLabel() const;

    bool operator==(const AmbientLightSnapshot &) const = default;
};

} // namespace quenmira
