#include "app/ui/StandaloneControls.h"

#include "app/TrayAvailability.h"

namespace quenmira {

void offerStandaloneControlsWithoutTray(AdvancedSettingsView *view, TrayAvailability *tray,
                                        AdvancedSettingsView::StandaloneActions actions)
{
    if (tray->isAvailable())
        return;
    view->addStandaloneControls(std::move(actions));
    QObject::connect(tray, &TrayAvailability::becameAvailable, view, &AdvancedSettingsView::removeStandaloneControls);
}

} // namespace quenmira
