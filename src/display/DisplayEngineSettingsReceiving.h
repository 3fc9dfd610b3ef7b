#pragma once

#include "core/DisplayEffectRangeSettings.h"
#include "core/DisplayLUTOwnershipMode.h"

class QObject;

namespace quenmira {

class QuenmiraState;

// The dimming engine's two user settings: what full warmth and full dimming mean, and how the engine
// keeps its tables against other programs. The engine (UniformDisplayDimmingController) implements
// it; tests of the settings pages can use a fake.
class DisplayEngineSettingsReceiving
{
public:
    virtual ~DisplayEngineSettingsReceiving() = default;
    // Clamps the range and rewrites the tables the engine holds.
    virtual void updateEffectRange(const DisplayEffectRangeSettings &range) = 0;
    // Does nothing for the mode the engine already has.
    virtual void setLUTOwnershipMode(DisplayLUTOwnershipMode mode) = 0;
};

// The one way both settings reach the engine: the stored values at once, then every value the store
// publishes, on the thread that publishes it, until context or the store is destroyed. Writers of
// the settings only call the store's setters. Main thread only.
void followDisplayEngineSettings(const QuenmiraState &state, DisplayEngineSettingsReceiving &engine,
                                 const QObject *context);

} // namespace quenmira
