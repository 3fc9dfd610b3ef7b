/*
 * Reads, scales, compares and writes per-display gamma tables through an abstract platform
 * interface, whose result codes become error values rather than exceptions. A read asks for the
 * capacity, fetches the three channels and wraps them in an immutable table; scaling builds a new
 * table, and a write hands the entries back to the platform. The batch functions here are the
 * sequential defaults, built on the single read and write. Copies of a table share one block of
 * entries, which equality uses as a shortcut.
 */
#include "display/DisplayTransferTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenmira {

QString DisplayTransferTableError::text() const
{
    switch (kind) {
    case Case::readFailed:
        return QStringLiteral("Could not read the display transfer table (X error %1).").arg(code);
    case Case::writeFailed:
        return QStringLiteral("Could not write the display transfer table (X error %1).").arg(code);
    case Case::unsupported:
        break;
    }
    return QStringLiteral("The display does not expose a gamma transfer table.");
}

namespace {

bool validShape(const std::vector<float> &r, const std::vector<float> &g, const std::vector<float> &b)
{
    return r.size() >= 2 && r.size() == g.size() && r.size() == b.size();
}

float clampedScale(double s)
{
    // NaN has to be caught first: it fails both comparisons below, so it would reach the cast and
    // turn every scaled entry into NaN.
    if (std::isnan(s))
        return 1.0f;
    if (s <= 0)
        return 0.0f;
    if (s > 1)
        return 1.0f;
    return static_cast<float>(s);
}

std::vector<float> scaled(const std::vector<float> &channel, float scale)
{
    std::vector<float> out(channel.size());
    for (size_t i = 0; i < channel.size(); ++i)
        out[i] = channel[i] * scale;
    return out;
}

// Largest |a[i] - b[i]| so far, NaN as soon as one difference is NaN.
bool accumulate(const std::vector<float> &a, const std::vector<float> &b, double &largest)
{
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(std::fabs(a[i] - b[i]));
        // Tested explicitly because NaN > largest is false, so the loop would otherwise pass over
        // the entry and report a finite difference.
        if (std::isnan(d)) {
            largest = d;
            return false;
        }
        if (d > largest)
            largest = d;
    }
    return true;
}

} // namespace

DisplayTransferTable::DisplayTransferTable(std::vector<float> red, std::vector<float> green, std::vector<float> blue)
    : m_channels(std::make_shared<const Channels>(Channels{std::move(red), std::move(green), std::move(blue)}))
{
    // Checks the stored channels, since the parameters have already been moved from. The assertion
    // disappears in builds without Qt's assertions, so callers must guarantee the shape themselves
    // or go through make().
    Q_ASSERT_X(validShape(m_channels->red, m_channels->green, m_channels->blue), "DisplayTransferTable",
               "channels must have the same length, at least 2");
}

bool DisplayTransferTable::operator==(const DisplayTransferTable &other) const
{
    // Copies match on the pointer alone. Separately built tables are compared entry by entry, so a
    // NaN entry makes them unequal even when their contents look the same.
    return m_channels == other.m_channels
        || (m_channels->red == other.m_channels->red && m_channels->green == other.m_channels->green
            && m_channels->blue == other.m_channels->blue);
}

void DisplayTransferTableAccessing::readTables(const std::vector<uint32_t> &displayIDs,
                                               std::vector<DisplayTransferTableReadResult> &results)
{
    results.clear();
    results.reserve(displayIDs.size());
    for (uint32_t id : displayIDs)
        results.push_back(DisplayTransferTable::read(*this, id));
}

void DisplayTransferTableAccessing::writeTables(const std::vector<DisplayTransferTableWrite> &writes,
                                                std::vector<DisplayTransferTableWriteResult> &results)
{
    results.clear();
    results.reserve(writes.size());
    // Each table pointer is dereferenced without a check, so it must be non-null and stay valid
    // for the whole call.
    for (const DisplayTransferTableWrite &w : writes)
        results.push_back(w.table->apply(*this, w.displayID));
}

std::optional<DisplayTransferTable> DisplayTransferTable::make(std::vector<float> red, std::vector<float> green,
                                                               std::vector<float> blue)
{
    if (!validShape(red, green, blue))
        return std::nullopt;
    return DisplayTransferTable(std::move(red), std::move(green), std::move(blue));
}

DisplayTransferTable DisplayTransferTable::identity(int size)
{
    // At least two entries keep the divisor n - 1 above zero: size 0 gives the ramp 0, 1, and size
    // 5 gives 0, 0.25, 0.5, 0.75, 1.
    const int n = std::max(2, size);
    std::vector<float> ramp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<float>(static_cast<double>(i) / (n - 1));
    return DisplayTransferTable(ramp, ramp, ramp);
}

DisplayTransferTableReadResult DisplayTransferTable::read(DisplayTransferTableAccessing &platform, uint32_t displayID)
{
    uint32_t capacity = 0;
    if (const int32_t code = platform.gammaTableCapacity(displayID, &capacity); code != 0)
        return {std::nullopt, DisplayTransferTableError::readFailed(code)};
    if (capacity == 0)
        return {std::nullopt, DisplayTransferTableError::unsupported()};

    // Sized to the full capacity beforehand because the platform fills them through raw pointers.
    std::vector<float> red(capacity, 0.0f), green(capacity, 0.0f), blue(capacity, 0.0f);
    uint32_t count = 0;
    const int32_t code = platform.getTransferByTable(displayID, capacity, red.data(), green.data(), blue.data(), &count);
    if (code != 0 || count < 2)
        return {std::nullopt, DisplayTransferTableError::readFailed(code)};
    // Keeps the resizes from growing the channels, which would append zeros as if they were
    // entries read from the display.
    count = std::min(count, capacity);
    red.resize(count);
    green.resize(count);
    blue.resize(count);
    return {DisplayTransferTable(std::move(red), std::move(green), std::move(blue)), std::nullopt};
}

DisplayTransferTableWriteResult DisplayTransferTable::apply(DisplayTransferTableAccessing &platform, uint32_t displayID) const
{
    const Channels &c = *m_channels;
    const int32_t code = platform.setTransferByTable(displayID, static_cast<uint32_t>(c.red.size()), c.red.data(),
                                                     c.green.data(), c.blue.data());
    if (code != 0)
        return DisplayTransferTableError::writeFailed(code);
    return std::nullopt;
}

DisplayTransferTable DisplayTransferTable::applyingChannelScales(double red, double green, double blue) const
{
    const Channels &c = *m_channels;
    // With a red scale of 0.5, a red entry of 0.8 becomes 0.4; a scale of 1.5 counts as 1, so
    // scaling never raises a positive entry.
    return DisplayTransferTable(scaled(c.red, clampedScale(red)), scaled(c.green, clampedScale(green)),
                                scaled(c.blue, clampedScale(blue)));
}

double DisplayTransferTable::maximumAbsoluteDifference(const DisplayTransferTable &other) const
{
    const Channels &a = *m_channels;
    const Channels &b = *other.m_channels;
    // Also protects the loop in accumulate, which indexes the second channel by the length of the
    // first.
    if (a.red.size() != b.red.size() || a.green.size() != b.green.size() || a.blue.size() != b.blue.size())
        return std::numeric_limits<double>::infinity();
    double largest = 0;
    if (accumulate(a.red, b.red, largest) && accumulate(a.green, b.green, largest))
        accumulate(a.blue, b.blue, largest);
    return largest;
}

} // namespace quenmira
