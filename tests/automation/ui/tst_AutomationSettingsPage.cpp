/*
 * Drives the automation settings page through child widgets found by object name, and compares
 * what its labels and switch show with the inbox, the settings store and the learning session
 * behind them. Each test builds a fresh rig, so no state passes from one test to the next. Changes
 * run both ways: a click on the page must reach the inbox, and a change made directly on the inbox
 * or the session must come back to the page. Copied text lands in a list of the rig, where a test
 * can read it.
 */
#include "automation/AutomationCommandInbox.h"
#include "foundation/UserDefaults.h"
#include "automation/ui/AutomationSettingsPage.h"
#include "widgets/ToggleSwitch.h"
#include "automation/AutomationRig.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;

namespace {

// The page over a real inbox (access off) and the learning session of an automatic evening.
struct PageRig : test::AutomationRig
{
    // Members are built in this order: the inbox takes the store and a path inside the temporary
    // folder, so both come before it. Destruction runs backwards, so holder deletes the page while
    // the inbox is still alive.
    QTemporaryDir temporary;
    UserDefaults defaults;
    AutomationCommandInbox inbox{&service, defaults, temporary.path() + QStringLiteral("/automation"), &scheduler};
    QStringList clipboard;
    AutomationSettingsPage *page = nullptr;
    std::unique_ptr<QWidget> holder;

    PageRig() : AutomationRig(ComfortMode::automatic, true)
    {
        AutomationSettingsModel::Services s;
        s.findShortcutSettings = [] { return std::nullopt; };
        s.findCommandLineTool = [] { return std::optional<QString>(QStringLiteral("/usr/bin/quenmiractl")); };
        s.copyToClipboard = [this](const QString &text) { clipboard << text; };
        page = new AutomationSettingsPage(&inbox, &session, new AutomationSettingsModel(std::move(s)));
        // The page is created without a parent widget, so holder owns it; the raw pointer is kept
        // for access to its own type.
        holder.reset(page);
        page->resize(720, 640);
        page->show();
    }
    QString text(const char *name) const { return page->findChild<QLabel *>(QLatin1String(name))->text(); }
};

} // namespace

class TestAutomationSettingsPage : public QObject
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
        QCOMPARE(rig.text("pendingBadge"), AutomationSettingsModel::pendingStatus(pending));
        QVERIFY(rig.text("pendingBadge").startsWith(QStringLiteral("W ")));
        rig.session.cancel();
        QCOMPARE(rig.text("pendingBadge"), QStringLiteral("No correction pending"));
    }

    void feedbackLineShowsTheLastOutcome()
    {
        PageRig rig;
        auto *feedback = rig.page->findChild<QLabel *>(QStringLiteral("feedback"));
        QVERIFY(feedback->isHidden());
        // The rig finds no shortcut settings, so this click takes the failure path. The copy below
        // then replaces the message in the same label.
        rig.page->findChild<QPushButton *>(QStringLiteral("openShortcutsButton"))->click();
        QVERIFY(!feedback->isHidden());
        QCOMPARE(feedback->text(), QStringLiteral("Keyboard shortcut settings are not available on this computer."));
        QCOMPARE(feedback->accessibleName(), feedback->text());
        rig.page->findChild<QPushButton *>(QStringLiteral("copyPathButton"))->click();
        QCOMPARE(feedback->text(), QStringLiteral("CLI path copied."));
        QCOMPARE(rig.clipboard, QStringList{QStringLiteral("/usr/bin/quenmiractl")});
    }
};

QTEST_MAIN(TestAutomationSettingsPage)
#include "tst_AutomationSettingsPage.moc"
