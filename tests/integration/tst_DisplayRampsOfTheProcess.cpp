#include "support/DBusMenuClient.h"
#include "support/DBusStandIns.h"
#include "support/QuenmiraSession.h"
#include "support/TestSupport.h"

#include "app/QuenmiraMenuModel.h"
#include "core/DailyCycleSettings.h"
#include "core/LearningModelConfiguration.h"
#include "dailycycle/ScheduleResolution.h"
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

// The wall-clock moment (UTC, the process runs with TZ=UTC) on the test's day.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute), QTimeZone::utc());
}

// What the default Manual profile shows at a moment, as channel scales on an identity ramp.
DisplayTransferTable expectedTable(const QDateTime &moment, int size, ComfortLevel *level = nullptr)
{
    const ResolvedComfort resolved =
        ScheduleResolution::resolved(DailyCycleSettings::defaults(), moment, QTimeZone::utc(), false, {},
                                     LearningModelConfiguration::defaults(), std::nullopt);
    if (level)
        *level = resolved.level;
    const DisplayChannelScales scales =
        DisplayChannelScales::forLevel(resolved.level.strength, resolved.level.warmth, DisplayEffectRangeSettings{});
    return DisplayTransferTable::identity(size).applyingChannelScales(scales.red, scales.green, scales.blue);
}

using Session = QuenmiraSession;

} // namespace

// The evening level of the daily cycle on real X11 gamma ramps, written by the real binary and given
// back at quit however the application is ended.
class TestDisplayRampsOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eveningLevelIsWrittenAndQuitGivesTheRampsBack_data()
    {
        QTest::addColumn<bool>("quitFromTheTray");
        QTest::newRow("Quit Quenmira in the tray menu") << true;
        QTest::newRow("SIGTERM") << false;
    }

    void eveningLevelIsWrittenAndQuitGivesTheRampsBack()
    {
        QFETCH(bool, quitFromTheTray);
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(s.seedIdentityRamps());
        const std::vector<DisplayTransferTable> seeded = s.ramps();
        QCOMPARE(seeded.size(), size_t(2));
        s.writeSettings(true);

        // 23:30 lies inside the default Manual night, so the level stands still while the test runs.
        const QDateTime evening = at(23, 30);
        ComfortLevel level, later;
        expectedTable(evening, 256, &level);
        expectedTable(evening.addSecs(600), 256, &later);
        QVERIFY(level.strength > 0 && level.warmth > 0);
        QCOMPARE(later, level);

        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.start(evening);
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(s.allRampsMatch([&](int size) { return expectedTable(evening, size); }),
                                  s.output.constData(), kStepTimeoutMs);

        if (quitFromTheTray) {
            QTRY_VERIFY_WITH_TIMEOUT(!registered.isEmpty(), kStepTimeoutMs);
            DBusMenuClient menu(s.panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));
            QVERIFY(menu.aboutToShow(0));
            QVERIFY(menu.event(0, QStringLiteral("opened")));
            QString error;
            const std::optional<DBusMenuNode> layout = menu.layout(&error);
            QVERIFY2(layout, qPrintable(error));
            const std::optional<DBusMenuNode> quit = layout->find(QStringLiteral("Quit Quenmira"));
            QVERIFY(quit);
            QVERIFY(menu.event(quit->id, QStringLiteral("clicked")));
        } else {
            ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        }
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quenmira terminated cleanly"), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
    }

    // A run that is killed leaves its dimmed ramps; the next run gives them back at once and
    // dims from the true base, so the effect never compounds, and its clean quit restores the seed.
    void killedRunIsNotCompoundedByTheNext()
    {
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(s.seedIdentityRamps());
        const std::vector<DisplayTransferTable> seeded = s.ramps();
        s.writeSettings(true);
        const QDateTime evening = at(23, 30);
        const auto night = [&](int size) { return expectedTable(evening, size); };

        s.start(evening);
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(s.allRampsMatch(night), s.output.constData(), kStepTimeoutMs);
        s.process.kill();
        QVERIFY(waitForEnd(s.process));
        QVERIFY(s.allRampsMatch(night));

        s.output.clear();
        s.start(evening);
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.count("Uniform dimming and warmth armed") == 2, s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.count("Restored the saved base transfer table") == 2,
                 s.output.constData());
        // The fade in starts from the true base, so the ramps are lighter than the night's before
        // they end at it; a run that took the dimmed ramps for its base would start at the night
        // level and end darker.
        bool sawTheFade = false;
        QTRY_VERIFY2_WITH_TIMEOUT((sawTheFade = sawTheFade || !s.allRampsMatch(night), sawTheFade && s.allRampsMatch(night)),
                                  s.output.constData(), kStepTimeoutMs);

        ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitCode(), 0);
        QCOMPARE(s.ramps(), seeded);
    }

    void onInTheTrayMenuSwitchesTheEveningLevelOnAndOff()
    {
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(s.seedIdentityRamps());
        const std::vector<DisplayTransferTable> seeded = s.ramps();
        s.writeSettings(false);
        const QDateTime evening = at(23, 30);
        ComfortLevel level;
        expectedTable(evening, 256, &level);
        const auto night = [&](int size) { return expectedTable(evening, size); };

        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.start(evening);
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(!registered.isEmpty(), s.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.contains("Quenmira launched"), s.output.constData(), kStepTimeoutMs);
        QCOMPARE(s.ramps(), seeded);

        DBusMenuClient menu(s.panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));
        const auto click = [&](const QString &text) {
            if (!menu.aboutToShow(0) || !menu.event(0, QStringLiteral("opened")))
                return false;
            const std::optional<DBusMenuNode> layout = menu.layout();
            const std::optional<DBusMenuNode> item = layout ? layout->find(text) : std::nullopt;
            return item && menu.event(item->id, QStringLiteral("clicked")) && menu.event(0, QStringLiteral("closed"));
        };
        const auto outline = [&] {
            menu.aboutToShow(0);
            const std::optional<DBusMenuNode> layout = menu.layout();
            return layout ? layout->outline() : QStringList();
        };

        // On: the switch is saved, the daily cycle fades to the evening level, the menu shows it.
        QVERIFY(click(QStringLiteral("On")));
        QTRY_VERIFY2_WITH_TIMEOUT(s.allRampsMatch(night), s.output.constData(), kStepTimeoutMs);
        QCOMPARE(UserDefaults(s.configDir() + QStringLiteral("/settings.json")).boolValue(QStringLiteral("app.isEnabled")),
                 std::optional(true));
        const QStringList lines{QStringLiteral("[x] On"), QStringLiteral("Manual \u00b7 Night (disabled)"),
                                currentLevelLabel(level.strength, level.warmth) + QStringLiteral(" (disabled)")};
        QTRY_VERIFY2_WITH_TIMEOUT(outline().mid(0, 3) == lines, qPrintable(outline().join(QLatin1Char('\n'))), kStepTimeoutMs);

        // Off: the ramps are given back at once.
        QVERIFY(click(QStringLiteral("On")));
        QTRY_COMPARE_WITH_TIMEOUT(s.ramps(), seeded, kStepTimeoutMs);
        QCOMPARE(UserDefaults(s.configDir() + QStringLiteral("/settings.json")).boolValue(QStringLiteral("app.isEnabled")),
                 std::optional(false));

        ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitCode(), 0);
    }

    void sleepHoldsTheDailyCycleAndWakeResumesIt_data()
    {
        QTest::addColumn<bool>("sessionSwitch");
        QTest::newRow("system sleep") << false;
        QTest::newRow("session resigns and becomes active") << true;
    }

    void sleepHoldsTheDailyCycleAndWakeResumesIt()
    {
        QFETCH(bool, sessionSwitch);
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(s.seedIdentityRamps());
        s.writeSettings(true);
        const QDateTime evening = at(23, 30), noon = at(12, 30);
        ComfortLevel dayLevel;
        expectedTable(noon, 256, &dayLevel);
        QCOMPARE(dayLevel, ComfortLevel{});

        // The cycle ticks every 100 ms instead of every 5 s, so that the wait below holds many ticks.
        QProcessEnvironment environment = s.environment();
        environment.insert(QStringLiteral("QUENMIRA_TEST_TICK_MS"), QStringLiteral("100"));
        s.setClock(evening);
        s.run.start(environment);
        QVERIFY(s.process.waitForStarted());
        const auto night = [&](int size) { return expectedTable(evening, size); };
        const auto identity = [](int size) { return DisplayTransferTable::identity(size); };
        QTRY_VERIFY2_WITH_TIMEOUT(s.allRampsMatch(night), s.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(s.followsLogind(), s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.contains("The daily cycle ticks every 100 ms for the test host"), s.output.constData());

        // Asleep, or switched away from, the cycle does not tick: once the process has taken the
        // news (it reads the session again after it), noon arrives, and the night level stays for
        // longer than several ticks and the first steps of a fade would take. Nothing the process
        // could tell marks a tick that does not come, so this one wait is on the clock.
        const auto reads = [&] { return s.logind.calls.count(QStringLiteral("org.freedesktop.DBus.Properties.Get")); };
        const qsizetype readsBefore = reads();
        if (sessionSwitch)
            s.logind.setSessionActive(false);
        else
            s.logind.sendPrepareForSleep(true);
        s.logind.invalidateSessionActive();
        QTRY_VERIFY2_WITH_TIMEOUT(reads() > readsBefore, s.output.constData(), kStepTimeoutMs);
        s.setClock(noon);
        QTest::qWait(800);
        QVERIFY2(s.allRampsMatch(night), s.output.constData());

        // Awake, the cycle re-applies at once and fades to the day level, which gives the ramps back.
        if (sessionSwitch)
            s.logind.setSessionActive(true);
        else
            s.logind.sendPrepareForSleep(false);
        QTRY_VERIFY2_WITH_TIMEOUT(s.allRampsMatch(identity), s.output.constData(), kStepTimeoutMs);

        ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDisplayRampsOfTheProcess)
#include "tst_DisplayRampsOfTheProcess.moc"
