#include "settingswindows/ui/AdvancedSettingsPages.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *automatic(const AdvancedSettingsObjects &, QWidget *parent)
{
    return placeholder(AdvancedSettingsSection::automatic, parent);
}

} // namespace quenmira::AdvancedSettingsPages
