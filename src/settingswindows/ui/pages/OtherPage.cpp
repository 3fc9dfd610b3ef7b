/*
 * Builds the page for the remaining settings from the state and a set of services copied from the
 * objects: choosers, dialogs and application folders. Only the state is required; the solar
 * location and temporal dithering controllers go through as pointers, null or not.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"
#include "settingswindows/ui/OtherSettingsView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *other(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state)
        return placeholder(AdvancedSettingsSection::other, parent);
    OtherSettingsModel::Services services;
    services.chooseApplications = objects.chooseApplications;
    services.chooseFile = objects.chooseFile;
    services.installedApplications = objects.installedApplications;
    services.confirm = objects.confirm;
    services.showMessage = objects.showMessage;
    services.applicationFolders = objects.applicationFolders;
    services.systemApplicationFolders = objects.systemApplicationFolders;
    services.locale = QLocale();
    // services is moved from here, so it must be complete before this call.
    return new OtherSettingsView(*objects.state, objects.solarLocationController, objects.temporalDitheringController,
                                 std::move(services), objects.applicationIcon, parent);
}

} // namespace quenmira::AdvancedSettingsPages
