#include "settingswindows/ui/AdvancedSettingsPages.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *displays(const AdvancedSettingsObjects &, QWidget *parent)
{
    return placeholder(AdvancedSettingsSection::displays, parent);
}

} // namespace quenmira::AdvancedSettingsPages
