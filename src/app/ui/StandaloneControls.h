#pragma once

#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"

namespace quenmira {

class TrayAvailability;

// Without a tray the Advanced Settings window is the way to reach Quenmira: while there is none,
// the view gets the header's own controls (Menu, On, Daily Cycle…, About Quenmira, Quit Quenmira); they
// go when a tray appears and its menu takes over, and come back when the tray host goes away.
void offerStandaloneControlsWithoutTray(AdvancedSettingsView *view, TrayAvailability *tray,
                                        AdvancedSettingsView::StandaloneActions actions);

} // namespace quenmira
