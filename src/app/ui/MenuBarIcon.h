#pragma once

#include "app/QuenmiraMenuModel.h"

#include <QIcon>
#include <QImage>

namespace quenmira {

// The tray icon of a label: its image from the resources, drawn at the label's opacity.
QImage renderMenuBarIcon(const QuenmiraMenuBarLabel &label, int size);
QIcon menuBarIcon(const QuenmiraMenuBarLabel &label);

} // namespace quenmira
