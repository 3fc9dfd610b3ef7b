/*
 * Builds the automation page with a model whose services are small callbacks to the desktop. The
 * save dialog and the clipboard can be replaced through the objects passed in. Nothing is
 * required, so there is no placeholder: the inbox and learning session pointers go to the page as
 * they are.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"

#include "automation/KeyboardShortcutSettings.h"
#include "automation/ui/AutomationSettingsPage.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>

namespace quenmira::AdvancedSettingsPages {

QWidget *automation(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    AutomationSettingsModel::Services services;
    services.findShortcutSettings = [] { return KeyboardShortcutSettings::find(); };
    // open() returns its result directly, so done is called before this callback returns, not at
    // some later time.
    services.openApplication = [](const QString &entry, std::function<void(bool)> done) {
        done(KeyboardShortcutSettings::open(entry));
    };
    services.skillDocument = QStringLiteral(":/automation/Quenmira-Agent-SKILL.md");
    // A chooser that was supplied wins; otherwise Qt's dialog asks, and gives an empty string when
    // it is cancelled.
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
    return new AutomationSettingsPage(objects.automationCommandInbox, objects.learningAdjustmentSession,
                                      new AutomationSettingsModel(std::move(services)), parent);
}

} // namespace quenmira::AdvancedSettingsPages
