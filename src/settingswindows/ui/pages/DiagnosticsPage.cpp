#include "settingswindows/ui/AdvancedSettingsPages.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *diagnostics(const AdvancedSettingsObjects &, QWidget *parent)
{
    return placeholder(AdvancedSettingsSection::diagnostics, parent);
}

} // namespace quenmira::AdvancedSettingsPages
