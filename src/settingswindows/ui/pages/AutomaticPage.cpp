/*
 * Builds the automatic page, which needs just the state; without it the placeholder stands in,
 * while openUrl is passed on, empty or not.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"
#include "settingswindows/ui/AutomaticSettingsView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *automatic(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state)
        return placeholder(AdvancedSettingsSection::automatic, parent);
    return new AutomaticSettingsView(*objects.state, objects.openUrl, parent);
}

} // namespace quenmira::AdvancedSettingsPages
