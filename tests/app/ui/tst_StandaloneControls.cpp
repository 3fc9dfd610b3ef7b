// Without a tray the Advanced Settings header stands in for the tray menu; a tray that appears
// later (the desktop says its trays changed, and is asked) takes over, and the header's own
// controls go; a tray host that quits hands back to them. A question the desktop leaves unanswered
// changes nothing. The desktop's notices and answers are injected.

#include "app/MenuRig.h"
#include "app/LaunchAtLoginController.h"
#include "app/QuenmiraCommands.h"
#include "app/QuenmiraMenu.h"
#include "app/TrayAvailability.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/StandaloneControls.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "support/VirtualTime.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace quenmira;

namespace {

// A login item whose status the test sets; registering makes it enabled.
struct FakeLoginItem final : LaunchAtLoginServing {
    FakeLoginItem(LaunchAtLoginStatus &status, int &registered) : status_(&status), registered(&registered) {}
    LaunchAtLoginStatus *status_;
    int *registered;
    LaunchAtLoginStatus status() const override { return *status_; }
    std::optional<QString> registerItem() override
    {
        ++*registered;
        *status_ = LaunchAtLoginStatus::enabled;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        *status_ = LaunchAtLoginStatus::disabled;
        return std::nullopt;
    }
};

// The tray menu over the real daily cycle, suppression and store, rendered by its view and wired as
// the application wires it; the window closures and the quit record what they were asked.
struct TrayMenuRig : test::Rig {
    QStringList calls;
    LaunchAtLoginStatus loginStatus = LaunchAtLoginStatus::disabled;
    int registered = 0;
    LaunchAtLoginController login{std::make_unique<FakeLoginItem>(loginStatus, registered),
                                  [this] { calls << QStringLiteral("loginItems"); }};
    QuenmiraCommands commands{[this] { calls << QStringLiteral("terminate"); }};
    QuenmiraMenu menu{state, *cycle, *suppression, login, commands, tracking, [this] { calls << QStringLiteral("settings"); },
                      [this](const QString &id) { calls << id; }};
    QList<QuenmiraMenuAction> performed;
    QuenmiraMenuView view{[this] { return menu.inputs(); }, [this](QuenmiraMenuAction action) {
                              performed << action;
                              menu.perform(action);
                          }};
    TrayMenuRig()
    {
        QObject::connect(&menu, &QuenmiraMenu::changed, &view, &QuenmiraMenuView::invalidate);
        QObject::connect(view.menu(), &QMenu::aboutToShow, &menu, &QuenmiraMenu::menuWillAppear);
        deliver();
    }
};

QAction *visibleAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->isVisible() && !action->isSeparator() && action->text() == text)
            return action;
    return nullptr;
}

// The texts a menu shows, "[x] " before a checked item, " (disabled)" after one that is not enabled.
QStringList outline(QMenu *menu)
{
    QStringList lines;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        QString line = action->isCheckable() ? (action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) : QString();
        line += action->text();
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        lines << line;
    }
    return lines;
}

// Opens the menu from the window's "Menu" button with the keyboard (the button has the focus,
// Space), as the user does, then: with a path, walks it as the user does (each item made current,
// Return: a submenu opens, an item is chosen); without one, reads what it shows and closes it with
// Escape. Returns what the (last) menu showed, or nothing when an item of the path was missing or
// disabled; the menu is closed in the end.
std::optional<QStringList> throughTheButton(QPushButton *button, const QStringList &path = {})
{
    button->setFocus(Qt::TabFocusReason);
    std::optional<QStringList> shown;
    QTimer::singleShot(0, button, [&] {
        // What the menu read as it opened (the login item's status) shows a turn later.
        QCoreApplication::sendPostedEvents();
        auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!open)
            return;
        shown = outline(open);
        if (path.isEmpty()) {
            QTest::keyClick(open, Qt::Key_Escape);
            return;
        }
        for (const QString &text : path) {
            QAction *action = visibleAction(open, text);
            if (!action || !action->isEnabled()) {
                shown.reset();
                while (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
                return;
            }
            open->setActiveAction(action);
            QTest::keyClick(open, Qt::Key_Return);
            if (action->menu()) {
                open = action->menu();
                shown = outline(open);
            }
        }
        // A path that ends at a submenu leaves it open: read, then closed.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::keyClick(button, Qt::Key_Space); // returns when the menu has closed
    test::Rig::deliver();
    return shown;
}

} // namespace

class TestStandaloneControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTrayThatAppearsLaterTakesOverTheHeader()
    {
        VirtualScheduler time;
        bool trayThere = false;
        int asked = 0;
        TrayAvailability tray(
            false, [&](const std::function<void(TrayAvailability::Answer)> &answer) { ++asked; answer(trayThere); }, time);
        QSignalSpy changes(&tray, &TrayAvailability::availabilityChanged);
        QVERIFY(!tray.isAvailable());

        int dailyCycles = 0;
        int abouts = 0;
        int quits = 0;
        AdvancedSettingsView view({});
        offerStandaloneControlsWithoutTray(&view, &tray, {[&] { ++dailyCycles; }, [&] { ++abouts; }, [&] { ++quits; }});
        auto clickAll = [&view] {
            view.findChild<QPushButton *>(QStringLiteral("dailyCycleButton"))->click();
            view.findChild<QPushButton *>(QStringLiteral("aboutButton"))->click();
            view.findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
        };
        QVERIFY(view.hasStandaloneControls());
        clickAll();
        QCOMPARE(std::tuple(dailyCycles, abouts, quits), std::tuple(1, 1, 1));

        // Asked again at each notice; one that finds no tray changes nothing.
        for (int i = 0; i < 3; ++i)
            tray.desktopChanged();
        QCOMPARE(asked, 3);
        QVERIFY(view.hasStandaloneControls());
        QCOMPARE(changes.size(), 0);

        trayThere = true;
        tray.desktopChanged();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().first().toBool(), true);
        QVERIFY(tray.isAvailable());
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.findChild<QPushButton *>(QStringLiteral("quitButton")));
        // A window built while the tray is there has none.
        AdvancedSettingsView later({});
        offerStandaloneControlsWithoutTray(&later, &tray, {[] {}, [] {}, [] {}});
        QVERIFY(!later.hasStandaloneControls());

        // The tray host quits: both windows get the header back, with its actions.
        QCOMPARE(asked, 4);
        trayThere = false;
        tray.desktopChanged();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().first().toBool(), false);
        QVERIFY(!tray.isAvailable());
        QVERIFY(view.hasStandaloneControls());
        QVERIFY(later.hasStandaloneControls());
        clickAll();
        QCOMPARE(std::tuple(dailyCycles, abouts, quits), std::tuple(2, 2, 2));

        // And a tray host that comes back takes over again.
        trayThere = true;
        tray.desktopChanged();
        QCOMPARE(changes.size(), 3);
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!later.hasStandaloneControls());
    }

    void withATrayFromTheStartThereIsNothingToAdd()
    {
        VirtualScheduler time;
        int asked = 0;
        TrayAvailability tray(true, [&](const std::function<void(TrayAvailability::Answer)> &answer) { ++asked; answer(true); }, time);
        QSignalSpy changes(&tray, &TrayAvailability::availabilityChanged);
        QVERIFY(tray.isAvailable());
        AdvancedSettingsView view({});
        offerStandaloneControlsWithoutTray(&view, &tray, {[] {}, [] {}, [] {}});
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.onSwitch());
        QCOMPARE(asked, 0);
        tray.desktopChanged();
        QCOMPARE(asked, 1);
        QCOMPARE(changes.size(), 0);
        QVERIFY(!view.hasStandaloneControls());
    }

    // The desktop answers on a later turn, or not at all (a session bus that hangs): no answer is
    // not "no tray", and an answer to an earlier question that comes after a later one was asked
    // is old news.
    void onlyAnswersCountAndOnlyTheLatest()
    {
        VirtualScheduler time;
        std::vector<std::function<void(TrayAvailability::Answer)>> questions;
        auto tray = std::make_unique<TrayAvailability>(
            true, [&](std::function<void(TrayAvailability::Answer)> answer) { questions.push_back(std::move(answer)); }, time);
        QSignalSpy changes(tray.get(), &TrayAvailability::availabilityChanged);
        AdvancedSettingsView view({});
        offerStandaloneControlsWithoutTray(&view, tray.get(), {[] {}, [] {}, [] {}});

        // Unanswered, then answered with nothing known: the tray stays.
        tray->desktopChanged();
        tray->desktopChanged();
        QCOMPARE(questions.size(), size_t(2));
        questions[1](std::nullopt);
        QVERIFY(tray->isAvailable());
        QVERIFY(!view.hasStandaloneControls());
        QCOMPARE(changes.size(), 0);

        // The first question's answer comes after the second was asked: dropped.
        questions[0](false);
        QVERIFY(tray->isAvailable());
        QCOMPARE(changes.size(), 0);

        // The latest question's answer counts, on whichever turn it comes.
        tray->desktopChanged();
        QCOMPARE(questions.size(), size_t(3));
        questions[2](false);
        QVERIFY(!tray->isAvailable());
        QCOMPARE(changes.size(), 1);
        QVERIFY(view.hasStandaloneControls());

        // An answer that comes after the object has gone reaches nothing.
        tray->desktopChanged();
        QCOMPARE(questions.size(), size_t(4));
        tray.reset();
        questions[3](true);
    }

    // Without a tray, the window's "Menu" button opens the tray menu itself, so every item of it is
    // within reach from the window: the pauses with their state, Launch at Login (and its approval),
    // the windows, On and Quit, as the tray menu shows them (a pause item stays disabled while the
    // effects are off). Each is chosen by keyboard through the real menu.
    void withoutATrayEveryItemOfTheTrayMenuIsReachableFromTheWindow()
    {
        TrayMenuRig rig;
        VirtualScheduler time;
        TrayAvailability tray(false, [](const std::function<void(TrayAvailability::Answer)> &answer) { answer(false); }, time);
        AdvancedSettingsView window({});
        offerStandaloneControlsWithoutTray(&window, &tray, {[] {}, [] {}, [] {}, rig.view.menu()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *button = window.findChild<QPushButton *>(QStringLiteral("menuButton"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->menu(), rig.view.menu());
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::ButtonMenu);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Menu"));

        // What it shows is the tray menu as it stands.
        const std::optional<QStringList> atFirst = throughTheButton(button);
        QVERIFY(atFirst);
        QCOMPARE(atFirst->value(0), QStringLiteral("[x] On"));
        QCOMPARE(atFirst->value(1), QStringLiteral("Manual \u00b7 Night (disabled)"));
        QVERIFY2(atFirst->contains(QStringLiteral("[ ] Launch at Login")), qPrintable(atFirst->join(u'\n')));

        using Path = QStringList;
        const QString pause = QStringLiteral("Pause");
        QVERIFY(throughTheButton(button, {pause, QStringLiteral("For 10 Minutes")}));
        QCOMPARE(rig.menu.inputs().statusLine, QStringLiteral("Paused \u00b7 10 min left"));
        // The pause shows in the menu the window opens: its status, and the way to resume.
        const std::optional<QStringList> paused = throughTheButton(button);
        QVERIFY(paused);
        QCOMPARE(paused->value(1), QStringLiteral("Paused \u00b7 10 min left (disabled)"));
        QCOMPARE(throughTheButton(button, {pause}).value_or(QStringList()).value(0), QStringLiteral("Resume Effects"));
        QVERIFY(throughTheButton(button, {pause, QStringLiteral("For 30 Minutes")}));
        QCOMPARE(rig.menu.inputs().statusLine, QStringLiteral("Paused \u00b7 30 min left"));
        QVERIFY(throughTheButton(button, {pause, QStringLiteral("Until App Switch")}));
        QCOMPARE(rig.menu.inputs().statusLine, QStringLiteral("Paused \u00b7 until app switch"));
        QVERIFY(throughTheButton(button, {pause, QStringLiteral("Resume Effects")}));
        QVERIFY(!rig.menu.inputs().pauseInForce);

        QVERIFY(throughTheButton(button, Path{QStringLiteral("Launch at Login")}));
        QCOMPARE(rig.registered, 1);
        QVERIFY(throughTheButton(button).value_or(QStringList()).contains(QStringLiteral("[x] Launch at Login")));
        // Waiting for the user's approval (the menu reads the status again as it opens).
        rig.loginStatus = LaunchAtLoginStatus::requiresApproval;
        QVERIFY(throughTheButton(button).value_or(QStringList()).contains(QStringLiteral("Allow Launch at Login\u2026")));
        QVERIFY(throughTheButton(button, Path{QStringLiteral("Allow Launch at Login\u2026")}));

        for (const QString &item : {QStringLiteral("Daily Cycle\u2026"), QStringLiteral("Advanced Settings\u2026"),
                                    QStringLiteral("About Quenmira\u2026")})
            QVERIFY2(throughTheButton(button, Path{item}), qPrintable(item));
        QCOMPARE(rig.calls, (QStringList{QStringLiteral("loginItems"), QStringLiteral("settings"),
                                         QStringLiteral("advanced-settings"), QStringLiteral("about")}));

        QVERIFY(throughTheButton(button, Path{QStringLiteral("On")}));
        QVERIFY(!rig.state.isEnabled());
        QVERIFY(!throughTheButton(button, {pause, QStringLiteral("For 10 Minutes")}));
        QVERIFY(!rig.menu.inputs().pauseInForce);
        QVERIFY(throughTheButton(button, Path{QStringLiteral("On")}));
        QVERIFY(rig.state.isEnabled());

        QTest::ignoreMessage(QtInfoMsg, "Quit requested");
        QVERIFY(throughTheButton(button, Path{QStringLiteral("Quit Quenmira")}));
        QCOMPARE(rig.calls.last(), QStringLiteral("terminate"));

        using A = QuenmiraMenuAction;
        const std::set<A> every{A::toggleOn, A::resumeEffects, A::pauseFor10Minutes, A::pauseFor30Minutes,
                                A::pauseUntilApplicationSwitch, A::toggleLaunchAtLogin, A::allowLaunchAtLogin,
                                A::showDailyCycle, A::showAdvancedSettings, A::showAbout, A::quit};
        QCOMPARE(std::set<A>(rig.performed.begin(), rig.performed.end()), every);
    }

    // A tray that appears while the menu is open from the window takes the header (and the button)
    // away under it: the menu closes as the user leaves it, nothing is left pointing at the button,
    // and the menu still serves the tray.
    void aTrayAppearingWhileTheMenuIsOpenFromTheWindow()
    {
        TrayMenuRig rig;
        VirtualScheduler time;
        bool trayThere = false;
        TrayAvailability tray(false, [&](const std::function<void(TrayAvailability::Answer)> &answer) { answer(trayThere); },
                              time);
        AdvancedSettingsView window({});
        offerStandaloneControlsWithoutTray(&window, &tray, {[] {}, [] {}, [] {}, rig.view.menu()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *button = window.findChild<QPushButton *>(QStringLiteral("menuButton"));
        button->setFocus(Qt::TabFocusReason);
        bool wasOpen = false;
        bool headerGone = false;
        QTimer::singleShot(0, &window, [&] {
            wasOpen = QApplication::activePopupWidget() == rig.view.menu();
            trayThere = true;
            tray.desktopChanged();
            headerGone = !window.hasStandaloneControls();
            if (QWidget *popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(wasOpen);
        QVERIFY(headerGone);
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("menuButton")));
        QVERIFY(!rig.view.menu()->isVisible());
        rig.view.menu()->popup(QPoint(10, 10));
        QVERIFY(rig.view.menu()->isVisible());
        visibleAction(rig.view.menu(), QStringLiteral("On"))->trigger();
        QVERIFY(!rig.state.isEnabled());
        rig.view.menu()->close();
    }
};

QTEST_MAIN(TestStandaloneControls)
#include "tst_StandaloneControls.moc"
