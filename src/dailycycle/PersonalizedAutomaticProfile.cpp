/*
 * Learns one night strength for warmth and one for dimming by replaying the stored corrections in
 * time order. The constructor runs adaptiveEffect twice with different accessors, and the runs
 * share no state. Their per-example maps are then joined by example id into contributions, where a
 * missing entry means that the effect did not learn from that example. currentSessionPreference
 * stands apart from this: it looks up a single correction and uses no learned value.
 */
#include "dailycycle/PersonalizedAutomaticProfile.h"

#include "core/ComfortLevel.h"
#include "foundation/Json.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace quenmira {

const QString PersonalizedAutomaticProfile::statusUsed = QStringLiteral("Used");
const QString PersonalizedAutomaticProfile::statusNoCorrection = QStringLiteral("No correction");
const QString PersonalizedAutomaticProfile::statusNoChangedEffects = QStringLiteral("No changed effects");
const QString PersonalizedAutomaticProfile::statusExcluded = QStringLiteral("Excluded from Learning");
const QString PersonalizedAutomaticProfile::statusPartiallyUsedLegacy =
    QStringLiteral("Partially used \u2014 legacy data excluded");
const QString PersonalizedAutomaticProfile::statusLegacyExcluded = QStringLiteral("Legacy \u2014 excluded from v5 Learning");

namespace {

int band(double difference, const LearningModelConfiguration &c)
{
    const double a = std::abs(difference);
    if (a <= c.firstDifferenceThreshold)
        return 1;
    if (a <= c.secondDifferenceThreshold)
        return 2;
    if (a <= c.thirdDifferenceThreshold)
        return 3;
    if (a <= c.fourthDifferenceThreshold)
        return 4;
    return 5;
}

double clampUnit(double v, double maximum)
{
    return clampFinite(v, 0, maximum, 0);
}

LearningConfidence confidenceOf(double value, const LearningModelConfiguration &c)
{
    return {value, c.mediumConfidenceThreshold, c.highConfidenceThreshold, c.veryHighConfidenceThreshold};
}

// Indices of the examples ordered by recordedAt, oldest first; equal dates keep list order.
std::vector<qsizetype> chronological(const QList<LearningExample> &examples)
{
    std::vector<qsizetype> order(size_t(examples.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stability matters because each learning step starts from the result of the one before, so
    // swapping two examples with equal dates could change the target.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return examples[a].recordedAt < examples[b].recordedAt; });
    return order;
}

// The end minute itself opens the new session: with endMinutes 360, 05:59:59 on the 10th still
// counts to the 9th, and 06:00 counts to the 10th. An invalid zone is read as UTC.
QDate sessionDay(const QDateTime &instant, int endMinutes, const QTimeZone &zone)
{
    const QDateTime local = instant.toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    const QTime t = local.time();
    const QDate day = local.date();
    return t.hour() * 60 + t.minute() < endMinutes ? day.addDays(-1) : day;
}

} // namespace

double PersonalizedAutomaticProfile::baseLearningRate(double difference, const LearningModelConfiguration &c)
{
    switch (band(difference, c)) {
    case 1:
        return c.firstBaseRate;
    case 2:
        return c.secondBaseRate;
    case 3:
        return c.thirdBaseRate;
    case 4:
        return c.fourthBaseRate;
    default:
        return c.fifthBaseRate;
    }
}

double PersonalizedAutomaticProfile::confidenceChange(double difference, const LearningModelConfiguration &c)
{
    switch (band(difference, c)) {
    case 1:
        return c.firstConfidenceChange;
    case 2:
        return c.secondConfidenceChange;
    case 3:
        return c.thirdConfidenceChange;
    case 4:
        return c.fourthConfidenceChange;
    default:
        return c.fifthConfidenceChange;
    }
}

PersonalizedAutomaticProfile::AdaptiveEffectResult PersonalizedAutomaticProfile::adaptiveEffect(
    double baseTarget, double maximum, const QList<LearningExample> &examples, const QDateTime & /*referenceDate*/,
    const LearningModelConfiguration &c, SelectedValue selected, SavedRecommendation savedRecommendation,
    ChangedFlag wasChanged)
{
    AdaptiveEffectResult result;
    double target = clampUnit(baseTarget, maximum);
    double confidence = 0;
    int direction = 0;
    int runLength = 0;

    for (qsizetype index : chronological(examples)) {
        const LearningExample &example = examples[index];
        const std::optional<double> recommendation = savedRecommendation(example);
        // A skipped example leaves the target, the confidence and the direction run as they were
        // and gets no map entry, which is how the constructor sees that it was not used.
        if (example.importance == LearningImportance::oneTime || !wasChanged(example) || !recommendation)
            continue;
        const double s = clampUnit(selected(example), maximum);
        // Measured against the recommendation saved with the example, not against the running
        // target, so later learning does not change the size of an old correction.
        const double d = s - *recommendation;
        // A difference that is not a number carries nothing to learn from.
        if (d == 0 || !std::isfinite(d))
            continue;
        const double a = std::abs(d);

        double c1 = confidence + confidenceChange(a, c);
        // Repeated corrections in one direction are charged a penalty. With signs +, +, +, -, +
        // the penalties are none, second, third, none, none, because a change of direction
        // restarts the run at 1. Differences below the minimum neither extend nor break a run.
        if (a >= c.directionalMinimumDifference) {
            const int sign = d > 0 ? 1 : -1;
            if (sign == direction) {
                ++runLength;
                if (runLength == 2)
                    c1 -= c.directionalSecondPenalty;
                else if (runLength == 3)
                    c1 -= c.directionalThirdPenalty;
                else if (runLength >= 4)
                    c1 -= c.directionalFurtherPenalty;
            } else {
                direction = sign;
                runLength = 1;
            }
        }
        // Clamped after both the band change and the penalty, and before the rate is computed, so
        // an example already influences its own rate.
        confidence = std::clamp(c1, 0.0, 1.0);

        // Linear between the two end values: with 1.5 at zero and 0.5 at full, a confidence of
        // 0.25 gives 1.25.
        const double multiplier =
            c.confidenceMultiplierAtZero + confidence * (c.confidenceMultiplierAtFull - c.confidenceMultiplierAtZero);
        double rate = std::min(baseLearningRate(a, c) * multiplier, 1.0);
        if (example.importance == LearningImportance::important) {
            // The floor comes last so that it also lifts small rates: with a multiplier of 2 and a
            // minimum of 0.5, a rate of 0.1 becomes 0.2 and then 0.5, while 0.4 becomes 0.8.
            rate = std::min(rate * c.importantMultiplier, 1.0);
            rate = std::max(rate, c.importantMinimumRate);
        }

        // Must be stored before target is reassigned below. The maps are keyed by id and insert
        // replaces, so if two examples share an id, the values of the later one remain.
        result.targetsBeforeExampleID.insert(example.id, target);
        // Recommended 0.5, selected 0.7, target 0.4 and rate 0.5 move the target to 0.5. If the
        // target already lies beyond s, the limit below brings it back to s whatever the rate:
        // target 0.8 with recommended 0.5 and selected 0.6 ends at 0.6.
        double next = target + d * rate;
        // Never past the value the user selected.
        next = d > 0 ? std::min(next, s) : std::max(next, s);
        target = clampUnit(next, maximum);

        result.ratesByExampleID.insert(example.id, rate);
        result.confidenceByExampleID.insert(example.id, confidenceOf(confidence, c));
        result.targetsAfterExampleID.insert(example.id, target);
    }

    result.target = target;
    result.confidence = confidenceOf(std::clamp(confidence, 0.0, 1.0), c);
    return result;
}

PersonalizedAutomaticProfile::PersonalizedAutomaticProfile(const DailyCycleSettings &settings,
                                                           const QList<LearningExample> &examples,
                                                           const LearningModelConfiguration &configuration,
                                                           const QDateTime &referenceDate, const QTimeZone & /*zone*/)
{
    const AdaptiveEffectResult warmthResult = adaptiveEffect(
        settings.automaticWarmthNightStrength, 1.0, examples, referenceDate, configuration,
        [](const LearningExample &e) { return e.learnedWarmth(); },
        [](const LearningExample &e) { return e.recommendedWarmth; },
        [](const LearningExample &e) { return e.changedWarmth; });
    const AdaptiveEffectResult dimmingResult = adaptiveEffect(
        settings.automaticDimmingNightStrength, ComfortLevel::maximumStrength, examples, referenceDate, configuration,
        [](const LearningExample &e) { return e.learnedDimming(); },
        [](const LearningExample &e) { return e.recommendedDimming; },
        [](const LearningExample &e) { return e.changedDimming; });

    // Newest first; among equal dates the later-listed first.
    std::vector<qsizetype> order = chronological(examples);
    std::reverse(order.begin(), order.end());

    // Keeps a missing entry distinct from a stored 0, which a lookup with a default value would
    // merge.
    const auto entry = [](const auto &map, const QUuid &id) {
        using Value = typename std::decay_t<decltype(map)>::mapped_type;
        const auto it = map.constFind(id);
        return it == map.constEnd() ? std::optional<Value>() : std::optional<Value>(*it);
    };

    contributions.reserve(examples.size());
    for (qsizetype index : order) {
        const LearningExample &example = examples[index];
        Contribution contribution;
        contribution.example = example;
        contribution.warmthLearningRate = entry(warmthResult.ratesByExampleID, example.id);
        contribution.dimmingLearningRate = entry(dimmingResult.ratesByExampleID, example.id);
        contribution.warmthConfidence = entry(warmthResult.confidenceByExampleID, example.id);
        contribution.dimmingConfidence = entry(dimmingResult.confidenceByExampleID, example.id);
        contribution.warmthTargetBefore = entry(warmthResult.targetsBeforeExampleID, example.id);
        contribution.dimmingTargetBefore = entry(dimmingResult.targetsBeforeExampleID, example.id);
        contribution.warmthResultingTarget = entry(warmthResult.targetsAfterExampleID, example.id);
        contribution.dimmingResultingTarget = entry(dimmingResult.targetsAfterExampleID, example.id);
        contribution.effectiveWeight =
            std::max(contribution.warmthLearningRate.value_or(0), contribution.dimmingLearningRate.value_or(0));
        // Tests presence, not size: an applied rate of 0 still counts as used, although it adds
        // nothing to effectiveWeight.
        contribution.isUsed = contribution.warmthLearningRate || contribution.dimmingLearningRate;

        const bool legacy = (example.changedWarmth && !example.recommendedWarmth)
            || (example.changedDimming && !example.recommendedDimming);
        // The order of the tests decides the text: a one-time example that changed warmth without
        // a saved recommendation is reported as legacy, not as excluded. statusNoCorrection is
        // left for changed effects that had a recommendation but no difference to learn from.
        if (legacy)
            contribution.status = contribution.isUsed ? statusPartiallyUsedLegacy : statusLegacyExcluded;
        else if (example.importance == LearningImportance::oneTime)
            contribution.status = statusExcluded;
        else if (!example.changedWarmth && !example.changedDimming)
            contribution.status = statusNoChangedEffects;
        else
            contribution.status = contribution.isUsed ? statusUsed : statusNoCorrection;
        contributions.append(contribution);
    }

    dimming = EveningSchedule{settings.automaticEveningStartMinutes, settings.automaticRampUpDurationMinutes,
                              dimmingResult.target};
    warmth = EveningSchedule{settings.automaticEveningStartMinutes, settings.automaticRampUpDurationMinutes,
                             warmthResult.target};
    confidence = ConfidenceSnapshot{warmthResult.confidence, dimmingResult.confidence};
}

LearningConfidence PersonalizedAutomaticProfile::ConfidenceSnapshot::message(const LearningExample &example) const
{
    std::optional<LearningConfidence> lowest;
    if (example.changedWarmth)
        lowest = warmth;
    if (example.changedDimming && (!lowest || dimming.value < lowest->value))
        lowest = dimming;
    return lowest.value_or(warmth);
}

std::optional<LearningExample> PersonalizedAutomaticProfile::currentSessionPreference(
    const QList<LearningExample> &examples, const QDateTime &at, int wakeTimeMinutes, int morningCutoffMinutes,
    const QTimeZone &zone)
{
    const int end = std::min(wakeTimeMinutes, morningCutoffMinutes);
    const QDate session = sessionDay(at, end, zone);
    const LearningExample *latest = nullptr;
    // Importance is not looked at, so a one-time example that learning skips still counts here.
    // Examples are matched by session only, so one recorded after at in the same session is
    // eligible too.
    for (const LearningExample &example : examples) {
        if (sessionDay(example.recordedAt, end, zone) != session)
            continue;
        if (!latest || example.recordedAt > latest->recordedAt)
            latest = &example;
    }
    if (!latest)
        return std::nullopt;
    return *latest;
}

} // namespace quenmira
