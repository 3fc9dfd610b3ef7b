/*
 * Drives AutomationSettingsModel through fake services and checks the texts and states it offers,
 * with no real dialog, clipboard or application launcher involved. A rig hands the model lambdas
 * that record each request and give back whatever the test has put in the rig's fields. A test
 * therefore sets a field, calls an action on the model, then reads the feedback and the recorded
 * requests. The static formatting and access functions are checked by data rows without a rig. The
 * searches for the command-line tool and for the desktop's shortcut panels run on real files in
 * temporary folders.
 */
#include "automation/AutomationSettingsModel.h"
#include "automation/KeyboardShortcutSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace quenmira;

namespace {

using Pending = LearningAdjustmentSession::PendingAdjustment;

// Takes warmth before dimming and the recommended value before the chosen one, while the level
// aggregates are filled with dimming first. Both are plain doubles, so a swapped pair would still
// compile and only show as wrong numbers in the rows.
Pending pending(double recommendedWarmth, double warmth, bool changedWarmth, double recommendedDimming, double dimming,
                bool changedDimming)
{
    Pending p;
    p.recommendedLevel = {recommendedDimming, recommendedWarmth};
    p.level = {dimming, warmth};
    p.changedWarmth = changedWarmth;
    p.changedDimming = changedDimming;
    return p;
}

// Replaces the content of a file that exists. The file is closed when the function returns, so a
// reader can open it at once. A failed QVERIFY marks the running test as failed but returns only
// from this helper, so the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The marker for a file that cannot be opened keeps that case apart from a file that is merely
// empty, and it shows up in the output of a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The model on fakes that record what it asked for.
struct Rig {
    QTemporaryDir dir;
    std::optional<QString> shortcutEntry = QStringLiteral("/usr/share/applications/gnome-keyboard-panel.desktop");
    QStringList opened;
    // Kept from the latest opening so that the test decides when and how it ends. It is empty
    // until the model has asked for an application to be opened, so it may be called only after
    // that.
    std::function<void(bool)> openDone;
    // Left empty, it makes the fake dialog answer as a cancelled one.
    QString chosenFile;
    int saveDialogs = 0;
    QStringList dialogArguments;
    std::optional<QString> cliPath = QStringLiteral("/opt/quenmira/bin/quenmiractl");
    QStringList clipboard;
    std::unique_ptr<AutomationSettingsModel> model;

    Rig()
    {
        writeFile(dir.filePath(QStringLiteral("skill.md")), "# Quenmira agent skill\n");
        make(dir.filePath(QStringLiteral("skill.md")));
    }

    // Replaces the model while the recorded requests stay, since they belong to the rig; a test
    // can so compare counts across two models. The path is passed on unchecked, which lets a test
    // name a document that does not exist. The lambdas hold the rig's address, so the rig must
    // stay in place while its model lives.
    void make(std::optional<QString> skill)
    {
        AutomationSettingsModel::Services s;
        s.findShortcutSettings = [this] { return shortcutEntry; };
        s.openApplication = [this](const QString &entry, std::function<void(bool)> done) {
            opened << entry;
            openDone = std::move(done);
        };
        s.skillDocument = std::move(skill);
        s.chooseSaveFile = [this](const QString &title, const QString &name, const QString &filter) {
            ++saveDialogs;
            dialogArguments = {title, name, filter};
            return chosenFile;
        };
        s.findCommandLineTool = [this] { return cliPath; };
        s.copyToClipboard = [this](const QString &text) { clipboard << text; };
        model = std::make_unique<AutomationSettingsModel>(std::move(s));
    }
    // The marker tells a missing message from one that is present but empty.
    QString feedback() const { return model->agentFeedback().value_or(QStringLiteral("<none>")); }
    QString shortcutsFeedback() const { return model->shortcutsFeedback().value_or(QStringLiteral("<none>")); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row.
class TestAutomationSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signedPoints_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("text");
        // In binary floating point the difference comes out a hair below 0.05, so cutting off
        // decimals would give 4 and an exact test for a whole number would fail.
        QTest::newRow("0.45 - 0.40 is just under 5") << (0.45 - 0.40) * 100 << QStringLiteral("+5 pp");
        QTest::newRow("a half keeps its decimal") << 2.5 << QStringLiteral("+2.5 pp");
        // 4.96 lies 0.04 from 5 and is shown as a whole number; 4.94 in the next row lies 0.06
        // away and keeps one decimal.
        QTest::newRow("within 0.05 of a whole") << 4.96 << QStringLiteral("+5 pp");
        QTest::newRow("just outside") << 4.94 << QStringLiteral("+4.9 pp");
        QTest::newRow("negative with a decimal") << -2.46 << QStringLiteral("-2.5 pp");
        QTest::newRow("negative whole") << -3.0 << QStringLiteral("-3 pp");
        QTest::newRow("zero") << 0.0 << QStringLiteral("+0 pp");
        // Rounds to zero as the row above does, but the plus sign goes only with values that are
        // not below zero, and "-0" must not appear.
        QTest::newRow("just below zero has no sign") << -0.03 << QStringLiteral("0 pp");
    }
    void signedPoints()
    {
        QFETCH(double, points);
        QFETCH(QString, text);
        QCOMPARE(AutomationSettingsModel::signedPoints(points), text);
    }

    void pendingStatus_data()
    {
        QTest::addColumn<std::optional<Pending>>("pending");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::optional<Pending>() << QStringLiteral("No correction pending");
        // The levels differ here, 0.4 against 0.6, yet no number is shown: the changed flags
        // decide which effects are listed, not the difference.
        QTest::newRow("neither effect marked") << std::optional<Pending>(pending(0.4, 0.6, false, 0.2, 0.3, false))
                                               << QStringLiteral("Correction pending");
        QTest::newRow("warmth 0.40 to 0.45") << std::optional<Pending>(pending(0.40, 0.45, true, 0.2, 0.3, false))
                                             << QStringLiteral("W +5 pp pending");
        // Warmth gives 0.45 - 0.40 = +5 and dimming 0.27 - 0.30 = -3.
        QTest::newRow("both, warmth first") << std::optional<Pending>(pending(0.40, 0.45, true, 0.30, 0.27, true))
                                            << QStringLiteral("W +5 pp \u00b7 D -3 pp pending");
        // The flag alone is enough for dimming to be listed, even with a difference of zero.
        QTest::newRow("marked but back at the recommendation")
            << std::optional<Pending>(pending(0.4, 0.4, false, 0.3, 0.3, true)) << QStringLiteral("D +0 pp pending");
    }
    void pendingStatus()
    {
        // From here on the local variable hides the helper function of the same name.
        QFETCH(std::optional<Pending>, pending);
        QFETCH(QString, text);
        QCOMPARE(AutomationSettingsModel::pendingStatus(pending), text);
    }

    // The opening reports in its own line, which the other actions leave alone, and tells whether the
    // settings can be opened as far as the last attempt showed.
    void openingKeyboardShortcuts()
    {
        Rig rig;
        QVERIFY(rig.model->shortcutsAvailable());
        // With nothing to find, the model must stop before it asks for an opening, which the empty
        // list of opened entries confirms below.
        rig.shortcutEntry.reset();
        rig.model->openKeyboardShortcuts();
        QCOMPARE(rig.shortcutsFeedback(), QStringLiteral("Keyboard shortcut settings are not available on this computer."));
        QVERIFY(!rig.model->shortcutsAvailable());
        QCOMPARE(rig.feedback(), QStringLiteral("<none>"));
        QVERIFY(rig.opened.isEmpty());

        rig.model->copyCommandLinePath();
        QCOMPARE(rig.feedback(), QStringLiteral("CLI path copied."));
        QCOMPARE(rig.shortcutsFeedback(), QStringLiteral("Keyboard shortcut settings are not available on this computer."));

        // The same model finds the entry now, so the search is repeated at each attempt and an
        // earlier miss does not block it.
        rig.shortcutEntry = QStringLiteral("/usr/share/applications/kcm_keys.desktop");
        rig.model->openKeyboardShortcuts();
        QCOMPARE(rig.opened, QStringList{*rig.shortcutEntry});
        // Ends the opening as failed. Having found an entry is not enough: availability is still
        // false after this.
        rig.openDone(false);
        QCOMPARE(rig.shortcutsFeedback(), QStringLiteral("Keyboard shortcut settings could not be opened."));
        QVERIFY(!rig.model->shortcutsAvailable());
        // The second attempt hands over a new callback, so the call below ends this opening and
        // not the failed one.
        rig.model->openKeyboardShortcuts();
        rig.openDone(true);
        QCOMPARE(rig.shortcutsFeedback(), QStringLiteral("<none>")); // a successful opening clears the line
        QVERIFY(rig.model->shortcutsAvailable());
        QCOMPARE(rig.feedback(), QStringLiteral("CLI path copied."));
    }

    // Access as the local agent card shows it: the switch follows the stored choice while the inbox
    // works; while it is off, the switch is off and cannot be flipped, and the card says why.
    void accessState_data()
    {
        QTest::addColumn<bool>("allowed");
        // An empty reason stands for a working inbox.
        QTest::addColumn<QString>("offReason");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("switchEnabled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("offDetail");
        const QString noFolder = QStringLiteral("there is no runtime folder ($XDG_RUNTIME_DIR is not set)");
        QTest::newRow("allowed") << true << QString() << true << true << "Local only" << true << QString();
        QTest::newRow("not allowed") << false << QString() << false << true << "Off" << false << QString();
        // The stored permission is kept although the switch shows off; only the last sentence of
        // the detail tells this row from the next one.
        QTest::newRow("allowed, inbox off")
            << true << noFolder << false << false << "Unavailable" << false
            << QStringLiteral("The automation inbox is off: there is no runtime folder ($XDG_RUNTIME_DIR is not set). "
                              "Access stays allowed and takes effect when Quenmira next starts with a working inbox.");
        QTest::newRow("not allowed, inbox off")
            << false << noFolder << false << false << "Unavailable" << false
            << QStringLiteral("The automation inbox is off: there is no runtime folder ($XDG_RUNTIME_DIR is not set). "
                              "Access can be allowed once the inbox works.");
    }
    void accessState()
    {
        QFETCH(bool, allowed);
        QFETCH(QString, offReason);
        QFETCH(bool, switchOn);
        QFETCH(bool, switchEnabled);
        QFETCH(QString, status);
        QFETCH(bool, active);
        QFETCH(QString, offDetail);
        const AutomationSettingsModel::Access access = AutomationSettingsModel::access(allowed, offReason);
        QCOMPARE(access.switchOn, switchOn);
        QCOMPARE(access.switchEnabled, switchEnabled);
        QCOMPARE(access.status, status);
        QCOMPARE(access.isActive, active);
        QCOMPARE(access.offDetail, offDetail);
        // Checks only that a title is present exactly when there is a reason, not how it is
        // worded.
        QCOMPARE(access.offTitle.isEmpty(), offReason.isEmpty());
    }

    void savingTheAgentSkill()
    {
        Rig rig;
        // Cancelled: an earlier message stays.
        rig.model->copyCommandLinePath();
        rig.model->saveAgentSkill();
        QCOMPARE(rig.saveDialogs, 1);
        QCOMPARE(rig.dialogArguments.mid(0, 2), (QStringList{QStringLiteral("Save Quenmira Agent Skill"), QStringLiteral("SKILL.md")}));
        QCOMPARE(rig.feedback(), QStringLiteral("CLI path copied."));

        // Onto an existing file: replaced.
        rig.chosenFile = rig.dir.filePath(QStringLiteral("SKILL.md"));
        // At 47 bytes the old text is longer than the 23 bytes of the new one, so writing over it
        // without truncating would leave a tail that the comparison catches.
        writeFile(rig.chosenFile, "an older, longer document that must go entirely");
        rig.model->saveAgentSkill();
        QCOMPARE(rig.feedback(), QStringLiteral("Agent skill saved."));
        QCOMPARE(readFile(rig.chosenFile), QByteArray("# Quenmira agent skill\n"));

        // Into a folder that cannot be written.
        if (::geteuid() != 0) {
            // Root may write whatever the permission bits say, so this case would not fail as
            // expected there and is left out for it.
            const QString locked = rig.dir.filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkdir(locked));
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
            rig.chosenFile = locked + QStringLiteral("/SKILL.md");
            rig.model->saveAgentSkill();
            QCOMPARE(rig.feedback(), QStringLiteral("The agent skill could not be saved."));
            // Gives the folder its write permission back before the rig's temporary folder is
            // cleared away.
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A missing parent folder fails for root too, so saving is seen to fail under any user.
        // The parent must not be created on the way.
        rig.chosenFile = rig.dir.filePath(QStringLiteral("missing-folder/SKILL.md"));
        rig.model->saveAgentSkill();
        QCOMPARE(rig.feedback(), QStringLiteral("The agent skill could not be saved."));
        QVERIFY(!QFile::exists(rig.chosenFile));

        // No document: no dialog.
        const int dialogs = rig.saveDialogs;
        // The new model has a document path with no file behind it. The dialog count carries on
        // from the first model, so an unchanged number means that the user was not asked for a
        // place to save nothing.
        rig.make(rig.dir.filePath(QStringLiteral("gone.md")));
        rig.model->saveAgentSkill();
        QCOMPARE(rig.feedback(), QStringLiteral("The bundled agent skill is unavailable."));
        QCOMPARE(rig.saveDialogs, dialogs);
    }

    void copyingTheCommandLinePath()
    {
        Rig rig;
        rig.cliPath.reset();
        rig.model->copyCommandLinePath();
        QCOMPARE(rig.feedback(), QStringLiteral("The bundled command-line tool is unavailable."));
        QVERIFY(rig.clipboard.isEmpty());
        // The same model now succeeds, so the tool is looked up when the path is copied and not
        // once at construction.
        rig.cliPath = QStringLiteral("/opt/quenmira/bin/quenmiractl");
        rig.model->copyCommandLinePath();
        QCOMPARE(rig.clipboard, QStringList{QStringLiteral("/opt/quenmira/bin/quenmiractl")});
        QCOMPARE(rig.feedback(), QStringLiteral("CLI path copied."));
    }

    // The client beside the program wins over one on PATH; a plain file there is not a client.
    void commandLineToolBesideTheProgram()
    {
        QTemporaryDir app, path;
        const QString onPath = path.filePath(QStringLiteral("quenmiractl"));
        writeFile(onPath, "#!/bin/sh\n");
        // The execute permission is what makes this file count as a client.
        QFile::setPermissions(onPath, QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", path.path().toLocal8Bit());
        const QString beside = app.filePath(QStringLiteral("quenmiractl"));
        // Created without execute permission, so the search has to pass over it and go on to PATH.
        // Once the same file is made executable below, it comes first.
        writeFile(beside, "#!/bin/sh\n");
        QCOMPARE(AutomationSettingsModel::installedCommandLineTool(app.path()), std::optional<QString>(onPath));
        QFile::setPermissions(beside, QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(AutomationSettingsModel::installedCommandLineTool(app.path()), std::optional<QString>(beside));
        // Neither place offers a client now: PATH names a folder without one, and the program
        // folder passed below was never created.
        qputenv("PATH", QByteArray("/nonexistent"));
        QVERIFY(!AutomationSettingsModel::installedCommandLineTool(path.filePath(QStringLiteral("elsewhere"))));
    }

    // The known settings panels in their order, found in any applications folder; the Exec line
    // without field codes.
    void keyboardShortcutSettingsEntries()
    {
        QTemporaryDir first, second;
        QVERIFY(!KeyboardShortcutSettings::find(QStringList{first.path(), second.path()}));
        // Lies in the first folder, yet the panel in the second one is expected below: the order
        // of the known panels counts before the order of the folders.
        writeFile(first.filePath(QStringLiteral("xfce4-keyboard-settings.desktop")),
                  "[Desktop Entry]\nName=Keyboard\nExec=xfce4-keyboard-settings %F\n");
        // The Exec line of the action group comes first in the file and must not be taken. From
        // the right one, the quoted "a b" stays a single argument and %U is dropped, which leaves
        // four parts.
        writeFile(second.filePath(QStringLiteral("kcm_keys.desktop")),
                  "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nExec=systemsettings kcm_keys --args \"a b\" %U\n");
        writeFile(first.filePath(QStringLiteral("gnome-keyboard-panel.desktop")), "[Desktop Entry]\nName=No Exec\n");
        const auto found = KeyboardShortcutSettings::find(QStringList{first.path(), second.path()});
        QCOMPARE(found, std::optional<QString>(second.filePath(QStringLiteral("kcm_keys.desktop"))));
        QCOMPARE(KeyboardShortcutSettings::command(*found),
                 (QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_keys"), QStringLiteral("--args"),
                              QStringLiteral("a b")}));
        QCOMPARE(KeyboardShortcutSettings::command(first.filePath(QStringLiteral("xfce4-keyboard-settings.desktop"))),
                 QStringList{QStringLiteral("xfce4-keyboard-settings")});
        // An entry without an Exec line gives nothing to start, so opening it has to report
        // failure.
        QVERIFY(!KeyboardShortcutSettings::open(first.filePath(QStringLiteral("gnome-keyboard-panel.desktop"))));
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAutomationSettingsModel)
#include "tst_AutomationSettingsModel.moc"
