#pragma once

#include "core/LearningImportance.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <optional>

namespace quenmira {

// One committed evening correction with its context. Every field is fixed at creation except
// importance, which the user may change later.
struct LearningExample {
    QUuid id;
    QDateTime recordedAt;                // when the correction was committed
    int minuteOfDay = 0;                 // local minute of the day of recordedAt, 0..1439
    double warmth = 0;                   // selected warmth as shown (ambient extras included), 0..1
    double dimming = 0;                  // selected dimming as shown, 0..0.8
    std::optional<double> modelWarmth;   // selected warmth with the ambient extras removed, 0..1
    std::optional<double> modelDimming;  // the same for dimming, 0..0.8
    std::optional<double> ambientLux;    // smoothed lux at the time, finite and >= 0
    std::optional<double> ambientDarknessFactor; // 0..1
    std::optional<double> ambientExtraWarmth;    // 0..1
    std::optional<double> ambientExtraDimming;   // 0..0.8
    std::optional<double> recommendedWarmth;     // recommendation (ambient removed) when the correction began, 0..1
    std::optional<double> recommendedDimming;    // 0..0.8
    bool changedWarmth = true;
    bool changedDimming = true;
    LearningImportance importance = LearningImportance::normal;

    bool operator==(const LearningExample &) const = default;

    // The selected values learning uses: the model value when present, else the shown one.
    double learnedWarmth() const { return modelWarmth.value_or(warmth); }
    double learnedDimming() const { return modelDimming.value_or(dimming); }

    // One element of the "learning.examples" array. "recordedAt" is seconds since
    // 2001-01-01T00:00:00Z (a JSON number); "id" the 36-character UUID text; absent optionals
    // write no key.
    QJsonObject toJson() const;
    // Nothing when a required key is missing, null or mistyped, or "importance" is unknown.
    // Out-of-range numbers are clamped (lux: dropped); see the source for the exact rules.
    static std::optional<LearningExample> fromJson(const QJsonValue &value);

    // The whole array; decoding fails as a whole when any element fails.
    static QByteArray encodeList(const QList<LearningExample> &examples);
    static std::optional<QList<LearningExample>> decodeList(const QByteArray &data);

    // Stored date form: seconds since 2001-01-01T00:00:00Z.
    static double secondsSinceReferenceDate(const QDateTime &date);
    static QDateTime dateFromSecondsSinceReferenceDate(double seconds);
};

} // namespace quenmira
