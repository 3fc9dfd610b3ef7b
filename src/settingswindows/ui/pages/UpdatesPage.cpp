#include "settingswindows/ui/AdvancedSettingsPages.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *updates(const AdvancedSettingsObjects &, QWidget *parent)
{
    return placeholder(AdvancedSettingsSection::updates, parent);
}

} // namespace quenmira::AdvancedSettingsPages
