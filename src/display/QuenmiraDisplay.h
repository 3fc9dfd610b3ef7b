#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quenmira {

// A rectangle in global screen coordinates.
struct DisplayFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const DisplayFrame &) const = default;
};

// One connected display at one moment: its ID, name and geometry, the numbers its hardware
// reports, and two identity keys derived from them that survive reconnection.
struct QuenmiraDisplay {
    uint32_t id = 0;
    QString localizedName;
    bool isBuiltIn = false;
    bool isMain = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    DisplayFrame frame;
    DisplayFrame visibleFrame;
    uint32_t vendorNumber = 0;
    uint32_t modelNumber = 0;
    uint32_t serialNumber = 0;
    uint32_t unitNumber = 0;
    std::optional<QString> displayUUID;

    bool operator==(const QuenmiraDisplay &) const = default;

    // "Built-in main display · 3024×1964 · ID 1".
    QString description() const;
    // The key of the display's adjustment profile; absent when the hardware gives no usable one.
    std::optional<QString> adjustmentIdentity() const;
    // The key under which a reconnected display finds its saved state; always present.
    QString hardwareIdentity() const;

    // Sorts into listing order: the main display first, then ascending ID (stable).
    static void sortForListing(std::vector<QuenmiraDisplay> &displays);
    // Whether "built-in:V:M" with V and M usable numbers (neither 0 nor 4294967295).
    static bool isValidBuiltInIdentity(const QString &identity);
};

// The platform's list of attached displays, one record per display, in the platform's order.
class DisplayEnumerating
{
public:
    virtual ~DisplayEnumerating() = default;
    virtual std::vector<QuenmiraDisplay> onlineDisplays() = 0;
};

// The displays attached now, main display first, then ascending display ID.
std::vector<QuenmiraDisplay> connectedDisplays(DisplayEnumerating &platform);

} // namespace quenmira
