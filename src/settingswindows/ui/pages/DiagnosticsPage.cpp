/*
 * Builds the diagnostics page, copying the clock, time zone, scheduler, clipboard and settings
 * entries into the model's services. The state and the daily-cycle controller must exist; the
 * dimming and update controllers are passed as pointers, null or not.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"
#include "settingswindows/ui/DiagnosticsView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *diagnostics(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController)
        return placeholder(AdvancedSettingsSection::diagnostics, parent);
    DiagnosticsModel::Services services;
    services.clock = objects.clock;
    services.timeZone = objects.timeZone;
    // The application's default locale at the time the page is built.
    services.locale = QLocale();
    services.scheduler = objects.scheduler;
    services.copyToClipboard = objects.copyToClipboard;
    services.userDefaults = objects.userDefaults;
    return new DiagnosticsView(*objects.state, *objects.dailyCycleController, objects.displayDimmingController,
                               objects.updateController, std::move(services), parent);
}

} // namespace quenmira::AdvancedSettingsPages
