/*
 * Performs tray menu actions and reads the outcome back from the menu's inputs, its bar label, its
 * signals and the recorded closures. An action goes to the store, the daily cycle, the suppression
 * or an owner's closure. Status text comes back through queued deliveries, so tests call deliver()
 * before reading it after a pause or resume. The bar label and the login item are checked straight
 * after the action, without a delivery.
 */
#include "MenuRig.h"

#include "app/LaunchAtLoginController.h"
#include "app/QuenmiraCommands.h"
#include "app/QuenmiraMenu.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

// Registering always fails with an error text while the status stays disabled, which gives the
// menu an error to show without touching the system.
struct AlwaysDisabledService final : LaunchAtLoginServing {
    LaunchAtLoginStatus status() const override { return LaunchAtLoginStatus::disabled; }
    std::optional<QString> registerItem() override { return QStringLiteral("Read-only file system"); }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
};

// The menu over the real daily cycle, suppression and store of the rig; the closures record.
struct MenuRig : test::Rig {
    // The order of these members matters: they are built from top to bottom, and the menu takes
    // login and commands, so both must exist before it. The closures write to calls, which
    // therefore comes first.
    QStringList calls;
    LaunchAtLoginController login{std::make_unique<AlwaysDisabledService>(), [this] { calls << QStringLiteral("loginItems"); }};
    QuenmiraCommands commands{[this] { calls << QStringLiteral("terminate"); }};
    // The first closure records a fixed word for the settings window; the second records the id it
    // is given, such as "about".
    QuenmiraMenu menu{state, *cycle, *suppression, login, commands, tracking, [this] { calls << QStringLiteral("settings"); },
                      [this](const QString &id) { calls << id; }};
    // Delivers whatever was queued while the rig was built, so signal counts start from a settled
    // menu.
    MenuRig() { deliver(); }
};

} // namespace

class TestQuenmiraMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheCycleThroughTheMirrorAndThePauseAsTheStatusLine()
    {
        MenuRig rig;
        QuenmiraMenuInputs in = rig.menu.inputs();
        QVERIFY(in.isEnabled);
        QCOMPARE(in.statusLine, QStringLiteral("Manual \u00b7 Night"));
        QCOMPARE(in.currentStrength, rig.cycle->snapshot().currentLevel.strength);
        // Keeps the comparison above from passing merely because both sides are zero.
        QVERIFY(in.currentStrength > 0);
        QVERIFY(!in.pauseInForce);

        QSignalSpy changed(&rig.menu, &QuenmiraMenu::changed);
        rig.menu.perform(QuenmiraMenuAction::pauseFor10Minutes);
        rig.deliver();
        QVERIFY(changed.count() > 0);
        in = rig.menu.inputs();
        QCOMPARE(in.statusLine, QStringLiteral("Paused \u00b7 10 min left"));
        QVERIFY(in.pauseInForce);

        rig.menu.perform(QuenmiraMenuAction::pauseUntilApplicationSwitch);
        rig.deliver();
        QCOMPARE(rig.menu.inputs().statusLine, QStringLiteral("Paused \u00b7 until app switch"));
        // A new pause replaces the one in force with no resume in between, and a single resume
        // afterwards clears it.
        rig.menu.perform(QuenmiraMenuAction::pauseFor30Minutes);
        rig.deliver();
        QCOMPARE(rig.menu.inputs().statusLine, QStringLiteral("Paused \u00b7 30 min left"));
        rig.menu.perform(QuenmiraMenuAction::resumeEffects);
        rig.deliver();
        QCOMPARE(rig.menu.inputs().statusLine, QStringLiteral("Manual \u00b7 Night"));
        QVERIFY(!rig.menu.inputs().pauseInForce);
    }

    void theSwitchGoesToTheStoreBeforeTheDailyCycle()
    {
        MenuRig rig;
        // What the store held each time the daily cycle published.
        QStringList seen;
        // The slot runs inside the cycle's own emission, so it sees the store as it is at that
        // moment. A store written too late would show up as "cycle off, store on".
        connect(rig.cycle.get(), &DailyCycleController::snapshotChanged, this, [&](const DailyCycleSnapshot &s) {
            seen << QStringLiteral("cycle %1, store %2")
                        .arg(s.isEnabled ? QStringLiteral("on") : QStringLiteral("off"),
                             rig.state.isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        });
        QSignalSpy label(&rig.menu, &QuenmiraMenu::labelChanged);
        rig.menu.perform(QuenmiraMenuAction::toggleOn);
        // Comparing the whole list also proves that switching off publishes exactly once.
        QCOMPARE(seen, QStringList{QStringLiteral("cycle off, store off")});
        QVERIFY(!rig.state.isEnabled());
        QVERIFY(!rig.engine.armed);
        QCOMPARE(label.count(), 1);
        QCOMPARE(rig.menu.label().imageName, QStringLiteral("MenuBarIconOff"));

        // On again: the cycle gets the settings as the store holds them after the setter.
        seen.clear();
        rig.menu.perform(QuenmiraMenuAction::toggleOn);
        // Only the first publication after switching on is checked. value(0) yields an empty
        // string if there was none, so the test fails cleanly instead of reading past the end.
        QCOMPARE(seen.value(0), QStringLiteral("cycle on, store on"));
        QCOMPARE(rig.cycle->settings(), rig.state.comfortSettings());
        QCOMPARE(rig.menu.label().opacity, 1.0);
    }

    void theLabelFollowsAnyWriterOfTheSwitch()
    {
        MenuRig rig;
        QSignalSpy label(&rig.menu, &QuenmiraMenu::labelChanged);
        // Writes to the store directly, past the menu, and the label signal must still come at
        // once.
        rig.state.setEnabled(false);  // e.g. automation
        QCOMPARE(label.count(), 1);
        QCOMPARE(rig.menu.label(), QuenmiraMenuBarLabel::forEnabled(false));
        // Pauses do not change the label.
        rig.state.setEnabled(true);
        rig.menu.perform(QuenmiraMenuAction::pauseFor10Minutes);
        rig.deliver();
        // One change for off and one for on; the pause adds none.
        QCOMPARE(label.count(), 2);
        QCOMPARE(rig.menu.label(), QuenmiraMenuBarLabel::forEnabled(true));
    }

    void windowAndCommandItemsCallTheirOwners()
    {
        MenuRig rig;
        // The daily cycle item uses the settings closure, while the next two pass their ids to the
        // other one. The login and quit items go through their controllers to the closures given
        // to those.
        rig.menu.perform(QuenmiraMenuAction::showDailyCycle);
        rig.menu.perform(QuenmiraMenuAction::showAdvancedSettings);
        rig.menu.perform(QuenmiraMenuAction::showAbout);
        rig.menu.perform(QuenmiraMenuAction::allowLaunchAtLogin);
        QTest::ignoreMessage(QtInfoMsg, "Quit requested");
        rig.menu.perform(QuenmiraMenuAction::quit);
        QCOMPARE(rig.calls, (QStringList{QStringLiteral("settings"), QStringLiteral("advanced-settings"),
                                         QStringLiteral("about"), QStringLiteral("loginItems"),
                                         QStringLiteral("terminate")}));
    }

    void aFailedLoginItemShowsItsErrorLine()
    {
        MenuRig rig;
        QSignalSpy changed(&rig.menu, &QuenmiraMenu::changed);
        // The status is disabled, so the toggle tries to register and gets the error text back.
        rig.menu.perform(QuenmiraMenuAction::toggleLaunchAtLogin);
        QVERIFY(changed.count() > 0);
        const QuenmiraMenuInputs in = rig.menu.inputs();
        // The failed attempt leaves the toggle off and puts the error beside it.
        QCOMPARE(in.launchAtLoginStatus, LaunchAtLoginStatus::disabled);
        QCOMPARE(in.launchAtLoginError, std::optional<QString>(QStringLiteral("Read-only file system")));
    }
};

QTEST_GUILESS_MAIN(TestQuenmiraMenu)
#include "tst_QuenmiraMenu.moc"
