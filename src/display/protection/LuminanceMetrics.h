#pragma once

#include <QDateTime>

namespace quenmira {

// One luminance measurement of a captured picture.
struct LuminanceMetrics {
    double averageLuminance = 0;   // mean relative luminance, 0...1, over all pixels
    double brightPixelRatio = 0;   // fraction of pixels whose luminance is at least 0.8
    double analysisDurationMilliseconds = 0;
    QDateTime capturedAt;

    friend bool operator==(const LuminanceMetrics &, const LuminanceMetrics &) = default;
};

} // namespace quenmira
