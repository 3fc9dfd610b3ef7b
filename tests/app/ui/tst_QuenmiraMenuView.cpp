#include "app/MenuTracking.h"
#include "app/ui/ApplicationMenuTracker.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/QuenmiraWindows.h"
#include "foundation/VirtualTime.h"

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

    void windowsOpenOnceAndComeForwardByTitle()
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

        windows.bringWindowForward(QStringLiteral("About Quenmira"), 4);
        scheduler.advance(59ms);
        QCOMPARE(forward.count(), 0);
        scheduler.advance(1ms);
        QCOMPARE(forward.count(), 1);
        QCOMPARE(forward.at(0).at(0).value<QWidget *>(), about);
        QVERIFY(!(about->windowState() & Qt::WindowMinimized));

        // Closing drops the window; opening again builds a new one.
        about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!windows.window(QuenmiraWindows::aboutId()));
        windows.openWindow(QuenmiraWindows::aboutId());
        QCOMPARE(built, 2);
    }

    void aMissingWindowIsLookedForFourTimesThenLeftAlone()
    {
        VirtualScheduler scheduler;
        QuenmiraWindows windows({}, scheduler);
        QSignalSpy forward(&windows, &QuenmiraWindows::broughtForward);
        windows.bringWindowForward(QStringLiteral("Advanced Settings"), 4);
        QCOMPARE(scheduler.advance(1s), 4);
        QCOMPARE(scheduler.pendingCount(), 0);
        QCOMPARE(forward.count(), 0);
    }
};

QTEST_MAIN(TestQuenmiraMenuView)
#include "tst_QuenmiraMenuView.moc"
