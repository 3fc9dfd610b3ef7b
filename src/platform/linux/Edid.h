#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmira {

// What a display's EDID base block says about its hardware.
struct EdidInfo {
    uint32_t vendorNumber = 0; // the 16-bit manufacturer ID, as stored (big-endian)
    uint32_t modelNumber = 0;  // the product code
    uint32_t serialNumber = 0; // the numeric serial, 0 when none
    QString monitorName;       // the display-name descriptor, empty when none
    QString uuid;              // upper-case UUID derived from the whole base block
    bool operator==(const EdidInfo &) const = default;
};

// Decodes an EDID blob; nothing when it is shorter than one base block or has no EDID header.
std::optional<EdidInfo> parseEdid(const QByteArray &edid);

} // namespace quenmira
