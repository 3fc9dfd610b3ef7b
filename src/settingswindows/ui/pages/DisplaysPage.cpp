/*
 * Builds the displays page on the dimming controller's display adjustments, not on the controller
 * itself; without a controller there are none to take, so the placeholder is shown.
 */
#include "display/UniformDisplayDimmingController.h"
#include "settingswindows/ui/AdvancedSettingsPages.h"
#include "settingswindows/ui/DisplaySettingsView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *displays(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.displayDimmingController)
        return placeholder(AdvancedSettingsSection::displays, parent);
    return new DisplaySettingsView(objects.displayDimmingController->displayAdjustments(), parent);
}

} // namespace quenmira::AdvancedSettingsPages
