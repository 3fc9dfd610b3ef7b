#pragma once

#include "display/protection/LuminanceMetrics.h"
#include "display/protection/PixelBuffer.h"
#include "foundation/Clock.h"

#include <array>
#include <optional>

namespace quenmira {

// Measures the relative luminance (Rec. 709 weights on linearised sRGB) of a BGRA picture.
class LuminanceAnalyzer
{
public:
    // A pixel whose luminance is at least this counts as bright.
    static constexpr double brightLuminanceThreshold = 0.8;

    // Nothing for a format other than 32-bit BGRA, an empty picture, or a buffer whose bytes do
    // not hold every row it claims. `capturedAt` is taken from clock when the measurement ends.
    static std::optional<LuminanceMetrics> analyze(const PixelBuffer &buffer, const Clock &clock = systemClock());

    // Relative luminance of one pixel given its 8-bit sRGB channel values.
    static double luminance(quint8 red, quint8 green, quint8 blue);

    // The sRGB transfer function applied to i / 255, for every 8-bit value i. Built once.
    static const std::array<double, 256> &linearisationTable();
};

} // namespace quenmira
