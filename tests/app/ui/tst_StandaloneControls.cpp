// Without a tray the Advanced Settings header stands in for the tray menu; a tray that appears
// later (the desktop says its trays changed, and is asked) takes over, and the header's own
// controls go; a tray host that quits hands back to them. A question the desktop leaves unanswered
// changes nothing. The desktop's notices and answers are injected.

#include "app/TrayAvailability.h"
#include "app/ui/StandaloneControls.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace quenmira;

class TestStandaloneControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTrayThatAppearsLaterTakesOverTheHeader()
    {
        bool trayThere = false;
        int asked = 0;
        TrayAvailability tray(
            false, [&](const std::function<void(TrayAvailability::Answer)> &answer) { ++asked; answer(trayThere); });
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
        int asked = 0;
        TrayAvailability tray(true, [&](const std::function<void(TrayAvailability::Answer)> &answer) { ++asked; answer(true); });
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
        std::vector<std::function<void(TrayAvailability::Answer)>> questions;
        auto tray = std::make_unique<TrayAvailability>(
            true, [&](std::function<void(TrayAvailability::Answer)> answer) { questions.push_back(std::move(answer)); });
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
};

QTEST_MAIN(TestStandaloneControls)
#include "tst_StandaloneControls.moc"
