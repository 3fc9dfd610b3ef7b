/*
 * Sorts a confidence value into a label by its thresholds and takes the texts shown for that label
 * from one row table.
 */
#include "core/LearningConfidence.h"

namespace quenmira {

QString displayText(LearningConfidenceLabel label)
{
    return fieldOfRow<&LearningConfidenceLabelRow::displayText>(learningConfidenceLabelRows, label).toString();
}

LearningConfidenceLabel LearningConfidence::label() const
{
    // Written as a negation because an ordered comparison with NaN is false; value <
    // mediumThreshold would let NaN fall through to veryHigh.
    if (!(value >= mediumThreshold))
        return LearningConfidenceLabel::low;
    if (value < highThreshold)
        return LearningConfidenceLabel::medium;
    if (value < veryHighThreshold)
        return LearningConfidenceLabel::high;
    return LearningConfidenceLabel::veryHigh;
}

QString LearningConfidence::messageTitle() const
{
    return fieldOfRow<&LearningConfidenceLabelRow::messageTitle>(learningConfidenceLabelRows, label()).toString();
}

QString LearningConfidence::messageBody() const
{
    return fieldOfRow<&LearningConfidenceLabelRow::messageBody>(learningConfidenceLabelRows, label()).toString();
}

} // namespace quenmira
