/*
 * Adds or removes the view's standalone controls to match the tray's availability, at the call and
 * after each change.
 */
#include "app/ui/StandaloneControls.h"

#include "app/TrayAvailability.h"

namespace quenmira {

void offerStandaloneControlsWithoutTray(AdvancedSettingsView *view, TrayAvailability *tray,
                                        AdvancedSettingsView::StandaloneActions actions)
{
    auto follow = [view, actions = std::move(actions)](bool trayAvailable) {
        if (trayAvailable)
            view->removeStandaloneControls();
        else
            view->addStandaloneControls(actions);
    };
    follow(tray->isAvailable());
    // With view as context, Qt drops the connection when view is destroyed.
    QObject::connect(tray, &TrayAvailability::availabilityChanged, view, follow);
}

} // namespace quenmira
