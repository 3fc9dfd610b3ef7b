/*
 * Decides, one measurement at a time, whether the picture has jumped from dark to bright. Each
 * accepted measurement first ages out old baseline samples, then has to pass the cooldown, the
 * rearming and the detection in that order; one that gets through without a transition joins the
 * baseline. The decisions use capture times, and the handling time only serves to report the
 * latency.
 */
#include "display/protection/LuminanceTransitionDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenmira {

namespace {

qint64 secondsToMilliseconds(double seconds)
{
    // Positive infinity becomes half the largest value, which leaves room to add it to a date; NaN
    // and negative infinity become 0.
    if (!std::isfinite(seconds))
        return seconds > 0 ? std::numeric_limits<qint64>::max() / 2 : 0;
    return qint64(std::llround(seconds * 1000.0));
}

struct BaselineMeans {
    double luminance = 0;
    double brightPixelRatio = 0;
};

BaselineMeans meansOf(const std::vector<LuminanceTransitionDetector::BaselineSample> &samples)
{
    BaselineMeans means;
    for (const auto &s : samples) {
        means.luminance += s.averageLuminance;
        means.brightPixelRatio += s.brightPixelRatio;
    }
    // An empty list keeps the zero means instead of dividing by 0.
    if (!samples.empty()) {
        means.luminance /= double(samples.size());
        means.brightPixelRatio /= double(samples.size());
    }
    return means;
}

} // namespace

LuminanceTransitionDetector::LuminanceTransitionDetector(const Configuration &configuration)
    : m_configuration(configuration)
{
}

void LuminanceTransitionDetector::reset()
{
    m_baselineSamples.clear();
    // Without this, a stream restarting with earlier capture times would be ignored.
    m_lastProcessedAt.reset();
    m_lastTransitionAt.reset();
    m_isArmed = true;
    updateSnapshot(LuminanceDetectorSnapshot::Phase::calibrating);
}

std::optional<LuminanceTransition> LuminanceTransitionDetector::process(const LuminanceMetrics &metrics,
                                                                        const QDateTime &processedAt)
{
    using Phase = LuminanceDetectorSnapshot::Phase;
    const QDateTime now = metrics.capturedAt;
    // Equal times pass. An older measurement is dropped before it changes anything, because the
    // window and the cooldown rely on time not running backwards.
    if (!now.isValid() || (m_lastProcessedAt && now < *m_lastProcessedAt))
        return std::nullopt;
    m_lastProcessedAt = now;

    // With a window of 2 s and a capture at 10 s, a sample from 8 s stays and one from 7.999 s
    // goes.
    const QDateTime windowStart = now.addMSecs(-secondsToMilliseconds(m_configuration.baselineWindowDuration));
    std::erase_if(m_baselineSamples, [&](const BaselineSample &s) { return s.capturedAt < windowStart; });

    // The end is exclusive: after a transition at 10 s with a cooldown of 5 s, a measurement at 15
    // s goes on. Those held back here do not enter the baseline.
    if (m_lastTransitionAt
        && now < m_lastTransitionAt->addMSecs(secondsToMilliseconds(m_configuration.cooldownDuration))) {
        updateSnapshot(Phase::cooldown);
        return std::nullopt;
    }

    if (!m_isArmed) {
        // Written as a negated comparison so that a NaN luminance counts as not dark. The dark
        // measurement that rearms falls through and becomes the first sample of the new baseline.
        if (!(metrics.averageLuminance <= m_configuration.rearmLuminance)) {
            updateSnapshot(Phase::waitingForDark);
            return std::nullopt;
        }
        m_isArmed = true;
    }

    // At least 1, so a baseline mean is never taken from an empty list.
    const size_t needed = size_t(std::max(1, m_configuration.minimumBaselineSamples));
    if (m_baselineSamples.size() >= needed) {
        const auto means = meansOf(m_baselineSamples);
        const double baseline = means.luminance;
        const double baselineRatio = means.brightPixelRatio;
        const double increase = metrics.averageLuminance - baseline;
        const double ratioIncrease = metrics.brightPixelRatio - baselineRatio;

        // All limits are inclusive. With a strong increase of 0.6 and a minimum of 0.4, a rise
        // from 0.05 to 0.55 is 0.5, so it also needs enough new bright pixels; a rise to 0.75 does
        // not.
        if (baseline <= m_configuration.maximumDarkBaselineLuminance
            && metrics.averageLuminance >= m_configuration.minimumBrightLuminance
            && increase >= m_configuration.minimumLuminanceIncrease
            && (increase >= m_configuration.strongLuminanceIncrease
                || ratioIncrease >= m_configuration.minimumBrightPixelRatioIncrease)) {
            LuminanceTransition transition;
            transition.baselineAverageLuminance = baseline;
            transition.currentAverageLuminance = metrics.averageLuminance;
            transition.luminanceIncrease = increase;
            transition.baselineBrightPixelRatio = baselineRatio;
            transition.currentBrightPixelRatio = metrics.brightPixelRatio;
            transition.brightPixelRatioIncrease = ratioIncrease;
            transition.baselineSampleCount = int(m_baselineSamples.size());
            transition.detectedAt = now;
            // A handling time earlier than the capture time counts as no latency.
            transition.processingLatencyMilliseconds = std::max<qint64>(0, now.msecsTo(processedAt));

            m_lastTransitionAt = now;
            m_isArmed = false;
            m_baselineSamples.clear();
            // A cooldown that rounds to 0 ms holds nothing back, so the detector is already
            // waiting for dark.
            updateSnapshot(secondsToMilliseconds(m_configuration.cooldownDuration) > 0 ? Phase::cooldown
                                                                                      : Phase::waitingForDark);
            return transition;
        }
    }

    // Stored only after the comparison, so that a jump cannot raise the baseline it is measured
    // against. With 3 samples needed, the third reports armed and the fourth is the first one
    // tested.
    m_baselineSamples.push_back({metrics.averageLuminance, metrics.brightPixelRatio, now});
    updateSnapshot(m_baselineSamples.size() >= needed ? Phase::armed : Phase::calibrating);
    return std::nullopt;
}

void LuminanceTransitionDetector::updateSnapshot(LuminanceDetectorSnapshot::Phase phase)
{
    m_snapshot.phase = phase;
    m_snapshot.baselineSampleCount = int(m_baselineSamples.size());
    // Unset means tell an empty baseline from a black one, whose mean is 0.
    if (m_baselineSamples.empty()) {
        m_snapshot.baselineAverageLuminance.reset();
        m_snapshot.baselineBrightPixelRatio.reset();
        return;
    }
    const auto means = meansOf(m_baselineSamples);
    m_snapshot.baselineAverageLuminance = means.luminance;
    m_snapshot.baselineBrightPixelRatio = means.brightPixelRatio;
}

} // namespace quenmira
