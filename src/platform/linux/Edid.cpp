/*
 * Turns the first 128 bytes of an EDID blob into numbers, a name and a UUID. The header check
 * comes first, so the fixed offsets below are read only from a full block. Bytes after the base
 * block affect nothing, not even the UUID.
 */
#include "platform/linux/Edid.h"

#include <QUuid>

namespace quenmira {

namespace {

constexpr int kBaseBlockSize = 128;

// Without the cast, 0xFC in a signed char would read as -4 and never equal 0xFC.
uint8_t byteAt(const QByteArray &b, int i) { return static_cast<uint8_t>(b.at(i)); }

// Namespace of the name-based UUIDs that stand for a display's EDID.
const QUuid kEdidNamespace(QStringLiteral("{5b0c1f64-3e0f-4c55-9d0e-8a4fd37c2b61}"));

} // namespace

std::optional<EdidInfo> parseEdid(const QByteArray &edid)
{
    static const char header[8] = {0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0};
    if (edid.size() < kBaseBlockSize || !edid.startsWith(QByteArray(header, 8)))
        return std::nullopt;
    const QByteArray block = edid.left(kBaseBlockSize);

    EdidInfo info;
    // Bytes 12 34 give vendor 0x1234 here, but as a model number below they give 0x3412.
    info.vendorNumber = (uint32_t(byteAt(block, 8)) << 8) | byteAt(block, 9);
    info.modelNumber = uint32_t(byteAt(block, 10)) | (uint32_t(byteAt(block, 11)) << 8);
    info.serialNumber = uint32_t(byteAt(block, 12)) | (uint32_t(byteAt(block, 13)) << 8)
        | (uint32_t(byteAt(block, 14)) << 16) | (uint32_t(byteAt(block, 15)) << 24);

    // Four 18-byte descriptors; a display-name descriptor starts 00 00 00 FC 00.
    for (int offset = 54; offset + 18 <= 126; offset += 18) {
        if (byteAt(block, offset) != 0 || byteAt(block, offset + 1) != 0 || byteAt(block, offset + 3) != 0xFC)
            continue;
        // A name that fills all 13 bytes has no newline and is kept whole.
        QByteArray text = block.mid(offset + 5, 13);
        const int end = text.indexOf('\n');
        if (end >= 0)
            text.truncate(end);
        info.monitorName = QString::fromLatin1(text).trimmed();
        break;
    }
    info.uuid = QUuid::createUuidV5(kEdidNamespace, block).toString(QUuid::WithoutBraces).toUpper();
    return info;
}

} // namespace quenmira
