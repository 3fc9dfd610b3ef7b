#pragma once

#include "display/protection/LuminanceMetrics.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace quenmira {

// A sudden rise from a dark baseline to bright content.
struct LuminanceTransition {
    double baselineAverageLuminance = 0;
    double currentAverageLuminance = 0;
    double luminanceIncrease = 0;
    double baselineBrightPixelRatio = 0;
    double currentBrightPixelRatio = 0;
    double brightPixelRatioIncrease = 0;
    int baselineSampleCount = 0;
    QDateTime detectedAt;
    double processingLatencyMilliseconds = 0;

    friend bool operator==(const LuminanceTransition &, const LuminanceTransition &) = default;
};

struct LuminanceDetectorSnapshot {
    enum class Phase {
        calibrating,    // armed, collecting the baseline
        armed,          // armed with a full baseline: the next sudden rise is a transition
        waitingForDark, // after a transition, until the picture is dark again
        cooldown,       // right after a transition
    };

    Phase phase = Phase::calibrating;
    std::optional<double> baselineAverageLuminance;
    std::optional<double> baselineBrightPixelRatio;
    int baselineSampleCount = 0;

    friend bool operator==(const LuminanceDetectorSnapshot &, const LuminanceDetectorSnapshot &) = default;
};

// Watches a stream of luminance measurements of one display and reports a transition when the
// picture jumps from a dark baseline (the mean of the recent samples) to bright content. After a
// transition it stays quiet for the cooldown, then waits until the picture is dark again before
// it collects a new baseline. A gradual rise is absorbed into the baseline and reports nothing.
class LuminanceTransitionDetector
{
public:
    struct Configuration {
        double baselineWindowDuration = 0; // seconds of samples the baseline covers
        int minimumBaselineSamples = 0;    // samples needed before anything is reported
        double maximumDarkBaselineLuminance = 0;
        double minimumBrightLuminance = 0;
        double minimumLuminanceIncrease = 0;
        double strongLuminanceIncrease = 0; // an increase this large needs no rise in bright pixels
        double minimumBrightPixelRatioIncrease = 0;
        double rearmLuminance = 0;          // at or below this, a disarmed detector arms again
        double cooldownDuration = 0;        // seconds

        friend bool operator==(const Configuration &, const Configuration &) = default;
    };

    struct BaselineSample {
        double averageLuminance = 0;
        double brightPixelRatio = 0;
        QDateTime capturedAt;

        friend bool operator==(const BaselineSample &, const BaselineSample &) = default;
    };

    explicit LuminanceTransitionDetector(const Configuration &configuration);

    // Feeds one measurement (taken at metrics.capturedAt, handled at processedAt). A measurement
    // older than the last one processed is ignored.
    std::optional<LuminanceTransition> process(const LuminanceMetrics &metrics, const QDateTime &processedAt);

    // Forgets the baseline and any transition; armed and calibrating again.
    void reset();

    const Configuration &configuration() const { return m_configuration; }
    const std::vector<BaselineSample> &baselineSamples() const { return m_baselineSamples; }
    std::optional<QDateTime> lastProcessedAt() const { return m_lastProcessedAt; }
    std::optional<QDateTime> lastTransitionAt() const { return m_lastTransitionAt; }
    bool isArmed() const { return m_isArmed; }
    const LuminanceDetectorSnapshot &snapshot() const { return m_snapshot; }

private:
    Configuration m_configuration;
    std::vector<BaselineSample> m_baselineSamples;
    std::optional<QDateTime> m_lastProcessedAt;
    std::optional<QDateTime> m_lastTransitionAt;
    bool m_isArmed = true;
    LuminanceDetectorSnapshot m_snapshot;

    void updateSnapshot(LuminanceDetectorSnapshot::Phase phase);
};

} // namespace quenmira
