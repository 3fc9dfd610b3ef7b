#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quenmira {

// A four-character pixel-format code, first character in the most significant byte.
constexpr quint32 pixelFormatCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16)
        | (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// One captured picture as raw bytes: `height` rows of `bytesPerRow` bytes each, of which the
// first `width` pixels are picture and the rest is padding. The last row may omit its padding.
struct PixelBuffer {
    // 32 bits per pixel: blue, green, red, then an unused byte.
    static constexpr quint32 formatBGRA = pixelFormatCode("BGRA");

    int width = 0;
    int height = 0;
    qsizetype bytesPerRow = 0;
    quint32 pixelFormat = formatBGRA;
    QByteArray bytes;

    friend bool operator==(const PixelBuffer &, const PixelBuffer &) = default;
};

} // namespace quenmira
