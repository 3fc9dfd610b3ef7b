#pragma once

#include "foundation/Clock.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"
#include "settingswindows/advancedsettings/OtherSettingsModel.h"

#include <QUrl>

#include <QIcon>

#include <functional>
#include <optional>

class QWidget;

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class DailyCycleSettingsFlow;
class UniformDisplayDimmingController;
class SolarLocationController;
class TemporalDitheringController;
class UpdateController;
class AutomationCommandInbox;
class LearningAdjustmentSession;
class UserDefaults;
class Scheduler;
class AutomaticTimeNote;

// What the Advanced Settings window hands to its pages: the composition root's objects (any may be
// null in tests of pages that do not use it) and the window's injected services.
struct AdvancedSettingsObjects {
    QuenmiraState *state = nullptr;
    DailyCycleController *dailyCycleController = nullptr;
    DailyCycleSettingsFlow *settingsFlow = nullptr;
    UniformDisplayDimmingController *displayDimmingController = nullptr;
    SolarLocationController *solarLocationController = nullptr;
    TemporalDitheringController *temporalDitheringController = nullptr;
    UpdateController *updateController = nullptr;
    AutomationCommandInbox *automationCommandInbox = nullptr;
    LearningAdjustmentSession *learningAdjustmentSession = nullptr;
    // The settings file's store: Diagnostics shows its problems (null: none shown).
    UserDefaults *userDefaults = nullptr;
    // The Automatic tab's note of the last edit of a time: the window keeps it across its pages
    // (null: the page keeps its own).
    AutomaticTimeNote *automaticTimeNote = nullptr;
    // Runs the pages' countdowns and delayed resets (null: the production scheduler).
    Scheduler *scheduler = nullptr;
    // Opens a web address in the user's browser (production: QDesktopServices).
    std::function<void(const QUrl &)> openUrl;
    // The wall clock and the zone local days are taken in (empty: the system's).
    Clock clock;
    std::function<QTimeZone()> timeZone;
    // Asks where to save a file (title, suggested name, filter), empty when cancelled; and puts a
    // text on the clipboard. Absent: QFileDialog and QClipboard.
    std::function<QString(const QString &, const QString &, const QString &)> chooseSaveFile;
    std::function<void(const QString &)> copyToClipboard;
    // The Other tab's chooser of applications, its "Choose File…", its confirmation and its messages
    // (absent: the chooser dialog, a non-native QFileDialog and QMessageBox over the window), the
    // installed applications the chooser lists (absent: none), the icon of an entry's Icon value
    // (absent: the icon theme) and the applications folders (empty: the XDG ones).
    std::function<void(const OtherSettingsModel::ApplicationChooser &, std::function<void(const QStringList &)>)>
        chooseApplications;
    std::function<void(const OtherSettingsModel::ApplicationChooser &, std::function<void(const QStringList &)>)>
        chooseFile;
    ApplicationChooserModel::Provider installedApplications;
    std::function<void(const OtherSettingsModel::Confirmation &, std::function<void(bool)>)> confirm;
    std::function<void(const QString &, const QString &)> showMessage;
    std::function<QIcon(const std::optional<QString> &)> applicationIcon;
    QStringList applicationFolders;
    QStringList systemApplicationFolders;
};

// What the window needs of one tab: which it is, its title, the row it sits in (whose width it
// shares with the row's other tabs), and how to build its page (anew each time its tab is
// selected; a tab whose objects are not all given, in tests of other tabs, gets
// AdvancedSettingsPages::placeholder()).
struct AdvancedSettingsTab {
    enum class Row { screen, app };

    AdvancedSettingsSection section;
    QString title;
    Row row;
    QWidget *(*build)(const AdvancedSettingsObjects &objects, QWidget *parent);
};

namespace AdvancedSettingsTabs {

// Every tab, one registration each, in display order: the SCREEN row's, then the APP row's.
const QList<AdvancedSettingsTab> &all();

// The registration of a section; null for a section no tab registers.
const AdvancedSettingsTab *find(AdvancedSettingsSection section);

} // namespace AdvancedSettingsTabs

namespace AdvancedSettingsPages {

// The page of a tab, built by its registration.
QWidget *build(AdvancedSettingsSection section, const AdvancedSettingsObjects &objects, QWidget *parent);

// A plain page that names the tab and says it is not available yet.
QWidget *placeholder(AdvancedSettingsSection section, QWidget *parent);

} // namespace AdvancedSettingsPages

} // namespace quenmira
