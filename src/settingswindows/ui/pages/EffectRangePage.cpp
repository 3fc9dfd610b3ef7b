#include "settingswindows/ui/AdvancedSettingsPages.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *effectRange(const AdvancedSettingsObjects &, QWidget *parent)
{
    return placeholder(AdvancedSettingsSection::effectRange, parent);
}

} // namespace quenmira::AdvancedSettingsPages
