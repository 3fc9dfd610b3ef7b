#pragma once

#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"

#include <QColor>

namespace quenmira {

// The colour of a named accent of the Automatic tab.
QColor automaticAccentColor(AutomaticSettingsModel::Accent accent);

} // namespace quenmira
