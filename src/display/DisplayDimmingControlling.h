#pragma once

#include "core/ComfortLevel.h"

namespace quenmira {

// What the daily cycle drives the dimming engine through. The engine
// (UniformDisplayDimmingController) implements it; tests of the daily cycle can use a fake.
// Every call happens on the main thread.
class DisplayDimmingControlling
{
public:
    virtual ~DisplayDimmingControlling() = default;

    // Shows the level (strength clamped to 0...0.8, warmth to 0...1) on every connected display,
    // re-listing the displays first; a display seen for the first time here gets the level at once.
    virtual void activateComfort(double strength, double warmth) = 0;
    // Switches the effect off and gives every display its base table back.
    virtual void deactivateComfort() = 0;
    // Re-lists the displays after the system resumed (new displays ramp in) and, while the effect
    // is on, rewrites the tables.
    virtual void refreshAfterSystemEvent() = 0;
    // 0 and 0 while no display is armed, else the configured level (clamped).
    virtual ComfortLevel currentLevel() const = 0;
    // Whether the engine's published snapshot lists at least one display.
    virtual bool hasArmedDisplays() const = 0;
    // Whether the effect is on but no display shows it, because dimming is not safe now (no
    // folder can hold the journal that gives the displays back after a crash).
    virtual bool isDimmingWithheld() const { return false; }
};

} // namespace quenmira
