#pragma once

#include "core/LearningConfidence.h"
#include "core/LearningImportance.h"
#include "core/LearningModelConfiguration.h"
#include "dailycycle/PersonalizedAutomaticProfile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quenmira {

// The effect the confidence chart and the latest calculation show.
enum class LearningPreviewEffect { warmth, dimming };

// "Warmth", "Dimming".
QString title(LearningPreviewEffect effect);

// The learning step of the newest saved correction the model learned from for one effect,
// worked out again with the configuration in force now.
struct LatestCalculation {
    QDateTime recordedAt;
    double recommendation = 0;
    double selected = 0;
    double difference = 0;          // selected − recommendation
    double baseRate = 0;
    double confidenceChange = 0;
    LearningConfidence confidence;  // as the learned profile records it for this example
    double confidenceMultiplier = 0;
    LearningImportance importance = LearningImportance::normal;
    double importanceMultiplier = 1;
    double effectiveRate = 0;
    double finalTarget = 0;
    double importantTarget = 0;     // the target had the correction been marked Important

    bool operator==(const LatestCalculation &) const = default;

    // Nothing when no contribution carries a rate for the effect.
    static std::optional<LatestCalculation> of(const QList<PersonalizedAutomaticProfile::Contribution> &contributions,
                                               LearningPreviewEffect effect,
                                               const LearningModelConfiguration &configuration);

    // The rate for an Important correction: capped at 1 before and after the multiplier, then
    // raised to the minimum.
    static double importantRate(double baseRate, double multiplier, const LearningModelConfiguration &configuration);
    // The target after moving by difference × rate from before, never past selected, within 0 … maximum.
    static double target(double before, double difference, double rate, double selected, double maximum);
};

} // namespace quenmira
