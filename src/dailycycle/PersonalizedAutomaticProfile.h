#pragma once

#include "core/DailyCycleSettings.h"
#include "core/EveningSchedule.h"
#include "core/LearningConfidence.h"
#include "core/LearningExample.h"
#include "core/LearningModelConfiguration.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace quenmira {

// The learning algorithm: from the automatic schedule, the stored corrections and the tuning
// parameters it computes, separately for warmth and dimming, a learned night strength, a
// confidence and a record of how every example was used. A pure calculation, rebuilt whenever
// it is needed.
//
// Warmth learns only from examples that changed warmth, dimming only from those that changed
// dimming. Examples are applied oldest first; a target never moves past the value the user chose.
class PersonalizedAutomaticProfile
{
public:
    struct ConfidenceSnapshot {
        LearningConfidence warmth;
        LearningConfidence dimming;

        // The confidence to show after committing example: the lower of the confidences of the
        // effects it changed (warmth first on a tie); warmth when it changed neither.
        LearningConfidence message(const LearningExample &example) const;

        bool operator==(const ConfidenceSnapshot &) const = default;
    };

    // How one example was used. An effect's optional fields are present exactly when that effect
    // learned from the example.
    struct Contribution {
        LearningExample example;
        double effectiveWeight = 0; // the larger of the rates applied (0 when none)
        bool isUsed = false;
        QString status;
        std::optional<double> warmthLearningRate;
        std::optional<double> dimmingLearningRate;
        std::optional<LearningConfidence> warmthConfidence;
        std::optional<LearningConfidence> dimmingConfidence;
        std::optional<double> warmthTargetBefore;
        std::optional<double> dimmingTargetBefore;
        std::optional<double> warmthResultingTarget;
        std::optional<double> dimmingResultingTarget;

        bool operator==(const Contribution &) const = default;
    };

    // The result for one effect; the maps hold entries only for examples the effect learned from.
    struct AdaptiveEffectResult {
        double target = 0;
        LearningConfidence confidence;
        QHash<QUuid, double> ratesByExampleID;
        QHash<QUuid, LearningConfidence> confidenceByExampleID;
        QHash<QUuid, double> targetsBeforeExampleID;
        QHash<QUuid, double> targetsAfterExampleID;

        bool operator==(const AdaptiveEffectResult &) const = default;
    };

    // Which of an example's values belong to one effect.
    using SelectedValue = double (*)(const LearningExample &);
    using SavedRecommendation = std::optional<double> (*)(const LearningExample &);
    using ChangedFlag = bool (*)(const LearningExample &);

    // The status texts of a contribution.
    static const QString statusUsed;
    static const QString statusNoCorrection;
    static const QString statusNoChangedEffects;
    static const QString statusExcluded;
    static const QString statusPartiallyUsedLegacy;
    static const QString statusLegacyExcluded;

    // referenceDate and zone are accepted for the callers' convenience; they do not change the result.
    PersonalizedAutomaticProfile(const DailyCycleSettings &settings, const QList<LearningExample> &examples,
                                 const LearningModelConfiguration &configuration, const QDateTime &referenceDate,
                                 const QTimeZone &zone);

    EveningSchedule dimming;                 // automatic start and ramp-up, learned dimming night strength
    EveningSchedule warmth;                  // automatic start and ramp-up, learned warmth night strength
    QList<Contribution> contributions;       // one per example, newest first
    ConfidenceSnapshot confidence;

    bool operator==(const PersonalizedAutomaticProfile &) const = default;

    static AdaptiveEffectResult adaptiveEffect(double baseTarget, double maximum, const QList<LearningExample> &examples,
                                               const QDateTime &referenceDate,
                                               const LearningModelConfiguration &configuration, SelectedValue selected,
                                               SavedRecommendation savedRecommendation, ChangedFlag wasChanged);

    // The base rate and the confidence change of the band of |difference|.
    static double baseLearningRate(double difference, const LearningModelConfiguration &configuration);
    static double confidenceChange(double difference, const LearningModelConfiguration &configuration);

    // The latest example of the evening session that holds `at` (earliest in the list on a tie).
    // An instant before min(wake time, morning cutoff) belongs to the session of the day before.
    static std::optional<LearningExample> currentSessionPreference(const QList<LearningExample> &examples,
                                                                   const QDateTime &at, int wakeTimeMinutes,
                                                                   int morningCutoffMinutes, const QTimeZone &zone);
};

} // namespace quenmira
