#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace quenmira {

// The 25 tuning parameters of the learning algorithm. A correction's band is chosen by its size
// (|selected - recommended|): band 1 up to and including the first threshold, ..., band 5 above
// the fourth.
struct LearningModelConfiguration {
    double firstDifferenceThreshold = 0.03;
    double secondDifferenceThreshold = 0.08;
    double thirdDifferenceThreshold = 0.15;
    double fourthDifferenceThreshold = 0.25;
    double firstBaseRate = 0.5;
    double secondBaseRate = 0.6;
    double thirdBaseRate = 0.7;
    double fourthBaseRate = 0.8;
    double fifthBaseRate = 0.9;
    double firstConfidenceChange = 0.15;
    double secondConfidenceChange = 0.10;
    double thirdConfidenceChange = 0.0;
    double fourthConfidenceChange = -0.10;
    double fifthConfidenceChange = -0.20;
    double confidenceMultiplierAtZero = 1.2;
    double confidenceMultiplierAtFull = 0.8;
    double mediumConfidenceThreshold = 0.35;
    double highConfidenceThreshold = 0.70;
    double veryHighConfidenceThreshold = 0.85;
    double importantMultiplier = 1.25;
    double importantMinimumRate = 0.90;
    double directionalMinimumDifference = 0.02;
    double directionalSecondPenalty = 0.10;
    double directionalThirdPenalty = 0.15;
    double directionalFurtherPenalty = 0.20;

    bool operator==(const LearningModelConfiguration &) const = default;

    // The default values above, normalised.
    static const LearningModelConfiguration &defaults();

    // Brings every field into its range, in field order, so that each threshold sees the already
    // normalised one before it: the difference thresholds and the confidence thresholds end up
    // strictly increasing, at least 0.01 apart. A NaN or infinite field takes its default first.
    void normalize();

    // One JSON object with all 25 fields under their own names.
    QJsonObject toJson() const;
    QByteArray encode() const;
    // Every key is optional (missing or null: the default); a present non-number fails the whole
    // value. The result is normalised.
    static std::optional<LearningModelConfiguration> fromJson(const QJsonObject &object);
    static std::optional<LearningModelConfiguration> decode(const QByteArray &data);

    // The fields by name, in table order (JSON keys, normalisation order, editors).
    struct Field {
        const char *name;
        double LearningModelConfiguration::*member;
    };
    static const std::array<Field, 25> &fields();
};

} // namespace quenmira
