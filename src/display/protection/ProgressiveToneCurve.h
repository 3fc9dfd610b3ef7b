#pragma once

#include "display/DisplayTransferTable.h"

namespace quenmira {

// A tone curve that leaves the shadows alone and lowers the highlights progressively: no
// reduction up to `unchangedThrough`, rising linearly to `splitReduction` at `splitInput`, then
// linearly to `whiteReduction` at full input. Inputs and reductions are fractions 0...1.
struct ProgressiveToneCurve {
    double unchangedThrough = 0;
    double splitInput = 0;
    double splitReduction = 0;
    double whiteReduction = 0;

    // The fraction by which the output at this input level is lowered, 0...1. Parameters out of
    // range are clamped (a value that is not a number counts as 0; splitInput is kept within
    // unchangedThrough...1).
    double reduction(double input) const;

    // The table with entry i of every channel (input i / (size − 1)) multiplied by 1 − reduction.
    DisplayTransferTable applied(const DisplayTransferTable &table) const;

    friend bool operator==(const ProgressiveToneCurve &, const ProgressiveToneCurve &) = default;
};

} // namespace quenmira
