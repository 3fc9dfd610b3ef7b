#include "core/LearningConfidence.h"

namespace quenmira {

QString displayText(LearningConfidenceLabel label)
{
    switch (label) {
    case LearningConfidenceLabel::low:
        return QStringLiteral("Low");
    case LearningConfidenceLabel::medium:
        return QStringLiteral("Medium");
    case LearningConfidenceLabel::high:
        return QStringLiteral("High");
    case LearningConfidenceLabel::veryHigh:
        return QStringLiteral("Very High");
    }
    return QStringLiteral("Low");
}

LearningConfidenceLabel LearningConfidence::label() const
{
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
    switch (label()) {
    case LearningConfidenceLabel::low:
        return QStringLiteral("Learning quickly");
    case LearningConfidenceLabel::medium:
        return QStringLiteral("Refining your preference");
    case LearningConfidenceLabel::high:
        return QStringLiteral("Preference established");
    case LearningConfidenceLabel::veryHigh:
        return QStringLiteral("Preference well established");
    }
    return {};
}

QString LearningConfidence::messageBody() const
{
    switch (label()) {
    case LearningConfidenceLabel::low:
        return QStringLiteral("I'm still learning your preferences, so this adjustment will have a strong influence.");
    case LearningConfidenceLabel::medium:
        return QStringLiteral("I have some history now, but new adjustments still have a meaningful influence.");
    case LearningConfidenceLabel::high:
        return QStringLiteral("Your pattern is fairly consistent, so single adjustments have a smaller influence unless they repeat.");
    case LearningConfidenceLabel::veryHigh:
        return QStringLiteral("Your pattern is very consistent. Repeated changes will still shift it over time.");
    }
    return {};
}

} // namespace quenmira
