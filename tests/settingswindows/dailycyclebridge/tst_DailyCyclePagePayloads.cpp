/*
 * Checks the JSON that the settings page receives: hours, percent levels, profiles, the full
 * configuration, the confirmation card and the current level. The first tests call the payload
 * functions directly with prepared settings. The others build a PageBridgeRig, change its state,
 * clock, light sensor or learning session, and ask the coordinator for a new payload. Stored
 * values are minutes and fractions while the page gets hours and percent, so many expected values
 * are conversions. Several comparisons use the exact JSON text, which also fixes the set of keys.
 */
#include "settingswindows/dailycyclebridge/PageBridgeRig.h"

#include "settingswindows/dailycyclebridge/DailyCyclePagePayloads.h"

#include "dailycycle/EffectSuppressionController.h"

#include <QTest>

using namespace quenmira;
using namespace quenmira::test;
using namespace std::chrono_literals;

// Lets profile_data keep whole settings objects in a test column.
Q_DECLARE_METATYPE(quenmira::DailyCycleSettings)

namespace {

// QJsonObject keeps its keys sorted, so the expected texts must list them alphabetically and
// without spaces.
QString text(const QJsonObject &o)
{
    return DailyCyclePagePayloads::jsonText(o);
}

// A manual profile: wake, bedtime and evening start in minutes, each effect's ramp and strength.
DailyCycleSettings manualProfile(int wake, int bedtime, int dimmingEvening, int warmthRamp, double warmthStrength,
                                 int dimmingRamp, double dimmingStrength, int warmthEvening = -1)
{
    // Starts from the defaults, so fields not named by the arguments keep their default values.
    // Each effect is set as start, ramp, strength. A negative warmthEvening means that warmth
    // starts together with dimming.
    DailyCycleSettings s = DailyCycleSettings::defaults();
    s.wakeTimeMinutes = wake;
    s.bedtimeMinutes = bedtime;
    s.dimming = {dimmingEvening, dimmingRamp, dimmingStrength};
    s.warmth = {warmthEvening < 0 ? dimmingEvening : warmthEvening, warmthRamp, warmthStrength};
    return s;
}

AmbientLightProviderResult oneSensor(std::optional<double> lux)
{
    // An empty lux describes a sensor that is present but has given no reading.
    return AmbientLightProviderResult::sensors({{QStringLiteral("iio:0"), QStringLiteral("Front sensor"), lux}});
}

LearningExample example(int minuteOfDay, double warmth, double dimming, const QDateTime &recordedAt)
{
    // The recommended levels are fixed and differ from the chosen ones in the callers' examples.
    // Every call makes a new id; a test that needs a known id sets it afterwards.
    LearningExample e;
    e.id = QUuid::createUuid();
    e.recordedAt = recordedAt;
    e.minuteOfDay = minuteOfDay;
    e.warmth = warmth;
    e.dimming = dimming;
    e.recommendedWarmth = 0.55;
    e.recommendedDimming = 0.1;
    return e;
}

} // namespace

class TestDailyCyclePagePayloads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageHours_data()
    {
        // Minutes before 04:00 belong to the evening before and are shown past 24, so that a night
        // runs forward without a jump: 30 becomes 24.5. Minute 239 is the last one moved and 240
        // stays at 4. Input is wrapped to one day first: -30 is 1410, or 23.5, and 1530 is 90, or
        // 25.5.
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<double>("hours");
        QTest::newRow("midnight") << qint64(0) << 24.0;
        QTest::newRow("00:30") << qint64(30) << 24.5;
        QTest::newRow("03:59") << qint64(239) << 24.0 + 239 / 60.0;
        QTest::newRow("04:00") << qint64(240) << 4.0;
        QTest::newRow("23:30") << qint64(1410) << 23.5;
        QTest::newRow("negative wraps") << qint64(-30) << 23.5;
        QTest::newRow("a day later") << qint64(1440 + 90) << 25.5;
    }
    void pageHours()
    {
        QFETCH(qint64, minutes);
        QFETCH(double, hours);
        QCOMPARE(DailyCyclePagePayloads::pageHours(minutes), hours);
    }

    void profile_data()
    {
        QTest::addColumn<DailyCycleSettings>("settings");
        QTest::addColumn<bool>("useEffectiveValues");
        QTest::addColumn<QString>("expected");

        // Effect times are the evening plus the ramp: 1140 minutes is 19, and ramps of 120 and 90
        // minutes give 21 for warmth and 20.5 for dimming.
        QTest::newRow("manual example")
            << manualProfile(420, 1380, 1140, 120, 0.5, 90, 0.25) << false
            << R"({"effects":{"dimming":{"level":25,"time":20.5},"warmth":{"level":50,"time":21}},"effectsOffBy":6,"schedule":{"bedtime":23,"evening":19,"wake":7}})";
        // The ramp is added after the evening has become a page hour: 23 + 3 gives 26, with no
        // wrap back to 2. A ramp of 0 puts the dimming time on the evening itself.
        QTest::newRow("bedtime after midnight, wake at 04:00, ramp past midnight")
            << manualProfile(240, 30, 1380, 180, 1.0, 0, 0.0) << false
            << R"({"effects":{"dimming":{"level":0,"time":23},"warmth":{"level":100,"time":26}},"effectsOffBy":6,"schedule":{"bedtime":24.5,"evening":23,"wake":4}})";
        // Warmth starts at 18:00 in these settings, but its time is still counted from the dimming
        // start: 20 + 1 gives 21, not 19.
        QTest::newRow("the page is told the dimming start only")
            << manualProfile(420, 1380, 1200, 60, 0.4, 30, 0.2, /*warmth evening*/ 1080) << false
            << R"({"effects":{"dimming":{"level":20,"time":20.5},"warmth":{"level":40,"time":21}},"effectsOffBy":6,"schedule":{"bedtime":23,"evening":20,"wake":7}})";

        DailyCycleSettings automatic = DailyCycleSettings::defaults();
        automatic.mode = ComfortMode::automatic;
        // A cutoff of 60 minutes lies before 04:00, so it appears as 25. Bedtime 0 becomes 24 in
        // the same way, and the single ramp of 90 minutes puts both effects at 20 + 1.5 = 21.5.
        automatic.automaticMorningCutoffMinutes = 60;
        automatic.automaticWakeTimeMinutes = 450;
        automatic.automaticBedtimeMinutes = 0;
        automatic.automaticEveningStartMinutes = 1200;
        automatic.automaticRampUpDurationMinutes = 90;
        automatic.automaticWarmthNightStrength = 0.75;
        automatic.automaticDimmingNightStrength = 0.25;
        QTest::newRow("automatic cutoff at 01:00")
            << automatic << true
            << R"({"effects":{"dimming":{"level":25,"time":21.5},"warmth":{"level":75,"time":21.5}},"effectsOffBy":25,"schedule":{"bedtime":24,"evening":20,"wake":7.5}})";
        // The same settings read as the manual profile. The cutoff of 25 gives way to 6, and the
        // dimming values come from the defaults, as only automatic fields were changed.
        QTest::newRow("the manual profile ignores the cutoff")
            << automatic << false
            << R"({"effects":{"dimming":{"level":40,"time":21}},"effectsOffBy":6})";
    }
    void profile()
    {
        QFETCH(DailyCycleSettings, settings);
        QFETCH(bool, useEffectiveValues);
        QFETCH(QString, expected);
        const QJsonObject payload = DailyCyclePagePayloads::profilePayload(settings, useEffectiveValues, std::nullopt);
        const QJsonObject wanted = QJsonDocument::fromJson(expected.toUtf8()).object();
        // A row without a schedule names only some of the keys. Comparing its whole text would
        // fail on those left out, so just effectsOffBy and the dimming effect are compared.
        if (wanted.contains(QStringLiteral("schedule"))) {
            QCOMPARE(text(payload), expected);
        } else { // only the keys given
            QCOMPARE(payload.value(QStringLiteral("effectsOffBy")), wanted.value(QStringLiteral("effectsOffBy")));
            QCOMPARE(payload[QStringLiteral("effects")][QStringLiteral("dimming")].toObject(),
                     wanted[QStringLiteral("effects")][QStringLiteral("dimming")].toObject());
        }
    }

    void percentIsNotRounded()
    {
        // In doubles 0.55 times 100 is 55.00000000000001, and the text must show just that.
        // Rounding in percent would give 55 and change the JSON.
        QCOMPARE(text({{QStringLiteral("level"), DailyCyclePagePayloads::percent(0.55)}}),
                 QStringLiteral(R"({"level":55.00000000000001})"));
    }

    void configurationOfTheStore()
    {
        PageBridgeRig rig(ComfortMode::automatic, /*learning*/ true);
        const QJsonObject c = rig.coordinator->payloads().configurationPayload();
        // keys() comes sorted. The full list also shows that coordinates is absent as long as no
        // location is stored; it appears further down, after setSolarCoordinates.
        QCOMPARE(c.keys(), (QStringList{"ambientLight", "automatic", "enabled", "learning", "limits", "manual", "mode",
                                        "suppression", "trayAvailable"}));
        // How far the page may move each handle: the stored rows' ranges.
        QCOMPARE(text(c[QStringLiteral("limits")].toObject()),
                 QStringLiteral(R"({"dimming":{"level":80,"rampUpHours":3},"warmth":{"level":100,"rampUpHours":3}})"));
        QCOMPARE(c[QStringLiteral("mode")].toString(), QStringLiteral("automatic"));
        QCOMPARE(c[QStringLiteral("enabled")].toBool(), true);
        // The automatic profile carries the learned levels: with no examples, the stored strengths.
        QCOMPARE(c[QStringLiteral("automatic")][QStringLiteral("effects")][QStringLiteral("warmth")][QStringLiteral("level")]
                     .toDouble(),
                 DailyCyclePagePayloads::percent(rig.state->comfortSettings().automaticWarmthNightStrength));
        // The whole object is compared, so this also shows that currentPreference is left out when
        // there is nothing to report.
        QCOMPARE(c[QStringLiteral("learning")].toObject(),
                 (QJsonObject{{"enabled", true}, {"onboardingCompleted", false}, {"pending", false},
                              {"recordingAvailable", true}}));
        const QJsonObject ambient = c[QStringLiteral("ambientLight")].toObject();
        // The key has to be present with the value null; leaving it out would not satisfy this
        // check.
        QVERIFY(ambient.contains(QStringLiteral("lux")) && ambient[QStringLiteral("lux")].isNull());
        QVERIFY(ambient[QStringLiteral("sourceName")].isNull());

        rig.state->setSolarCoordinates({52.5, 13.4}, SolarLocationSource::system, rig.scheduler.wallNow());
        QCOMPARE(rig.coordinator->payloads().configurationPayload()[QStringLiteral("coordinates")].toObject(),
                 (QJsonObject{{"latitude", 52.5}, {"longitude", 13.4}}));
    }

    // The page says what the tray menu says while the effects are suppressed, counted down from the
    // payload's time, and whether there is a tray to switch Quenmira from.
    void suppressionAndTray()
    {
        PageBridgeRig rig(ComfortMode::automatic, /*learning*/ true);
        // The controller is given a lookup that reports no frontmost application, so the test does
        // not depend on what is running on the machine.
        EffectSuppressionController suppression(*rig.state, rig.cycle, nullptr, rig.scheduler.clock(),
                                                [] { return std::optional<FrontmostApplicationIdentity>(); },
                                                &rig.scheduler);
        suppression.start();
        bool tray = true;
        rig.coordinator->setEffectSuppression(suppression);
        // The callback captures the variable by reference, so changing tray at the end of the test
        // changes the answer without setting a new callback.
        rig.coordinator->setTrayAvailability([&tray] { return tray; });
        rig.makeReady();
        // Builds a new payload on each call, since the remaining time is worked out when the
        // payload is made.
        const auto payload = [&rig] { return rig.coordinator->payloads().configurationPayload(); };
        QVERIFY(payload().value(QStringLiteral("suppression")).isNull());
        QCOMPARE(payload().value(QStringLiteral("trayAvailable")), QJsonValue(true));

        suppression.pause(600);
        QCOMPARE(payload().value(QStringLiteral("suppression")).toString(), QStringLiteral("Paused \u00B7 10 min left"));
        // The page hears of it, with the recording closed while paused.
        rig.settle();
        // Only full state pushes are kept, and the last one is read because earlier ones may date
        // from before the pause.
        const QStringList states = rig.sink.scripts.filter(QStringLiteral("applyState("));
        QVERIFY(!states.isEmpty());
        QVERIFY2(states.last().contains(QStringLiteral("\"suppression\":\"Paused \u00B7 10 min left\"")), qPrintable(states.last()));
        QVERIFY(states.last().contains(QStringLiteral(R"("recordingAvailable":false)")));
        // Counted from the time of the payload, as the menu counts from its own.
        rig.scheduler.advance(std::chrono::seconds(4 * 60 + 30));
        QCOMPARE(payload().value(QStringLiteral("suppression")).toString(), QStringLiteral("Paused \u00B7 6 min left"));
        // Replaces the timed pause without a resume in between, and the text changes from a
        // countdown to a condition.
        suppression.pauseUntilApplicationSwitch();
        QCOMPARE(payload().value(QStringLiteral("suppression")).toString(), QStringLiteral("Paused \u00B7 until app switch"));
        suppression.resumeEffects();
        QVERIFY(payload().value(QStringLiteral("suppression")).isNull());

        tray = false;
        QCOMPARE(payload().value(QStringLiteral("trayAvailable")), QJsonValue(false));
    }

    void ambientLight_data()
    {
        QTest::addColumn<int>("answer"); // 0 sensor with lux, 1 sensor without, 2 no sensors, 3 unsupported
        QTest::addColumn<QString>("expected");
        QTest::newRow("reading")
            << 0 << R"({"available":true,"enabled":true,"lux":5,"sourceName":"Front sensor","status":"available"})";
        // A sensor that cannot be read now may come back, so available stays true and only the
        // status tells. The row below, unsupported, is the one that turns available off.
        QTest::newRow("unavailable is still available")
            << 2 << R"({"available":true,"enabled":true,"lux":null,"sourceName":null,"status":"unavailable"})";
        QTest::newRow("unsupported")
            << 3 << R"({"available":false,"enabled":true,"lux":null,"sourceName":null,"status":"unsupported"})";
    }
    void ambientLight()
    {
        QFETCH(int, answer);
        QFETCH(QString, expected);
        PageBridgeRig rig{ComfortMode::automatic}; // room light is read in Automatic mode only
        // The order of this array must match the numbers in the answer column, which are used as
        // indexes.
        const AmbientLightProviderResult results[] = {oneSensor(5.0), oneSensor(std::nullopt),
                                                      AmbientLightProviderResult::unavailable(),
                                                      AmbientLightProviderResult::unsupported()};
        QVERIFY(rig.ambient->answer(results[answer]));
        QCOMPARE(text(rig.coordinator->payloads().configurationPayload()[QStringLiteral("ambientLight")].toObject()),
                 expected);
    }

    // One machine, one state: a computer found to have no light sensor stays without one in
    // Manual mode, where nothing is read, until a sensor answers again.
    void noSensorIsKnownInEveryMode()
    {
        PageBridgeRig rig{ComfortMode::automatic};
        const auto available = [&rig] {
            return rig.coordinator->payloads().configurationPayload()[QStringLiteral("ambientLight")]
                [QStringLiteral("available")].toBool();
        };
        QVERIFY(rig.ambient->answer(AmbientLightProviderResult::unsupported()));
        rig.state->setComfortMode(ComfortMode::manual);
        // The short step of the clock lets the mode change reach the daily cycle before its
        // snapshot is read.
        rig.scheduler.advance(std::chrono::milliseconds(10));
        // The current status no longer says unsupported, so the false below has to come from the
        // answer remembered from Automatic mode.
        QCOMPARE(rig.cycle.ambientLightSnapshot().status, AmbientLightStatus::inactive);
        QVERIFY(!available());

        rig.state->setComfortMode(ComfortMode::automatic);
        rig.scheduler.advance(std::chrono::milliseconds(10));
        // Returning to Automatic is not what clears the memory here; the check comes after a
        // sensor has answered.
        QVERIFY(rig.ambient->answer(oneSensor(5.0)));
        QVERIFY(available());
    }

    void recordingAvailable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("suppressed");
        QTest::addColumn<int>("hour");
        QTest::addColumn<bool>("expected");
        // The first row meets all three conditions: Automatic mode, no suppression, night. Each
        // row after it breaks exactly one of them.
        QTest::newRow("automatic at night") << int(ComfortMode::automatic) << false << 23 << true;
        QTest::newRow("automatic at night, suppressed") << int(ComfortMode::automatic) << true << 23 << false;
        QTest::newRow("automatic at noon") << int(ComfortMode::automatic) << false << 12 << false;
        QTest::newRow("manual at night") << int(ComfortMode::manual) << false << 23 << false;
    }
    void recordingAvailable()
    {
        QFETCH(int, mode);
        QFETCH(bool, suppressed);
        QFETCH(int, hour);
        QFETCH(bool, expected);
        PageBridgeRig rig(ComfortMode(mode), true);
        rig.state->setEffectSuppressed(suppressed);
        // The clock is moved after the rig is built, so the payload has to judge by the present
        // time and not by the time at start.
        rig.scheduler.setWallNow(QDateTime(QDate(2024, 5, 2), QTime(hour, 0), QTimeZone::utc()));
        QCOMPARE(rig.coordinator->payloads().configurationPayload()[QStringLiteral("learning")]
                     [QStringLiteral("recordingAvailable")].toBool(),
                 expected);
    }

    // The pending correction wins; else, only while Learning is on, tonight's latest example.
    void currentPreference()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        const auto preference = [&rig] {
            return rig.coordinator->payloads().configurationPayload()[QStringLiteral("learning")].toObject().value(
                QStringLiteral("currentPreference"));
        };
        // Undefined means that the key is missing altogether, which is not the same as null.
        QVERIFY(preference().isUndefined());

        const QDateTime now = rig.scheduler.wallNow();
        rig.state->appendLearningExample(example(22 * 60, 0.7, 0.3, now.addSecs(-3600)));
        rig.state->appendLearningExample(example(22 * 60 + 30, 0.8, 0.2, now.addSecs(-1800)));
        // Appended last but recorded a day earlier, so an answer that simply took the end of the
        // list would give 10 and 10 instead of 80 and 20.
        rig.state->appendLearningExample(example(22 * 60, 0.1, 0.1, now.addDays(-1))); // last night
        QCOMPARE(preference().toObject(), (QJsonObject{{"warmth", 80}, {"dimming", 20}}));

        // The level is written as dimming, then warmth, so {0.25, 0.5} is reported as dimming 25
        // and warmth 50.
        QVERIFY(rig.session.submit({0.25, 0.5}, true, true, LearningAdjustmentSource::direct));
        QCOMPARE(preference().toObject(), (QJsonObject{{"warmth", 50}, {"dimming", 25}}));
        QCOMPARE(rig.coordinator->payloads().configurationPayload()[QStringLiteral("learning")][QStringLiteral("pending")],
                 QJsonValue(true));

        // With the pending correction gone, tonight's examples would count again. They are still
        // stored, so it is Learning being off that hides them.
        rig.session.cancel();
        rig.state->setLearningEnabled(false);
        QVERIFY(preference().isUndefined());
    }

    void confirmation()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        LearningExample e = example(30, 0.7, 0.3, rig.scheduler.wallNow());
        // A fixed id, given in lower case, shows that the payload writes it in capitals and
        // without braces.
        e.id = QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
        e.importance = LearningImportance::important;
        rig.state->appendLearningExample(e);
        const QJsonObject c = rig.coordinator->payloads().confirmationPayload(e);
        QCOMPARE(c[QStringLiteral("id")].toString(), QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
        // The card gets the plain hour of the day, 30 / 60, and does not use the shift past 24
        // that profiles use.
        QCOMPARE(c[QStringLiteral("hour")].toDouble(), 0.5); // not 24.5
        QCOMPARE(c[QStringLiteral("importance")].toString(), QStringLiteral("important"));
        QCOMPARE(c[QStringLiteral("confidence")].toString(), QStringLiteral("Low")); // one example
        QCOMPARE(c[QStringLiteral("title")].toString(), QStringLiteral("Learning quickly"));
        QCOMPARE(c[QStringLiteral("body")].toString(),
                 QStringLiteral("I'm still learning your preferences, so this adjustment will have a strong influence."));
    }

    // "enabled" follows the stored switch, not the snapshot that is still fading out.
    void currentFollowsTheStoredSwitch()
    {
        PageBridgeRig rig;
        // The levels come from the snapshot passed in, 0.2 as dimming 20 and 0.3 as warmth 30,
        // while enabled is read from the state. The two may disagree during a fade, and the
        // payload must show both as they are.
        DailyCycleSnapshot fading = rig.cycle.snapshot();
        fading.currentLevel = {0.2, 0.3};
        rig.state->setEnabled(false);
        QCOMPARE(text(rig.coordinator->payloads().currentPayload(fading)),
                 QStringLiteral(R"({"current":{"dimming":20,"warmth":30},"enabled":false})"));
    }
};

QTEST_GUILESS_MAIN(TestDailyCyclePagePayloads)
#include "tst_DailyCyclePagePayloads.moc"
