/*
 * Builds the effect range page, or the placeholder when the state or the daily-cycle controller is
 * null.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"
#include "settingswindows/ui/EffectRangeSettingsView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *effectRange(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController)
        return placeholder(AdvancedSettingsSection::effectRange, parent);
    // A reference can't be null, so a missing scheduler is replaced by the default one.
    Scheduler &scheduler = objects.scheduler ? *objects.scheduler : defaultScheduler();
    return new EffectRangeSettingsView(*objects.state, *objects.dailyCycleController, scheduler, parent);
}

} // namespace quenmira::AdvancedSettingsPages
