/*
 * Lowers the upper part of a transfer table along a curve of two straight segments. The curve is
 * evaluated once per entry, and the three channels share the resulting factors.
 */
#include "display/protection/ProgressiveToneCurve.h"

#include "foundation/Json.h"

#include <vector>

namespace quenmira {

double ProgressiveToneCurve::reduction(double input) const
{
    const double x = clampFinite(input, 0, 1, 0);
    const double unchanged = clampFinite(unchangedThrough, 0, 1, 0);
    const double split = clampFinite(splitInput, unchanged, 1, unchanged);
    const double atSplit = clampFinite(splitReduction, 0, 1, 0);
    const double atWhite = clampFinite(whiteReduction, 0, 1, 0);

    // With 0.5 unchanged, a split at 0.75 reducing by 0.2 and white by 0.4, input 0.625 gives 0.1
    // and input 0.875 gives 0.3.
    if (x <= unchanged)
        return 0;
    if (x <= split) // split > unchanged here
        return atSplit * (x - unchanged) / (split - unchanged);
    // x > split, so split < 1
    return atSplit + (atWhite - atSplit) * (x - split) / (1 - split);
}

DisplayTransferTable ProgressiveToneCurve::applied(const DisplayTransferTable &table) const
{
    const int n = table.size();
    std::vector<float> factors(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        factors[size_t(i)] = float(1.0 - reduction(double(i) / double(n - 1)));
    // The factors are indexed alongside the channel, so no channel may have more entries than
    // table.size().
    auto scaled = [&](const std::vector<float> &channel) {
        std::vector<float> out(channel.size());
        for (size_t i = 0; i < channel.size(); ++i)
            out[i] = channel[i] * factors[i];
        return out;
    };
    return DisplayTransferTable(scaled(table.red()), scaled(table.green()), scaled(table.blue()));
}

} // namespace quenmira
