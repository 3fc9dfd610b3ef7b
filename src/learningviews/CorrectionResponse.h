#pragma once

#include "core/LearningModelConfiguration.h"

#include <QString>

#include <array>

namespace quenmira {

// The five correction-size bands of the learning model as the settings page explains them: one
// row per band with its range label and its two editable fields, and a worked example of a
// typical correction of that band under the current configuration.
namespace CorrectionResponse {

enum class DotColor { green, lightGreen, grey, orange, red };

struct Band {
    int number;                                          // 1 … 5
    QString meaning;
    DotColor dot;
    double LearningModelConfiguration::*rateField;
    double LearningModelConfiguration::*changeField;
    double exampleConfidence;                            // the confidence level its example is shown at
};

const std::array<Band, 5> &bands();

// "> 0–3 pp", "> 3 pp–8 pp", …, "> 25 pp" (an en dash, upper bounds inclusive).
QString rangeLabel(int band, const LearningModelConfiguration &configuration);

// A typical correction inside [lower, upper]: the midpoint in whole points, at least 1.
QString representativeCorrection(double lower, double upper);
// A typical correction above the last threshold: as far above it as it lies above the one
// before, at least 5 points.
QString representativeCorrectionAbove(double last, double previous);

struct ExampleRow {
    QString correction;       // "6 pp"
    QString apply;            // "60%"
    QString confidence;       // "+10.0 pp"
    QString finalMultiplier;  // "×1.05 at 38% confidence"

    bool operator==(const ExampleRow &) const = default;
};

ExampleRow exampleRow(int band, const LearningModelConfiguration &configuration);

// The confidence multiplier at confidence c (clamped to 0 … 1).
double multiplierAt(double confidence, const LearningModelConfiguration &configuration);

} // namespace CorrectionResponse

} // namespace quenmira
