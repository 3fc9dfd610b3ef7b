/*
 * Checks the automation settings view against a real inbox, settings store and learning session,
 * reading the view through child widgets found by object name. The rig's arguments pick the inbox
 * folder, whether access is stored as allowed, whether the inbox starts before the view exists,
 * and what the shortcut lookup returns. Tests then click, or change the objects behind the view,
 * and compare labels, badges and accessible texts. A function with the suffix _data feeds rows to
 * the test of the same name, which runs once per row with a new rig.
 */
#include "automation/AutomationCommandInbox.h"
#include "foundation/UserDefaults.h"
#include "automation/ui/AutomationSettingsView.h"
#include "widgets/ToggleSwitch.h"
#include "automation/AutomationRig.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;

namespace {

// The page over a real inbox (access off unless allowed; in a folder of the test unless given)
// and the learning session of an automatic evening.
struct PageRig : test::AutomationRig
{
    // Declaration order matters: makeInbox() runs in the initialiser list and reads temporary and
    // defaults, so both stand before owned, and the inbox reference stands after the pointer it is
    // bound to. On destruction holder goes first and deletes the page before the inbox it was
    // given.
    QTemporaryDir temporary;
    UserDefaults defaults;
    std::unique_ptr<AutomationCommandInbox> owned;
    AutomationCommandInbox &inbox;
    QStringList clipboard;
    AutomationSettingsView *page = nullptr;
    std::unique_ptr<QWidget> holder;

    explicit PageRig(std::optional<QString> folder = std::nullopt, bool allowed = false, bool startFirst = true,
                     std::optional<QString> shortcutSettings = std::nullopt)
        : AutomationRig(ComfortMode::automatic, true)
        , owned(makeInbox(folder, allowed))
        , inbox(*owned)
    {
        // With startFirst false the page is built over an inbox that has not been started, and the
        // test calls start() itself to see the page catch up.
        if (startFirst)
            inbox.start();
        AutomationSettingsModel::Services s;
        s.findShortcutSettings = [shortcutSettings] { return shortcutSettings; };
        s.openApplication = [](const QString &, std::function<void(bool)> done) { done(true); };
        s.findCommandLineTool = [] { return std::optional<QString>(QStringLiteral("/usr/bin/quenmiractl")); };
        s.copyToClipboard = [this](const QString &text) { clipboard << text; };
        page = new AutomationSettingsView(&inbox, &session, new AutomationSettingsModel(std::move(s)));
        holder.reset(page);
        page->resize(720, 640);
        page->show();
    }
    std::unique_ptr<AutomationCommandInbox> makeInbox(const std::optional<QString> &folder, bool allowed)
    {
        // The stored choice is written before the inbox is built, so the inbox can read it from
        // the start. Without it the key stays absent.
        if (allowed)
            defaults.setBool(QStringLiteral("automation.agentAccessEnabled"), true);
        // Only a missing folder falls back to the temporary one. An optional that holds an empty
        // string is passed on as it is, which the "no runtime folder" row relies on.
        return std::make_unique<AutomationCommandInbox>(
            &service, defaults, folder.value_or(temporary.path() + QStringLiteral("/automation")), &scheduler);
    }
    QString text(const char *name) const { return page->findChild<QLabel *>(QLatin1String(name))->text(); }
    QLabel *labelNamed(const char *name) const { return page->findChild<QLabel *>(QLatin1String(name)); }
};

} // namespace

class TestAutomationSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accessSwitchFollowsAndDrivesTheInbox()
    {
        PageRig rig;
        auto *access = rig.page->findChild<ToggleSwitch *>(QStringLiteral("allowAccess"));
        QVERIFY(!access->isChecked());
        QCOMPARE(rig.text("accessStatus"), QStringLiteral("Off"));
        access->click();
        QVERIFY(rig.inbox.isEnabled());
        QVERIFY(rig.defaults.boolValue(QStringLiteral("automation.agentAccessEnabled")));
        QCOMPARE(rig.text("accessStatus"), QStringLiteral("Local only"));
        rig.inbox.setEnabled(false); // another writer
        QVERIFY(!access->isChecked());
        QCOMPARE(rig.text("accessStatus"), QStringLiteral("Off"));
    }

    void badgeFollowsTheLearningSession()
    {
        PageRig rig;
        QCOMPARE(rig.text("pendingBadge"), QStringLiteral("No correction pending"));
        QVERIFY(rig.session.submit(ComfortLevel{0.3, 0.6}, true, false, LearningAdjustmentSource::automation));
        const auto pending = rig.session.pendingAdjustment();
        QVERIFY(pending);
        // The wording comes from the model's own function, so this checks that the badge shows it;
        // the next line pins the start of the text independently.
        QCOMPARE(rig.text("pendingBadge"), AutomationSettingsModel::pendingStatus(pending));
        QVERIFY(rig.text("pendingBadge").startsWith(QStringLiteral("W ")));
        rig.session.cancel();
        QCOMPARE(rig.text("pendingBadge"), QStringLiteral("No correction pending"));
    }

    // The keyboard shortcuts card's badge says from the page's opening whether the desktop's
    // shortcut settings are installed, and pressing the button does not change its mind.
    void theShortcutsBadgeIsKnownWhenThePageOpens_data()
    {
        QTest::addColumn<std::optional<QString>>("entry");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("installed") << std::optional<QString>(QStringLiteral("/usr/share/applications/xfce-keyboard-settings.desktop"))
                                   << QStringLiteral("AVAILABLE") << QStringLiteral("Shortcuts actions available");
        QTest::newRow("none installed") << std::optional<QString>() << QStringLiteral("UNAVAILABLE")
                                        << QStringLiteral("Keyboard shortcut settings unavailable");
    }
    void theShortcutsBadgeIsKnownWhenThePageOpens()
    {
        QFETCH(std::optional<QString>, entry);
        QFETCH(QString, status);
        QFETCH(QString, accessibleName);
        PageRig rig(std::nullopt, false, true, entry);
        QWidget *badge = rig.page->findChild<QWidget *>(QStringLiteral("shortcutsBadge"));
        QCOMPARE(rig.text("shortcutsStatus"), status);
        QCOMPARE(badge->accessibleName(), accessibleName);
        // In the installed row the launch reports success, in the other there is nothing to open;
        // the badge must read the same after both.
        rig.page->findChild<QPushButton *>(QStringLiteral("openShortcutsButton"))->click();
        QCOMPARE(rig.text("shortcutsStatus"), status);
        QCOMPARE(badge->accessibleName(), accessibleName);
    }

    // Each card reports its own actions: a failed "Open Keyboard Shortcuts…" says so in the keyboard
    // shortcuts card; the local agent card keeps its own line.
    void eachCardShowsItsOwnFeedback()
    {
        PageRig rig;
        QLabel *shortcuts = rig.labelNamed("shortcutsFeedback");
        QLabel *agent = rig.labelNamed("feedback");
        QWidget *shortcutsPanel = rig.page->findChild<QWidget *>(QStringLiteral("shortcutsPanel"));
        QWidget *agentPanel = rig.page->findChild<QWidget *>(QStringLiteral("agentPanel"));
        // Checks placement as well as text: each line must sit inside its own panel, or a message
        // could show up under the wrong card.
        QVERIFY(shortcutsPanel->isAncestorOf(shortcuts));
        QVERIFY(agentPanel->isAncestorOf(agent));
        QVERIFY(shortcuts->isHidden() && agent->isHidden());

        rig.page->findChild<QPushButton *>(QStringLiteral("openShortcutsButton"))->click();
        QVERIFY(!shortcuts->isHidden());
        QCOMPARE(shortcuts->text(), QStringLiteral("Keyboard shortcut settings are not available on this computer."));
        QCOMPARE(shortcuts->accessibleName(), shortcuts->text());
        // The agent line must stay hidden here, and the shortcuts message must survive the copy
        // below: neither action touches the other card's line.
        QVERIFY(agent->isHidden());

        rig.page->findChild<QPushButton *>(QStringLiteral("copyPathButton"))->click();
        QCOMPARE(agent->text(), QStringLiteral("CLI path copied."));
        QCOMPARE(agent->accessibleName(), agent->text());
        QCOMPARE(rig.clipboard, QStringList{QStringLiteral("/usr/bin/quenmiractl")});
        QCOMPARE(shortcuts->text(), QStringLiteral("Keyboard shortcut settings are not available on this computer."));
    }

    // With the inbox off, the local agent card says so and why instead of a switch that reads on:
    // the switch is off and disabled, the badge reads "Unavailable", and the stored choice is kept.
    void inboxOffIsShownWithItsReason_data()
    {
        QTest::addColumn<bool>("noRuntimeFolder");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("startFirst");
        // The rows cover an empty folder path, a regular file in the folder's place with access
        // allowed and off, and the same obstacle met only when start() runs after the page opened.
        QTest::newRow("no runtime folder, access allowed") << true << true << true;
        QTest::newRow("folder refused, access allowed") << false << true << true;
        QTest::newRow("folder refused, access off") << false << false << true;
        QTest::newRow("refused after the page opened") << false << true << false;
    }
    void inboxOffIsShownWithItsReason()
    {
        QFETCH(bool, noRuntimeFolder);
        QFETCH(bool, allowed);
        QFETCH(bool, startFirst);
        QTemporaryDir place;
        // A regular file where the folder should be is refused.
        const QString notAFolder = place.filePath(QStringLiteral("automation"));
        {
            // The inner scope closes the file before the inbox tries to use the path; opening it
            // for writing is enough to create it empty.
            QFile file(notAFolder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        PageRig rig(noRuntimeFolder ? QString() : notAFolder, allowed, startFirst);
        if (!startFirst) {
            // Before start() there is no refusal to report yet, so the note must still be hidden.
            QVERIFY(rig.labelNamed("inboxOffTitle")->parentWidget()->isHidden());
            rig.inbox.start();
        }
        QVERIFY(!rig.inbox.offReason().isEmpty());

        auto *access = rig.page->findChild<ToggleSwitch *>(QStringLiteral("allowAccess"));
        QVERIFY(!access->isChecked());
        QVERIFY(!access->isEnabled());
        QCOMPARE(rig.text("accessStatus"), QStringLiteral("Unavailable"));
        QWidget *off = rig.page->findChild<QWidget *>(QStringLiteral("inboxOff"));
        // isVisibleTo() asks whether the note would show whenever the page does, so the result
        // does not depend on the page itself being visible.
        QVERIFY(off->isVisibleTo(rig.page));
        QCOMPARE(rig.text("inboxOffTitle"), QStringLiteral("Local agents cannot reach Quenmira"));
        QVERIFY2(rig.text("inboxOffDetail").contains(rig.inbox.offReason()), qPrintable(rig.text("inboxOffDetail")));
        QCOMPARE(off->accessibleName(), rig.text("inboxOffTitle"));
        QCOMPARE(off->accessibleDescription(), rig.text("inboxOffDetail"));
        // Showing the switch as off must not write to the store. In the "access off" row the key
        // was not set, so value_or(false) gives false, equal to allowed; in the other rows the rig
        // stored true.
        QCOMPARE(rig.defaults.boolValue(QStringLiteral("automation.agentAccessEnabled")).value_or(false), allowed);
        // isEnabled() reports the permission, not whether the inbox works: with a refused folder
        // and access allowed it is true while the switch shows off.
        QCOMPARE(rig.inbox.isEnabled(), allowed);
    }

    // A working inbox shows no such note.
    void workingInboxShowsNoNote()
    {
        PageRig rig(std::nullopt, true);
        QVERIFY(rig.inbox.isWatching());
        QVERIFY(rig.page->findChild<QWidget *>(QStringLiteral("inboxOff"))->isHidden());
        QVERIFY(rig.page->findChild<ToggleSwitch *>(QStringLiteral("allowAccess"))->isChecked());
        QCOMPARE(rig.text("accessStatus"), QStringLiteral("Local only"));
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestAutomationSettingsView)
#include "tst_AutomationSettingsView.moc"
