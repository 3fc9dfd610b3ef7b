/*
 * Ties each editable field of the learning-model configuration to its stored name, card, label,
 * range, step and presentation. all() hands out the whole table in order, and of() finds one row
 * by its pointer to member. Both return references into the same constant table, so callers may
 * keep them while the program runs.
 */
#include "learningviews/LearningModelParameters.h"

namespace quenmira::LearningModelParameters {

namespace {

using C = LearningModelConfiguration;
using Card = LearningModelCard;

// Scale 100 with no decimals fits the table's step of 0.01: one step is one shown unit, so a
// stored 0.37 shows as 37 and nothing is rounded away.
LearningNumberPresentation percentOf(int width, const QString &suffix = {}, bool sign = false)
{
    return {100, 0, {}, suffix, width, sign};
}

// Two decimals again match the step of 0.01: a stored 0.7 shows as 0.70 after the prefix.
LearningNumberPresentation multiplierOf()
{
    return {1, 2, QStringLiteral("×"), {}, 50, false};
}

// Rows are filled by position, so they must follow the member order of LearningModelParameter.
// Labels repeat ("Apply to model" stands five times), so a row is identified by its field or name,
// not by its label. The three confidence label ranges are staggered by 0.01 at both ends, which
// leaves room for ascending values even at the limits: 0.01, 0.02, 0.03 or 0.97, 0.98, 0.99. Only
// the confidence changes reach below zero, so only their fields accept a typed minus sign.
const std::array<LearningModelParameter, 25> kParameters{{
    {&C::firstDifferenceThreshold, "firstDifferenceThreshold", Card::correctionThresholds, "T1", {0.01, 0.99}, 0.01, percentOf(34)},
    {&C::secondDifferenceThreshold, "secondDifferenceThreshold", Card::correctionThresholds, "T2", {0.01, 0.99}, 0.01, percentOf(34)},
    {&C::thirdDifferenceThreshold, "thirdDifferenceThreshold", Card::correctionThresholds, "T3", {0.01, 0.99}, 0.01, percentOf(34)},
    {&C::fourthDifferenceThreshold, "fourthDifferenceThreshold", Card::correctionThresholds, "T4", {0.01, 0.99}, 0.01, percentOf(34)},
    {&C::firstBaseRate, "firstBaseRate", Card::correctionResponse, "Apply to model", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::secondBaseRate, "secondBaseRate", Card::correctionResponse, "Apply to model", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::thirdBaseRate, "thirdBaseRate", Card::correctionResponse, "Apply to model", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::fourthBaseRate, "fourthBaseRate", Card::correctionResponse, "Apply to model", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::fifthBaseRate, "fifthBaseRate", Card::correctionResponse, "Apply to model", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::firstConfidenceChange, "firstConfidenceChange", Card::correctionResponse, "Confidence change", {-1, 1}, 0.01, percentOf(44, "pp", true)},
    {&C::secondConfidenceChange, "secondConfidenceChange", Card::correctionResponse, "Confidence change", {-1, 1}, 0.01, percentOf(44, "pp", true)},
    {&C::thirdConfidenceChange, "thirdConfidenceChange", Card::correctionResponse, "Confidence change", {-1, 1}, 0.01, percentOf(44, "pp", true)},
    {&C::fourthConfidenceChange, "fourthConfidenceChange", Card::correctionResponse, "Confidence change", {-1, 1}, 0.01, percentOf(44, "pp", true)},
    {&C::fifthConfidenceChange, "fifthConfidenceChange", Card::correctionResponse, "Confidence change", {-1, 1}, 0.01, percentOf(44, "pp", true)},
    {&C::confidenceMultiplierAtZero, "confidenceMultiplierAtZero", Card::confidenceInfluence, "Multiplier at 0% confidence", {0, 2}, 0.01, multiplierOf()},
    {&C::confidenceMultiplierAtFull, "confidenceMultiplierAtFull", Card::confidenceInfluence, "Multiplier at 100% confidence", {0, 2}, 0.01, multiplierOf()},
    {&C::mediumConfidenceThreshold, "mediumConfidenceThreshold", Card::confidenceLabels, "Medium from", {0.01, 0.97}, 0.01, percentOf(42, "%")},
    {&C::highConfidenceThreshold, "highConfidenceThreshold", Card::confidenceLabels, "High from", {0.02, 0.98}, 0.01, percentOf(42, "%")},
    {&C::veryHighConfidenceThreshold, "veryHighConfidenceThreshold", Card::confidenceLabels, "Very High from", {0.03, 0.99}, 0.01, percentOf(42, "%")},
    {&C::importantMultiplier, "importantMultiplier", Card::importantAdjustments, "Importance multiplier", {0, 3}, 0.01, multiplierOf()},
    {&C::importantMinimumRate, "importantMinimumRate", Card::importantAdjustments, "Minimum applied", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::directionalMinimumDifference, "directionalMinimumDifference", Card::repeatedDirection, "Minimum correction", {0, 1}, 0.01, percentOf(42, "pp")},
    {&C::directionalSecondPenalty, "directionalSecondPenalty", Card::repeatedDirection, "Second correction penalty", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::directionalThirdPenalty, "directionalThirdPenalty", Card::repeatedDirection, "Third correction penalty", {0, 1}, 0.01, percentOf(42, "%")},
    {&C::directionalFurtherPenalty, "directionalFurtherPenalty", Card::repeatedDirection, "Fourth and later penalty", {0, 1}, 0.01, percentOf(42, "%")},
}};

} // namespace

// The rows hold QStrings and are built during static initialisation, so static initialisers in
// other source files must not rely on them.
const std::array<LearningModelParameter, 25> &all()
{
    return kParameters;
}

const LearningModelParameter &of(double LearningModelConfiguration::*field)
{
    // Pointers to members compare equal only for the same member, so the match doesn't depend on
    // names or on the order of rows.
    for (const LearningModelParameter &p : kParameters)
        if (p.field == field)
            return p;
    // The field must have a row: getting here is undefined behaviour, and the return below only
    // gives the function a formal result. A new configuration field therefore needs a row, and a
    // larger array size, before it is passed in.
    Q_UNREACHABLE();
    return kParameters.front();
}

} // namespace quenmira::LearningModelParameters
