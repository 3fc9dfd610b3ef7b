#pragma once

#include <QString>

#include <array>

namespace quenmira {

enum class LearningConfidenceLabel { low, medium, high, veryHigh };

inline constexpr std::array<LearningConfidenceLabel, 4> allLearningConfidenceLabels{
    LearningConfidenceLabel::low, LearningConfidenceLabel::medium, LearningConfidenceLabel::high,
    LearningConfidenceLabel::veryHigh};

// "Low", "Medium", "High", "Very High".
QString displayText(LearningConfidenceLabel label);

// A confidence value with the label thresholds of the configuration in force when it was produced.
struct LearningConfidence {
    double value = 0; // 0..1 as produced by learning
    double mediumThreshold = 0.35;
    double highThreshold = 0.70;
    double veryHighThreshold = 0.85;

    bool operator==(const LearningConfidence &) const = default;

    // A value equal to a threshold takes the higher label. A NaN value counts as low.
    LearningConfidenceLabel label() const;
    QString messageTitle() const;
    QString messageBody() const;
};

} // namespace quenmira
