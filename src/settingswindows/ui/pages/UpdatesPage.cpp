/*
 * Builds the updates page around the update controller, handing it localDateText as a function;
 * without a controller the placeholder is returned.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"

#include "updates/ui/UpdateViews.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *updates(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.updateController)
        return placeholder(AdvancedSettingsSection::updates, parent);
    return new UpdateSettingsPage(objects.updateController, UpdateSettingsPresentation::localDateText, parent);
}

} // namespace quenmira::AdvancedSettingsPages
