/*
 * Builds the ambient light page from the state, the daily-cycle controller and the settings flow,
 * or the placeholder when one of these is null, since all three are dereferenced.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"
#include "settingswindows/ui/AmbientLightSettingsView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *ambientLight(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController || !objects.settingsFlow)
        return placeholder(AdvancedSettingsSection::ambientLight, parent);
    return new AmbientLightSettingsView(*objects.state, *objects.dailyCycleController, *objects.settingsFlow, parent);
}

} // namespace quenmira::AdvancedSettingsPages
