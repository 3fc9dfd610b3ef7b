/*
 * Replays one learning step for warmth or dimming. of() picks the newest contribution that has a
 * rate for the effect, fills in values it lacks, and derives the difference, base rate and
 * confidence multiplier from them. The importance then decides the effective rate, and target()
 * turns that rate into the final target and into the one an Important correction would have
 * reached.
 */
#include "learningviews/LatestCalculation.h"

#include "core/ComfortLevel.h"
#include "learningviews/CorrectionResponse.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

QString title(LearningPreviewEffect effect)
{
    return effect == LearningPreviewEffect::warmth ? QStringLiteral("Warmth") : QStringLiteral("Dimming");
}

double LatestCalculation::importantRate(double baseRate, double multiplier, const LearningModelConfiguration &c)
{
    // The inner cap matters when the important multiplier is below 1: 0.9 × 1.2 is cut to 1, and ×
    // 0.5 gives 0.5 rather than 0.54. The minimum comes last and is not capped here; target()
    // clamps the rate itself.
    double r = std::min(std::min(baseRate * multiplier, 1.0) * c.importantMultiplier, 1.0);
    if (r < c.importantMinimumRate)
        r = c.importantMinimumRate;
    return r;
}

double LatestCalculation::target(double before, double difference, double rate, double selected, double maximum)
{
    // The difference is measured from the recommendation, which may not equal before, so a step
    // can overshoot. From 0.5 with difference 0.3 and rate 0.6 it reaches 0.68, and a selected
    // value of 0.6 holds it there. A before already beyond selected in the direction of the
    // difference is pulled back even at rate 0.
    double candidate = before + difference * std::clamp(rate, 0.0, 1.0);
    if (difference > 0)
        candidate = std::min(candidate, selected);
    else if (difference < 0)
        candidate = std::max(candidate, selected);
    return std::min(std::max(candidate, 0.0), maximum);
}

std::optional<LatestCalculation> LatestCalculation::of(const QList<PersonalizedAutomaticProfile::Contribution> &contributions,
                                                       LearningPreviewEffect effect,
                                                       const LearningModelConfiguration &c)
{
    const bool warmth = effect == LearningPreviewEffect::warmth;
    // The newest eligible one; of several recorded at the same instant the first in the profile's
    // order (the one stored later).
    const PersonalizedAutomaticProfile::Contribution *chosen = nullptr;
    for (const auto &contribution : contributions) {
        const auto &rate = warmth ? contribution.warmthLearningRate : contribution.dimmingLearningRate;
        // Only the presence of the stored rate counts; its value is not used, as the rate is
        // worked out again below.
        if (!rate)
            continue;
        if (!chosen || contribution.example.recordedAt > chosen->example.recordedAt)
            chosen = &contribution;
    }
    if (!chosen)
        return std::nullopt;

    const LearningExample &example = chosen->example;
    const double maximum = warmth ? 1.0 : ComfortLevel::maximumStrength;
    LatestCalculation calc;
    calc.recordedAt = example.recordedAt;
    calc.selected = warmth ? example.learnedWarmth() : example.learnedDimming();
    const std::optional<double> before = warmth ? chosen->warmthTargetBefore : chosen->dimmingTargetBefore;
    const std::optional<double> saved = warmth ? example.recommendedWarmth : example.recommendedDimming;
    // Falls back from the saved recommendation to the target before, then to the selected value,
    // which makes the difference 0.
    calc.recommendation = saved ? *saved : before.value_or(calc.selected);
    const double targetBefore = before.value_or(calc.recommendation);
    const std::optional<LearningConfidence> confidence = warmth ? chosen->warmthConfidence : chosen->dimmingConfidence;
    // Without a recorded confidence, 0 is used, so the multiplier becomes the one configured for
    // zero confidence.
    calc.confidence = confidence.value_or(LearningConfidence{0, c.mediumConfidenceThreshold, c.highConfidenceThreshold,
                                                             c.veryHighConfidenceThreshold});

    calc.difference = calc.selected - calc.recommendation;
    calc.baseRate = PersonalizedAutomaticProfile::baseLearningRate(calc.difference, c);
    calc.confidenceChange = PersonalizedAutomaticProfile::confidenceChange(calc.difference, c);
    const double multiplier = CorrectionResponse::multiplierAt(calc.confidence.value, c);
    calc.confidenceMultiplier = multiplier;
    calc.importance = example.importance;
    switch (example.importance) {
    case LearningImportance::oneTime:
        calc.importanceMultiplier = 0;
        calc.effectiveRate = 0;
        break;
    case LearningImportance::normal:
        calc.importanceMultiplier = 1;
        calc.effectiveRate = std::min(calc.baseRate * multiplier, 1.0);
        break;
    case LearningImportance::important:
        calc.importanceMultiplier = c.importantMultiplier;
        calc.effectiveRate = importantRate(calc.baseRate, multiplier, c);
        break;
    // Leaves the defaults, a multiplier of 1 and a rate of 0.
    case LearningImportance::count:
        break;
    }
    // With a target before and a recommendation of 0.4, a selected 0.6 and a rate of 0.6, this
    // gives 0.4 + 0.2 × 0.6 = 0.52.
    calc.finalTarget = target(targetBefore, calc.difference, calc.effectiveRate, calc.selected, maximum);
    calc.importantTarget =
        target(targetBefore, calc.difference, importantRate(calc.baseRate, multiplier, c), calc.selected, maximum);
    return calc;
}

} // namespace quenmira
