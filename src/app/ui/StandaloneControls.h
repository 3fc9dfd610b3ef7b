#pragma once

#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"

namespace quenmira {

class TrayAvailability;

// Without a tray the Advanced Settings window is the way to reach Quenmira: while there is none,
// the view gets the header's own controls (On, Daily Cycle…, About Quenmira, Quit Quenmira), and
// they go as soon as a tray appears and its menu takes over.
void offerStandaloneControlsWithoutTray(AdvancedSettingsView *view, TrayAvailability *tray,
                                        AdvancedSettingsView::StandaloneActions actions);

} // namespace quenmira
