#pragma once

#include "foundation/EnumRows.h"

#include <QString>

namespace quenmira {

// A new label goes before `count`, with its row below.
enum class LearningConfidenceLabel { low, medium, high, veryHigh, count };

struct LearningConfidenceLabelRow {
    LearningConfidenceLabel label;
    QStringView displayText;
    QStringView messageTitle; // the correction message's, at this label
    QStringView messageBody;
};

// Every label, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr LearningConfidenceLabelRow learningConfidenceLabelRows[] = {
    {LearningConfidenceLabel::low, u"Low", u"Learning quickly",
     u"I'm still learning your preferences, so this adjustment will have a strong influence."},
    {LearningConfidenceLabel::medium, u"Medium", u"Refining your preference",
     u"I have some history now, but new adjustments still have a meaningful influence."},
    {LearningConfidenceLabel::high, u"High", u"Preference established",
     u"Your pattern is fairly consistent, so single adjustments have a smaller influence unless they repeat."},
    {LearningConfidenceLabel::veryHigh, u"Very High", u"Preference well established",
     u"Your pattern is very consistent. Repeated changes will still shift it over time."},
};
static_assert(rowsInEnumOrder<&LearningConfidenceLabelRow::label>(learningConfidenceLabelRows,
                                                                  LearningConfidenceLabel::count));

// "Low", "Medium", "High", "Very High"; empty for `count`.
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
