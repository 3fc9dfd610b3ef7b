#include "settingswindows/advancedsettings/ui/AdvancedSettingsPages.h"

#include "automation/KeyboardShortcutSettings.h"
#include "automation/ui/AutomationSettingsView.h"
#include "display/UniformDisplayDimmingController.h"
#include "learningviews/ui/LearningHistoryView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"
#include "settingswindows/advancedsettings/ui/DiagnosticsView.h"
#include "settingswindows/advancedsettings/ui/DisplaySettingsView.h"
#include "settingswindows/advancedsettings/ui/EffectRangeSettingsView.h"
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"
#include "updates/ui/UpdateViews.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace quenmira::AdvancedSettingsPages {

QWidget *placeholder(AdvancedSettingsSection section, QWidget *parent)
{
    using namespace AdvancedSettingsStyle;
    auto *page = new AdvancedSettingsScrollPage(22, 16, 12, 5, parent);
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->column()->addWidget(
        AdvancedSettingsStyle::label(AdvancedSettingsSections::title(section), TextStyle::title2, QFont::DemiBold, TextColor::primary));
    page->column()->addWidget(AdvancedSettingsStyle::label(QStringLiteral("This page is not available yet."), TextStyle::callout,
                                    QFont::Normal, TextColor::secondary));
    page->finish();
    return page;
}

namespace {

QWidget *automatic(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state)
        return placeholder(AdvancedSettingsSection::automatic, parent);
    return new AutomaticSettingsView(*objects.state, objects.openUrl, objects.automaticTimeNote, parent);
}

QWidget *learning(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController)
        return placeholder(AdvancedSettingsSection::learning, parent);
    const Clock clock = objects.clock ? objects.clock : systemClock();
    const TimeZoneSource zone = objects.timeZone ? TimeZoneSource(objects.timeZone) : TimeZoneSource::system();
    // No confirmation given: the view asks with its warning dialog.
    return new LearningHistoryView(*objects.state, *objects.dailyCycleController, clock, zone, {}, parent);
}

QWidget *ambientLight(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController || !objects.settingsFlow)
        return placeholder(AdvancedSettingsSection::ambientLight, parent);
    return new AmbientLightSettingsView(*objects.state, *objects.dailyCycleController, *objects.settingsFlow, parent);
}

QWidget *effectRange(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController)
        return placeholder(AdvancedSettingsSection::effectRange, parent);
    Scheduler &scheduler = objects.scheduler ? *objects.scheduler : defaultScheduler();
    return new EffectRangeSettingsView(*objects.state, *objects.dailyCycleController, scheduler, parent);
}

QWidget *displays(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.displayDimmingController)
        return placeholder(AdvancedSettingsSection::displays, parent);
    return new DisplaySettingsView(objects.displayDimmingController->displayAdjustments(), parent);
}

QWidget *diagnostics(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController)
        return placeholder(AdvancedSettingsSection::diagnostics, parent);
    DiagnosticsModel::Services services;
    services.clock = objects.clock;
    services.timeZone = objects.timeZone;
    services.locale = QLocale();
    services.scheduler = objects.scheduler;
    services.copyToClipboard = objects.copyToClipboard;
    services.userDefaults = objects.userDefaults;
    return new DiagnosticsView(*objects.state, *objects.dailyCycleController, objects.displayDimmingController,
                               objects.updateController, std::move(services), parent);
}

QWidget *updates(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.updateController)
        return placeholder(AdvancedSettingsSection::updates, parent);
    return new UpdateSettingsView(objects.updateController, UpdateSettingsPresentation::localDateText, parent);
}

QWidget *automation(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    AutomationSettingsModel::Services services;
    services.findShortcutSettings = [] { return KeyboardShortcutSettings::find(); };
    services.openApplication = [](const QString &entry, std::function<void(bool)> done) {
        done(KeyboardShortcutSettings::open(entry));
    };
    services.skillDocument = QStringLiteral(":/automation/Quenmira-Agent-SKILL.md");
    services.chooseSaveFile = objects.chooseSaveFile
        ? objects.chooseSaveFile
        : [](const QString &title, const QString &name, const QString &filter) {
              return QFileDialog::getSaveFileName(nullptr, title, name, filter);
          };
    services.findCommandLineTool = [] {
        return AutomationSettingsModel::installedCommandLineTool(QCoreApplication::applicationDirPath());
    };
    services.copyToClipboard = objects.copyToClipboard ? objects.copyToClipboard
                                                       : [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return new AutomationSettingsView(objects.automationCommandInbox, objects.learningAdjustmentSession,
                                      new AutomationSettingsModel(std::move(services)), parent);
}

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
    return new OtherSettingsView(*objects.state, objects.solarLocationController, objects.temporalDitheringController,
                                 std::move(services), objects.applicationIcon, parent);
}

} // namespace

QWidget *build(AdvancedSettingsSection section, const AdvancedSettingsObjects &objects, QWidget *parent)
{
    const AdvancedSettingsTab *tab = AdvancedSettingsTabs::find(section);
    return tab ? tab->build(objects, parent) : placeholder(section, parent);
}

} // namespace quenmira::AdvancedSettingsPages

namespace quenmira::AdvancedSettingsTabs {

const QList<AdvancedSettingsTab> &all()
{
    using Section = AdvancedSettingsSection;
    using Row = AdvancedSettingsTab::Row;
    using namespace AdvancedSettingsPages;
    static const QList<AdvancedSettingsTab> tabs{
        {Section::automatic, QStringLiteral("Automatic"), Row::screen, automatic},
        {Section::learning, QStringLiteral("Learning"), Row::screen, learning},
        {Section::ambientLight, QStringLiteral("Ambient Light"), Row::screen, ambientLight},
        {Section::effectRange, QStringLiteral("Effect Range"), Row::screen, effectRange},
        {Section::displays, QStringLiteral("Displays"), Row::screen, displays},
        {Section::diagnostics, QStringLiteral("Diagnostics"), Row::app, diagnostics},
        {Section::updates, QStringLiteral("Updates"), Row::app, updates},
        {Section::automation, QStringLiteral("Automation"), Row::app, automation},
        {Section::other, QStringLiteral("Other"), Row::app, other},
    };
    return tabs;
}

const AdvancedSettingsTab *find(AdvancedSettingsSection section)
{
    for (const AdvancedSettingsTab &tab : all())
        if (tab.section == section)
            return &tab;
    return nullptr;
}

} // namespace quenmira::AdvancedSettingsTabs
