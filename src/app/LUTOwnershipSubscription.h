#pragma once

#include "core/DisplayLUTOwnershipMode.h"

#include <QMetaObject>

#include <functional>

class QObject;

namespace quenmira {

class QuenmiraState;

// Hands the store's LUT ownership mode to deliver: once at once, then on each change to a mode
// other than the last one delivered, on the thread that changed it. Deliveries stop when receiver
// is destroyed or the returned connection is disconnected.
QMetaObject::Connection subscribeToLUTOwnershipMode(QuenmiraState &state, QObject *receiver,
                                                    std::function<void(DisplayLUTOwnershipMode)> deliver);

} // namespace quenmira
