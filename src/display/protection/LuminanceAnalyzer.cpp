/*
 * Turns a captured picture into its average luminance and its share of bright pixels. Format and
 * size are checked before any byte is read, and a refused buffer gives an empty result. Each
 * channel byte is then linearised by table lookup, so that no power function runs per pixel.
 */
#include "display/protection/LuminanceAnalyzer.h"

#include <chrono>
#include <cmath>

namespace quenmira {

const std::array<double, 256> &LuminanceAnalyzer::linearisationTable()
{
    // Initialisation of a local static is thread-safe, so the first calls may come from several
    // threads.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            // Values up to 10 take the linear branch (10 / 255 is about 0.0392); from 11 on the
            // power applies.
            t[size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

double LuminanceAnalyzer::luminance(quint8 red, quint8 green, quint8 blue)
{
    const auto &lin = linearisationTable();
    // The weights add up to 1, so white gives 1 and pure green 0.7152.
    return 0.2126 * lin[red] + 0.7152 * lin[green] + 0.0722 * lin[blue];
}

std::optional<LuminanceMetrics> LuminanceAnalyzer::analyze(const PixelBuffer &buffer, const Clock &clock)
{
    if (buffer.pixelFormat != PixelBuffer::formatBGRA)
        return std::nullopt;
    const auto started = std::chrono::steady_clock::now();

    if (buffer.width < 1 || buffer.height < 1 || buffer.bytes.isNull())
        return std::nullopt;
    // The buffer comes from outside: never read beyond its bytes, whatever it claims.
    const qint64 rowBytes = qint64(buffer.width) * 4;
    if (buffer.bytesPerRow < rowBytes)
        return std::nullopt;
    // The last row needs only its pixels: width 2, height 3 and 12 bytes per row need 12 * 2 + 8 =
    // 32 bytes, not 36.
    const qint64 needed = qint64(buffer.bytesPerRow) * (buffer.height - 1) + rowBytes;
    if (qint64(buffer.bytes.size()) < needed)
        return std::nullopt;

    const auto &lin = linearisationTable();
    const auto *base = reinterpret_cast<const quint8 *>(buffer.bytes.constData());
    double sum = 0;
    qint64 bright = 0;
    for (int y = 0; y < buffer.height; ++y) {
        const quint8 *p = base + qint64(buffer.bytesPerRow) * y;
        for (int x = 0; x < buffer.width; ++x, p += 4) {
            // Bytes are stored blue first, so p[2] is red and p[0] blue.
            const double lum = 0.2126 * lin[p[2]] + 0.7152 * lin[p[1]] + 0.0722 * lin[p[0]];
            sum += lum;
            if (lum >= brightLuminanceThreshold)
                ++bright;
        }
    }

    const double count = double(buffer.width) * double(buffer.height);
    LuminanceMetrics metrics;
    metrics.averageLuminance = sum / count;
    metrics.brightPixelRatio = double(bright) / count;
    metrics.analysisDurationMilliseconds
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    metrics.capturedAt = clock();
    return metrics;
}

} // namespace quenmira
