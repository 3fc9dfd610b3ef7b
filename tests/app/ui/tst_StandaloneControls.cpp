// Without a tray the Advanced Settings header stands in for the tray menu; a tray that appears
// later (the desktop is asked again every two seconds) takes over, and the header's own controls
// go; a tray host that quits hands back to them. The desktop's answer is injected, on virtual time.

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
        // The toolkit is asked while there is no tray, the host's presence while there is one.
        int hostAsked = 0;
        TrayAvailability tray([&] { ++asked; return trayThere; }, [&] { ++hostAsked; return trayThere; }, scheduler);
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

        // Asked again every two seconds while there is none.
        scheduler.advance(TrayAvailability::pollInterval * 3);
        QCOMPARE(asked, 4);
        QVERIFY(view.hasStandaloneControls());
        QCOMPARE(changes.size(), 0);

        trayThere = true;
        scheduler.advance(TrayAvailability::pollInterval);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().first().toBool(), true);
        QVERIFY(tray.isAvailable());
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.findChild<QPushButton *>(QStringLiteral("quitButton")));
        // A window built while the tray is there has none.
        AdvancedSettingsView later({});
        offerStandaloneControlsWithoutTray(&later, &tray, {[] {}, [] {}, [] {}});
        QVERIFY(!later.hasStandaloneControls());

        // The tray host quits: within two seconds both windows get the header back, with its actions.
        scheduler.advance(TrayAvailability::pollInterval * 2);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(std::pair(asked, hostAsked), std::pair(5, 2));
        trayThere = false;
        scheduler.advance(TrayAvailability::pollInterval);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().first().toBool(), false);
        QVERIFY(!tray.isAvailable());
        QVERIFY(view.hasStandaloneControls());
        QVERIFY(later.hasStandaloneControls());
        clickAll();
        QCOMPARE(std::tuple(dailyCycles, abouts, quits), std::tuple(2, 2, 2));

        // And a tray host that comes back takes over again.
        trayThere = true;
        scheduler.advance(TrayAvailability::pollInterval);
        QCOMPARE(changes.size(), 3);
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!later.hasStandaloneControls());
    }

    void withATrayFromTheStartThereIsNothingToAdd()
    {
        VirtualScheduler scheduler;
        int asked = 0;
        int hostAsked = 0;
        TrayAvailability tray([&] { ++asked; return true; }, [&] { ++hostAsked; return true; }, scheduler);
        QSignalSpy changes(&tray, &TrayAvailability::availabilityChanged);
        QVERIFY(tray.isAvailable());
        AdvancedSettingsView view({});
        offerStandaloneControlsWithoutTray(&view, &tray, {[] {}, [] {}, [] {}});
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.onSwitch());
        QCOMPARE(asked, 1);
        scheduler.advance(TrayAvailability::pollInterval * 5);
        QCOMPARE(std::pair(asked, hostAsked), std::pair(1, 5));
        QCOMPARE(changes.size(), 0);
        QVERIFY(!view.hasStandaloneControls());
    }
};

QTEST_MAIN(TestStandaloneControls)
#include "tst_StandaloneControls.moc"
