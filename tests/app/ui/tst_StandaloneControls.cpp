// Without a tray the Advanced Settings header stands in for the tray menu; a tray that appears
// later (the desktop is asked again every two seconds while there is none) takes over, and the
// header's own controls go. The desktop's answer is injected, on virtual time.

#include "app/TrayAvailability.h"
#include "app/ui/StandaloneControls.h"
#include "support/VirtualTime.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quenmira;

class TestStandaloneControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTrayThatAppearsLaterTakesOverTheHeader()
    {
        VirtualScheduler scheduler;
        bool trayThere = false;
        int asked = 0;
        TrayAvailability tray([&] { ++asked; return trayThere; }, scheduler);
        QSignalSpy appeared(&tray, &TrayAvailability::becameAvailable);
        QVERIFY(!tray.isAvailable());

        int dailyCycles = 0;
        int abouts = 0;
        int quits = 0;
        AdvancedSettingsView view({});
        offerStandaloneControlsWithoutTray(&view, &tray, {[&] { ++dailyCycles; }, [&] { ++abouts; }, [&] { ++quits; }});
        QVERIFY(view.hasStandaloneControls());
        view.findChild<QPushButton *>(QStringLiteral("dailyCycleButton"))->click();
        view.findChild<QPushButton *>(QStringLiteral("aboutButton"))->click();
        view.findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
        QCOMPARE(std::tuple(dailyCycles, abouts, quits), std::tuple(1, 1, 1));

        // Asked again every two seconds while there is none.
        scheduler.advance(TrayAvailability::pollInterval * 3);
        QCOMPARE(asked, 4);
        QVERIFY(view.hasStandaloneControls());

        trayThere = true;
        scheduler.advance(TrayAvailability::pollInterval);
        QCOMPARE(appeared.size(), 1);
        QVERIFY(tray.isAvailable());
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.findChild<QPushButton *>(QStringLiteral("quitButton")));
        // The tray has taken over for good: nobody asks any more, and a window built now has none.
        QCOMPARE(scheduler.pendingCount(), 0);
        AdvancedSettingsView later({});
        offerStandaloneControlsWithoutTray(&later, &tray, {[] {}, [] {}, [] {}});
        QVERIFY(!later.hasStandaloneControls());
    }

    void withATrayFromTheStartThereIsNothingToAskOrAdd()
    {
        VirtualScheduler scheduler;
        int asked = 0;
        TrayAvailability tray([&] { ++asked; return true; }, scheduler);
        QVERIFY(tray.isAvailable());
        QCOMPARE(scheduler.pendingCount(), 0);
        AdvancedSettingsView view({});
        offerStandaloneControlsWithoutTray(&view, &tray, {[] {}, [] {}, [] {}});
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.onSwitch());
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(TestStandaloneControls)
#include "tst_StandaloneControls.moc"
