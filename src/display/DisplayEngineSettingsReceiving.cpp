/*
 * Passes the current range and mode to the engine directly, since the signals report only later
 * changes, then forwards those. The lambdas hold the engine by reference, so it must outlive the
 * connections, which end with context or state.
 */
#include "display/DisplayEngineSettingsReceiving.h"

#include "core/QuenmiraState.h"

namespace quenmira {

void followDisplayEngineSettings(const QuenmiraState &state, DisplayEngineSettingsReceiving &engine,
                                 const QObject *context)
{
    engine.updateEffectRange(state.effectRangeSettings());
    engine.setLUTOwnershipMode(state.displayLUTOwnershipMode());
    QObject::connect(&state, &QuenmiraState::effectRangeSettingsChanged, context,
                     [&engine](const DisplayEffectRangeSettings &range) { engine.updateEffectRange(range); });
    QObject::connect(&state, &QuenmiraState::displayLUTOwnershipModeChanged, context,
                     [&engine](DisplayLUTOwnershipMode mode) { engine.setLUTOwnershipMode(mode); });
}

} // namespace quenmira
