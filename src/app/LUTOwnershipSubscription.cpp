/*
 * Delivers the store's mode through one stateful callback, called directly first and then
 * connected as the slot.
 */
#include "app/LUTOwnershipSubscription.h"

#include "core/QuenmiraState.h"

#include <optional>

namespace quenmira {

QMetaObject::Connection subscribeToLUTOwnershipMode(QuenmiraState &state, QObject *receiver,
                                                    std::function<void(DisplayLUTOwnershipMode)> deliver)
{
    auto forward = [deliver = std::move(deliver),
                    last = std::optional<DisplayLUTOwnershipMode>()](DisplayLUTOwnershipMode mode) mutable {
        if (last == mode)
            return;
        last = mode;
        deliver(mode);
    };
    // Runs before the move, so the remembered mode travels into the connection and a signal
    // repeating it is dropped.
    forward(state.displayLUTOwnershipMode());
    return QObject::connect(&state, &QuenmiraState::displayLUTOwnershipModeChanged, receiver, std::move(forward));
}

} // namespace quenmira
