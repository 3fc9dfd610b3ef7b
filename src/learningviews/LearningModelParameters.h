#pragma once

#include "core/LearningModelConfiguration.h"
#include "learningviews/LearningNumberStepper.h"

#include <QList>
#include <QString>

#include <array>

namespace quenmira {

// Where the model settings page edits a parameter.
enum class LearningModelCard {
    correctionThresholds,
    correctionResponse,
    confidenceInfluence,
    confidenceLabels,
    importantAdjustments,
    repeatedDirection,
};

// One of the 25 parameters of the learning model as the settings page edits it: its field, the
// range and step of its number field (the field's range may be wider or narrower than what the
// store keeps, which normalises after every edit), and how it is shown.
struct LearningModelParameter {
    double LearningModelConfiguration::*field;
    QString name;                // the field's name, the key of the stored value
    LearningModelCard card;
    QString rowLabel;            // the row or column label on its card; also its accessibility name
    LearningNumberRange range;
    double step = 0.01;
    LearningNumberPresentation presentation;
};

namespace LearningModelParameters {

// All 25, in the configuration's field order.
const std::array<LearningModelParameter, 25> &all();
// The parameter of a field.
const LearningModelParameter &of(double LearningModelConfiguration::*field);

} // namespace LearningModelParameters

} // namespace quenmira
