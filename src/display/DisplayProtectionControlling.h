#pragma once

#include "core/ComfortLevel.h"
#include "core/DisplayEffectRangeSettings.h"

#include <cstdint>

namespace quenmira {

// The capability a display-protection controller declares: the dimming engine has it, and so does
// the inactive content-overlay controller, so that the inactive screen analysis can take either as
// the controller it would drive. Nothing in the application drives a controller through it.
// Main thread only.
class DisplayProtectionControlling
{
public:
    virtual ~DisplayProtectionControlling() = default;

    // The level shown now; 0 and 0 while nothing is shown.
    virtual ComfortLevel currentLevel() const = 0;

    // Shows the level on every connected display.
    virtual void activateComfort(double strength, double warmth) = 0;
    // Switches the effect off and takes it away from every display.
    virtual void deactivateComfort() = 0;
    virtual void updateEffectRange(const DisplayEffectRangeSettings &range) = 0;
    // Re-lists the displays after the system resumed.
    virtual void refreshAfterSystemEvent() = 0;
    // Re-lists the displays; new ones take the effect over, ramped in when smoothNewDisplays.
    virtual void refreshConnectedDisplays(bool smoothNewDisplays) = 0;
    // Takes the effect away from every display, or from one.
    virtual void removeImmediately() = 0;
    virtual void removeImmediately(uint32_t displayID) = 0;
};

} // namespace quenmira
