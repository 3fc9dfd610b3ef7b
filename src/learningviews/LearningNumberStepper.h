#pragma once

#include <QString>

#include <optional>

namespace quenmira {

// How one learning parameter is shown and typed: shown value = stored value × scale.
struct LearningNumberPresentation {
    double scale = 1;
    int fractionDigits = 0;    // decimals shown and accepted; 0 = whole numbers only
    QString prefix;            // shown before the field when not empty
    QString suffix;            // shown after the field when not empty
    int fieldWidth = 42;       // width of the text field, device-independent pixels
    bool showsPositiveSign = false; // a leading "+" may be typed; whole positive values show one

    bool operator==(const LearningNumberPresentation &) const = default;
};

// A closed range of stored values.
struct LearningNumberRange {
    double lowerBound = 0;
    double upperBound = 1;

    bool operator==(const LearningNumberRange &) const = default;
};

// The rules of the learning number field: what may be typed, how a draft becomes a stored value,
// and how a stored value is written back into the field. Pure functions; the widget holds the
// draft and the focus.
namespace LearningNumberStepper {

// Filters a draft as it is typed: an allowed leading sign, digits, and (when decimals are
// accepted) one decimal point (a comma becomes a point) with at most fractionDigits digits after
// it. In whole-number mode the first point or comma ends the text. Idempotent.
QString sanitized(const QString &text, const LearningNumberRange &range, const LearningNumberPresentation &presentation);

// Clamps value to the range, then snaps it to the grid of whole multiples of step counted from
// zero (halves away from zero) and clamps again; step <= 0 means no grid. Grid values are exact
// decimals (3 × 0.01 is stored as 0.03, not 0.030000000000000002), so a typed default equals the
// default. NaN gives nothing.
std::optional<double> clampedAndSnapped(double value, const LearningNumberRange &range, double step);

// The value a committed draft stores: nothing when the draft does not parse (empty, a lone sign
// or point, digits other than 0-9); otherwise the parsed number ÷ scale, clamped and snapped.
// Numbers too large for a double clamp to the range's end.
std::optional<double> committedValue(const QString &draft, const LearningNumberRange &range, double step,
                                     const LearningNumberPresentation &presentation);

// The canonical text of a stored value: whole numbers (halves away from zero, "+" before a
// positive one when showsPositiveSign) or fractionDigits decimals with a point.
QString draftText(double value, const LearningNumberPresentation &presentation);

// The accessibility hint that says what the field accepts.
QString inputHint(const LearningNumberPresentation &presentation);

} // namespace LearningNumberStepper

} // namespace quenmira
