#include "app/LaunchAtLoginController.h"
#include "app/MenuRig.h"
#include "app/MenuTracking.h"
#include "app/QuenmiraCommands.h"
#include "app/QuenmiraMenu.h"
#include "app/ui/ApplicationMenuTracker.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/QuenmiraWindows.h"
#include "support/VirtualTime.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

QStringList texts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

QAction *find(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction *inner = find(a->menu(), text))
                return inner;
    }
    return nullptr;
}

} // namespace

class TestQuenmiraMenuView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersTheItemsAndHandsOnActions()
    {
        QuenmiraMenuInputs in;
        in.isEnabled = true;
        in.statusLine = QStringLiteral("Manual \u00b7 Day");
        QList<QuenmiraMenuAction> performed;
        QuenmiraMenuView view([&] { return in; }, [&](QuenmiraMenuAction a) { performed << a; });
        QMenu *menu = view.menu();
        QCOMPARE(texts(menu).mid(0, 3), (QStringList{QStringLiteral("On"), QStringLiteral("Manual \u00b7 Day"),
                                                     QStringLiteral("Dimming 0% \u00b7 Warmth 0%")}));
        QAction *on = find(menu, QStringLiteral("On"));
        QVERIFY(on->isCheckable() && on->isChecked());
        QVERIFY(!find(menu, QStringLiteral("Manual \u00b7 Day"))->isEnabled());
        QCOMPARE(find(menu, QStringLiteral("Quit Quenmira"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QAction *pause = find(menu, QStringLiteral("Pause"));
        QVERIFY(pause && pause->menu());
        QCOMPARE(texts(pause->menu()), (QStringList{QStringLiteral("For 10 Minutes"), QStringLiteral("For 30 Minutes"),
                                                    QStringLiteral("Until App Switch")}));

        find(menu, QStringLiteral("For 30 Minutes"))->trigger();
        find(menu, QStringLiteral("Quit Quenmira"))->trigger();
        QCOMPARE(performed, (QList<QuenmiraMenuAction>{QuenmiraMenuAction::pauseFor30Minutes, QuenmiraMenuAction::quit}));
    }

    // A shortcut the open menu shows runs its item, from the menu or from its open submenu, and
    // closes the menu as a click does; keys the menu shows no item for do nothing.
    void aShortcutTheMenuShowsRunsWhileItIsOpen_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<bool>("inSubmenu");
        QTest::addColumn<QList<QuenmiraMenuAction>>("expected");
        using Actions = QList<QuenmiraMenuAction>;
        QTest::newRow("Ctrl+Q") << (Qt::CTRL | Qt::Key_Q) << false << Actions{QuenmiraMenuAction::quit};
        QTest::newRow("Ctrl+,") << (Qt::CTRL | Qt::Key_Comma) << false << Actions{QuenmiraMenuAction::showDailyCycle};
        QTest::newRow("Ctrl+Q in Pause") << (Qt::CTRL | Qt::Key_Q) << true << Actions{QuenmiraMenuAction::quit};
        QTest::newRow("Ctrl+W") << (Qt::CTRL | Qt::Key_W) << false << Actions{};
    }
    void aShortcutTheMenuShowsRunsWhileItIsOpen()
    {
        QFETCH(QKeyCombination, keys);
        QFETCH(bool, inSubmenu);
        QFETCH(QList<QuenmiraMenuAction>, expected);
        QuenmiraMenuInputs in;
        in.isEnabled = true;
        QList<QuenmiraMenuAction> performed;
        QuenmiraMenuView view([&] { return in; }, [&](QuenmiraMenuAction a) { performed << a; });
        QMenu *menu = view.menu();
        QCOMPARE(find(menu, QStringLiteral("Daily Cycle\u2026"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        menu->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        if (inSubmenu) {
            QMenu *pause = find(menu, QStringLiteral("Pause"))->menu();
            menu->setActiveAction(pause->menuAction());
            QTest::keyClick(menu, Qt::Key_Right);
            QTRY_VERIFY(QApplication::activePopupWidget() == pause);
        }
        QTest::keyClick(QApplication::activePopupWidget(), keys.key(), keys.keyboardModifiers());
        QCOMPARE(performed, expected);
        QCOMPARE(menu->isVisible(), expected.isEmpty());
        menu->hide();
    }

    // Under Qt's D-Bus exporter the panel draws the menu and keeps the keys pressed in it: the items
    // show no shortcut there, and show them again for a menu Quenmira draws itself.
    void aMenuThePanelDrawsShowsNoShortcut()
    {
        QuenmiraMenuView view([] { return QuenmiraMenuInputs{}; }, [](QuenmiraMenuAction) {});
        view.setLabelSyntax(QuenmiraMenuView::LabelSyntax::qtDBusMenu);
        QVERIFY(find(view.menu(), QStringLiteral("Quit Quenmira"))->shortcut().isEmpty());
        QVERIFY(find(view.menu(), QStringLiteral("Daily Cycle\u2026"))->shortcut().isEmpty());
        view.setLabelSyntax(QuenmiraMenuView::LabelSyntax::qt);
        QCOMPARE(find(view.menu(), QStringLiteral("Quit Quenmira"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    void rebuildsLaterAndOnlyWhenTheItemsChange()
    {
        QuenmiraMenuInputs in;
        QuenmiraMenuView view([&] { return in; }, [&](QuenmiraMenuAction) {
            // An action that changes what the menu shows, as the "On" toggle does.
            in.isEnabled = !in.isEnabled;
        });
        QSignalSpy rebuilt(&view, &QuenmiraMenuView::rebuilt);
        QAction *on = find(view.menu(), QStringLiteral("On"));
        on->trigger();
        view.invalidate();
        view.invalidate();
        QCOMPARE(rebuilt.count(), 0);  // the action that ran is still alive
        QCoreApplication::processEvents();
        QCOMPARE(rebuilt.count(), 1);
        QVERIFY(find(view.menu(), QStringLiteral("On"))->isChecked());
        view.invalidate();
        QCoreApplication::processEvents();
        QCOMPARE(rebuilt.count(), 1);
    }

    // The daily cycle publishes a snapshot at every tick; by day nothing of it that the menu shows
    // changes from one tick to the next, and the menu is not built again, not even its items.
    void aDayTickWithNothingNewRebuildsNoMenu()
    {
        struct NoLoginItem final : LaunchAtLoginServing {
            LaunchAtLoginStatus status() const override { return LaunchAtLoginStatus::disabled; }
            std::optional<QString> registerItem() override { return std::nullopt; }
            std::optional<QString> unregisterItem() override { return std::nullopt; }
        };
        test::Rig rig; // on at 23:00, the fade in done
        LaunchAtLoginController login{std::make_unique<NoLoginItem>(), [] {}};
        QuenmiraCommands commands{[] {}};
        QuenmiraMenu menu{rig.state, *rig.cycle, *rig.suppression, login, commands, rig.tracking, [] {}, [](const QString &) {}};
        int builds = 0;
        QuenmiraMenuView view([&] {
            ++builds;
            return menu.inputs();
        }, [&](QuenmiraMenuAction action) { menu.perform(action); });
        connect(&menu, &QuenmiraMenu::changed, &view, &QuenmiraMenuView::invalidate); // as the application does
        QSignalSpy snapshots(rig.cycle.get(), &DailyCycleController::snapshotChanged);

        // Noon: the next ticks fade the night out, and the menu follows.
        rig.scheduler.setWallNow(QDateTime(QDate(2024, 5, 2), QTime(12, 0), QTimeZone::utc()));
        rig.tick();
        rig.tick();
        rig.deliver(); // the menu is brought up to date a turn after it hears of the change
        QVERIFY(find(view.menu(), QStringLiteral("Manual \u00b7 Day")));
        QVERIFY(find(view.menu(), QStringLiteral("Dimming 0% \u00b7 Warmth 0%")));

        const int buildsByDay = builds, published = snapshots.count();
        QSignalSpy rebuilt(&view, &QuenmiraMenuView::rebuilt);
        for (int i = 0; i < 12; ++i) {
            rig.tick();
            rig.deliver();
        }
        QCOMPARE(snapshots.count(), published + 12);
        QCOMPARE(builds, buildsByDay);
        QCOMPARE(rebuilt.count(), 0);

        // Something it shows: built again.
        menu.perform(QuenmiraMenuAction::pauseFor10Minutes);
        rig.deliver();
        rig.deliver();
        QVERIFY(find(view.menu(), QStringLiteral("Resume Effects")));
        QCOMPARE(builds, buildsByDay + 1);
    }

    void trackerCountsEachOpenMenuOnceHoweverItIsShown()
    {
        MenuTrackingNotifier notifier;
        ApplicationMenuTracker tracker(notifier);
        QSignalSpy begins(&notifier, &MenuTrackingNotifier::didBeginTracking);
        QSignalSpy ends(&notifier, &MenuTrackingNotifier::didEndTracking);
        QMenu tray;
        tray.addAction(QStringLiteral("x"));
        tracker.watch(&tray);

        // Shown by a desktop over D-Bus: about-to-show twice (hosts repeat it), one close.
        Q_EMIT tray.aboutToShow();
        Q_EMIT tray.aboutToShow();
        QCOMPARE(begins.count(), 1);
        Q_EMIT tray.aboutToHide();
        QCOMPARE(ends.count(), 1);
        Q_EMIT tray.aboutToHide();
        QCOMPARE(ends.count(), 1);

        // Shown as a widget: both the signal and the show event arrive; still one period.
        tray.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&tray));
        QCOMPARE(begins.count(), 2);
        tray.hide();
        QCOMPARE(ends.count(), 2);

        // Any other menu of the application, e.g. a context menu.
        QMenu context;
        context.addAction(QStringLiteral("Copy"));
        context.popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&context));
        QCOMPARE(begins.count(), 3);
        context.hide();
        QCOMPARE(ends.count(), 3);
        QCOMPARE(tracker.openMenuCount(), 0);
    }

    void aMenuShownByADesktopThatNeverClosesItStillEnds()
    {
        VirtualScheduler scheduler;
        MenuTrackingNotifier notifier;
        ApplicationMenuTracker tracker(notifier, scheduler, 3s);
        QSignalSpy begins(&notifier, &MenuTrackingNotifier::didBeginTracking);
        QSignalSpy ends(&notifier, &MenuTrackingNotifier::didEndTracking);
        QMenu tray;
        QMenu *pause = tray.addMenu(QStringLiteral("Pause"));
        tracker.watch(&tray);
        tracker.watch(&tray); // watching twice changes nothing
        tracker.watch(pause);

        // Opened, announced again while open, never closed: it ends at the time-out after the last
        // announcement.
        Q_EMIT tray.aboutToShow();
        scheduler.advance(2s);
        Q_EMIT tray.aboutToShow();
        scheduler.advance(2s);
        QCOMPARE(ends.count(), 0);
        scheduler.advance(1s);
        QCOMPARE(begins.count(), 1);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(tracker.openMenuCount(), 0);

        // An item chosen in the submenu closes both at once.
        Q_EMIT tray.aboutToShow();
        Q_EMIT pause->aboutToShow();
        QCOMPARE(tracker.openMenuCount(), 2);
        tracker.itemChosen();
        QCOMPARE(ends.count(), 3);
        QCOMPARE(tracker.openMenuCount(), 0);
        // A close that comes after all is absorbed, and no time-out is left behind.
        Q_EMIT tray.aboutToHide();
        QCOMPARE(ends.count(), 3);
        QCOMPARE(scheduler.pendingCount(), 0);

        // A menu on screen as a widget waits for its own hide, however long it stays open.
        tray.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&tray));
        scheduler.advance(10s);
        QCOMPARE(tracker.openMenuCount(), 1);
        tray.hide();
        QCOMPARE(tracker.openMenuCount(), 0);
        QCOMPARE(begins.count(), ends.count());
    }

    void updatesInPlaceWithoutGrowing()
    {
        QuenmiraMenuInputs in;
        in.statusLine = QStringLiteral("Manual \u00b7 Evening");
        QuenmiraMenuView view([&] { return in; }, [&](QuenmiraMenuAction) {});
        QMenu *menu = view.menu();
        QAction *on = find(menu, QStringLiteral("On"));
        QAction *pauseAction = find(menu, QStringLiteral("Pause"));
        QMenu *pause = pauseAction->menu();
        const int objectsWhileOff = int(menu->findChildren<QObject *>().size());

        // Switching on and off, pausing and resuming many times keeps every lasting item and
        // leaves nothing behind.
        for (int i = 0; i < 200; ++i) {
            in.isEnabled = i % 2 == 0;
            in.pauseInForce = i % 4 == 0;
            in.ambientLux = i % 3 == 0 ? std::optional<double>(4.0 + i) : std::nullopt;
            view.rebuild();
            QCOMPARE(texts(menu), [&] {
                QStringList expected;
                for (const QuenmiraMenuItem &item : view.items())
                    expected << (item.kind == QuenmiraMenuItem::Kind::separator ? QStringLiteral("---") : item.text);
                return expected;
            }());
        }
        in = QuenmiraMenuInputs{};
        in.statusLine = QStringLiteral("Manual \u00b7 Evening");
        view.rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(find(menu, QStringLiteral("On")), on);
        QCOMPARE(find(menu, QStringLiteral("Pause")), pauseAction);
        QCOMPARE(pauseAction->menu(), pause);
        QCOMPARE(int(menu->findChildren<QObject *>().size()), objectsWhileOff);
        QCOMPARE(texts(pause), (QStringList{QStringLiteral("For 10 Minutes"), QStringLiteral("For 30 Minutes"),
                                            QStringLiteral("Until App Switch")}));

        // A new level during a fade changes the one line that shows it, once.
        in.isEnabled = true;
        in.currentStrength = 0.1;
        view.rebuild();
        QList<QAction *> all = menu->actions() + pause->actions();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction *a : all)
            spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::changed));
        in.currentStrength = 0.2;
        view.rebuild();
        int changed = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (spies[size_t(i)]->count() > 0) {
                ++changed;
                QCOMPARE(all.at(i)->text(), QStringLiteral("Dimming 20% \u00b7 Warmth 0%"));
                QCOMPARE(spies[size_t(i)]->count(), 1);
            }
        }
        QCOMPARE(changed, 1);
    }

    void textsAreShownAsWritten_data()
    {
        QTest::addColumn<QString>("statusLine");
        QTest::newRow("application name") << QStringLiteral("Effects off \u00b7 Tom & Jerry");
        QTest::newRow("path") << QStringLiteral("Could not write /home/tom/R&D/autostart");
        QTest::newRow("at the end") << QStringLiteral("Rock &");
        QTest::newRow("two ampersands") << QStringLiteral("Effects off \u00b7 Tom & Jerry & Co");
        QTest::newRow("doubled") << QStringLiteral("A && B");
        QTest::newRow("underscores") << QStringLiteral("Effects off \u00b7 my_tool__x");
        QTest::newRow("both") << QStringLiteral("R&D_lab & more_");
        QTest::newRow("plain") << QStringLiteral("Warmth 40 %");
    }

    // A widget menu reads Qt's syntax; a panel shows what Qt's StatusNotifierItem exporter makes of
    // the text (only its first '&' turned into dbusmenu's mnemonic mark '_') read as dbusmenu reads
    // a label ('_' before a character marks a mnemonic and is not shown, "__" is one '_').
    void textsAreShownAsWritten()
    {
        QFETCH(QString, statusLine);
        QuenmiraMenuInputs in;
        in.isEnabled = true;
        in.statusLine = statusLine;
        QuenmiraMenuView view([&] { return in; }, [](QuenmiraMenuAction) {});
        QAction *line = view.menu()->actions().at(1);
        QCOMPARE(view.labelSyntax(), QuenmiraMenuView::LabelSyntax::qt);
        QCOMPARE(line->iconText(), statusLine);

        // The same menu, once it is known to go through Qt's exporter.
        view.setLabelSyntax(QuenmiraMenuView::LabelSyntax::qtDBusMenu);
        QCOMPARE(line, view.menu()->actions().at(1)); // relabelled in place
        QString wire = line->text();
        const qsizetype mark = wire.indexOf(QLatin1Char('&'));
        if (mark >= 0 && mark < wire.size() - 1)
            wire[mark] = QLatin1Char('_');
        QString shown;
        for (qsizetype i = 0; i < wire.size(); ++i) {
            if (wire.at(i) == QLatin1Char('_') && i + 1 < wire.size()) {
                ++i; // "__" is one '_'; '_' before another character marks that character
                shown.append(wire.at(i));
            } else if (wire.at(i) != QLatin1Char('_')) {
                shown.append(wire.at(i));
            }
        }
        QCOMPARE(shown, statusLine);

        // A text changed later is written for the same reader; back to Qt's syntax relabels again.
        in.statusLine = statusLine + QStringLiteral(" & then");
        view.rebuild();
        QVERIFY(line->text().count(QLatin1Char('&')) == statusLine.count(QLatin1Char('&')) + 2);
        view.setLabelSyntax(QuenmiraMenuView::LabelSyntax::qt);
        QCOMPARE(line->iconText(), in.statusLine);
    }

    void windowsOpenOnceAndComeForwardById()
    {
        VirtualScheduler scheduler;
        int built = 0;
        QHash<QString, QuenmiraWindows::WindowFactory> factories;
        factories.insert(QuenmiraWindows::aboutId(), [&]() -> QWidget * {
            ++built;
            auto *w = new QWidget;
            w->setWindowTitle(QStringLiteral("About Quenmira"));
            return w;
        });
        QuenmiraWindows windows(factories, scheduler);
        QSignalSpy forward(&windows, &QuenmiraWindows::broughtForward);
        windows.openWindow(QuenmiraWindows::aboutId());
        windows.openWindow(QuenmiraWindows::aboutId());
        QCOMPARE(built, 1);
        QWidget *about = windows.window(QuenmiraWindows::aboutId());
        QVERIFY(about && about->isVisible());
        about->showMinimized();

        windows.bringWindowForward(QuenmiraWindows::aboutId(), 4);
        scheduler.advance(59ms);
        QCOMPARE(forward.count(), 0);
        scheduler.advance(1ms);
        QCOMPARE(forward.count(), 1);
        QCOMPARE(forward.at(0).at(0).value<QWidget *>(), about);
        QCOMPARE(forward.at(0).at(1).toString(), QuenmiraWindows::aboutId());
        QVERIFY(!(about->windowState() & Qt::WindowMinimized));

        // Closing drops the window; opening again builds a new one.
        about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!windows.window(QuenmiraWindows::aboutId()));
        windows.openWindow(QuenmiraWindows::aboutId());
        QCOMPARE(built, 2);
    }

    // Shown without the keyboard (a tray host that quit): built when not open, shown at once and in
    // front, restored when it was minimized; no later attempt activates it, and it does not stay
    // marked to open without activation for the user's own openings.
    void aWindowShownWithoutTheKeyboard()
    {
        VirtualScheduler scheduler;
        int built = 0;
        QHash<QString, QuenmiraWindows::WindowFactory> factories;
        factories.insert(QuenmiraWindows::advancedSettingsId(), [&]() -> QWidget * {
            ++built;
            auto *w = new QWidget;
            w->setWindowTitle(QStringLiteral("Advanced Settings"));
            w->winId(); // as the real window's fitting to its screen does
            return w;
        });
        QuenmiraWindows windows(factories, scheduler);
        QSignalSpy forward(&windows, &QuenmiraWindows::broughtForward);
        const QString id = QuenmiraWindows::advancedSettingsId();
        windows.showWithoutKeyboard(id);
        QWidget *settings = windows.window(id);
        QVERIFY(settings && settings->isVisible());
        QCOMPARE(forward.count(), 1);
        QCOMPARE(forward.at(0).at(0).value<QWidget *>(), settings);
        QCOMPARE(scheduler.pendingCount(), 0);
        QVERIFY(!settings->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!settings->windowHandle()->property("_q_showWithoutActivating").toBool());

        settings->showMinimized();
        windows.showWithoutKeyboard(id);
        QCOMPARE(built, 1);
        QCOMPARE(windows.window(id), settings);
        QVERIFY(!(settings->windowState() & Qt::WindowMinimized));
        QCOMPARE(forward.count(), 2);
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    void aMissingWindowIsLookedForFourTimesThenLeftAlone()
    {
        VirtualScheduler scheduler;
        QuenmiraWindows windows({}, scheduler);
        QSignalSpy forward(&windows, &QuenmiraWindows::broughtForward);
        windows.bringWindowForward(QuenmiraWindows::advancedSettingsId(), 4);
        QCOMPARE(scheduler.advance(1s), 4);
        QCOMPARE(scheduler.pendingCount(), 0);
        QCOMPARE(forward.count(), 0);
    }
};

QTEST_MAIN(TestQuenmiraMenuView)
#include "tst_QuenmiraMenuView.moc"
