/*
 * Checks the model behind a page of automatic day and night settings: the texts it words, the
 * changes it makes, and how it reads typed times. A change made through the model goes into the
 * QuenmiraState store, the settings flow hands it on to the daily cycle controller, and the
 * controller sets a level on a recording engine, so a test can act at one end and look at any
 * stage. Time is virtual: fades and delayed saves move on when a test advances the scheduler.
 * Times of day are minutes since midnight, so 1380 is 23:00. Labels, ranges and the reading of
 * typed times are static and need no store.
 */
#include "core/LegacyPreferencesMigrator.h"
#include "core/QuenmiraStateKeys.h"
#include "core/StateTestSupport.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "support/UnreadableSettingsFile.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmira;
using Setting = AutomaticSettingsModel::Setting;

// Lets the enum be a column type in the data tables and be read back with QFETCH. The macro must
// stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(quenmira::AutomaticSettingsModel::Setting)

namespace {

using testing::Storage;

// A stored settings file and a daily cycle switched on in Automatic mode at 23:00 UTC (night), on
// a recording engine and virtual time, the settings flow between them, with the page's model over
// the store.
struct Rig {
    // The order of the members matters. The fixture owns the state, the controller uses the
    // scheduler and its clock, and the flow and the model refer to what stands above them.
    // Destruction runs the other way, so the flow and the model go before the objects they use.
    testing::StateFixture fixture;
    // At 23:00 the initial profile is at its full night level: the rise ends at 22:00 and the
    // effects last until 06:00. A changed night strength therefore shows on the engine directly.
    VirtualScheduler scheduler{QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc())};
    test::LevelRecordingEngine engine;
    DailyCycleController cycle{engine,     QTimeZone::utc(), scheduler.clock(),
                               scheduler,  std::chrono::milliseconds(5000), Period::perSecond(30),
                               2.0,        std::make_unique<test::FakeAmbientLightProvider>()};
    QuenmiraState &state = *fixture.state;
    DailyCycleSettingsFlow flow{state, cycle};
    AutomaticSettingsModel model{state};

    // The body runs after the flow has been built, so these two changes reach the controller the
    // same way as later ones do.
    explicit Rig(Storage storage = Storage::memory) : fixture({}, storage)
    {
        state.setEnabled(true);
        state.setComfortMode(ComfortMode::automatic);
        // Lets the fade from switching on run out, so that tests start from a steady level. In the
        // refused-time test below a fade is likewise over after 1000 + 1100 ms.
        scheduler.advance(std::chrono::milliseconds(2100));
    }
};

} // namespace

// Slots share no objects: those that need a store and a cycle build their own, so a setting
// changed in one test does not show in the next.
class TestAutomaticSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Zero and whole hours have wordings of their own, with "hour" for exactly 60 minutes. Other
    // values are split into hours and a remainder: 75 is 1 hour and 15 minutes, and 15 keeps its
    // "0 h".
    void durationLabels_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0 << "Immediate";
        QTest::newRow("15") << 15 << "0 h 15 min";
        QTest::newRow("45") << 45 << "0 h 45 min";
        QTest::newRow("60") << 60 << "1 hour";
        QTest::newRow("75") << 75 << "1 h 15 min";
        QTest::newRow("119") << 119 << "1 h 59 min";
        QTest::newRow("120") << 120 << "2 hours";
        QTest::newRow("180") << 180 << "3 hours";
    }
    void durationLabels()
    {
        QFETCH(int, minutes);
        QFETCH(QString, label);
        QCOMPARE(AutomaticSettingsModel::durationLabel(minutes), label);
    }

    // The fraction is multiplied by 100 and rounded to a whole number, halves away from zero:
    // 0.125 gives 12.5 and so 13, and -0.125 gives -13. The suffix is added as passed in,
    // including any space before it.
    void percentLabels_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.55") << 0.55 << "%" << "55%";
        QTest::newRow("0.1") << 0.1 << "%" << "10%";
        // A value slightly off 0.1 reads the same as 0.1. A later test uses this to show that
        // equal labels do not mean equal settings.
        QTest::newRow("just above 0.1") << 0.10000000000000002 << "%" << "10%";
        QTest::newRow("half up") << 0.125 << "%" << "13%";
        QTest::newRow("0.015") << 0.015 << "%" << "2%";
        QTest::newRow("half away from zero") << -0.125 << "%" << "-13%";
        QTest::newRow("percentage points") << 0.07 << " pp" << "7 pp";
        QTest::newRow("large, no grouping") << 123.45 << "%" << "12345%";
        // Values without a number show a dash in its place and keep the suffix.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "%" << "\u2014%";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "%" << "\u2014%";
    }
    void percentLabels()
    {
        QFETCH(double, fraction);
        QFETCH(QString, suffix);
        QFETCH(QString, label);
        QCOMPARE(AutomaticSettingsModel::percentLabel(fraction, suffix), label);
    }

    // The five moments, by how long after the wake time each comes.
    void timelineOrder_data()
    {
        // An event's place follows from (its time - wake time) modulo 1440. Full effect is the
        // evening start plus the ramp, also modulo 1440. For the initial profile the distances are
        // 0, 720, 900, 960 and 1380 minutes.
        QTest::addColumn<QList<int>>("profile"); // bedtime, wake, evening start, cutoff, ramp
        QTest::addColumn<QString>("timeline");
        QTest::newRow("initial profile") << QList<int>{1380, 420, 1140, 360, 180}
                                         << "Wake 07:00, Evening starts 19:00, Full effect 22:00, Bedtime 23:00, "
                                            "Off by 06:00";
        // With a ramp of 0 both events fall on 1140, and the start must be listed before the full
        // effect.
        QTest::newRow("no transition: full effect right after the start")
            << QList<int>{1380, 420, 1140, 360, 0}
            << "Wake 07:00, Evening starts 19:00, Full effect 19:00, Bedtime 23:00, Off by 06:00";
        // 1320 + 180 = 1500, which wraps to 60, or 01:00. Counted from 07:00, bedtime is 960
        // minutes away and full effect 1080, so bedtime comes first although 01:00 is the smaller
        // clock time.
        QTest::newRow("full effect past midnight, after bedtime")
            << QList<int>{1380, 420, 1320, 360, 180}
            << "Wake 07:00, Evening starts 22:00, Bedtime 23:00, Full effect 01:00, Off by 06:00";
        // Wake and cutoff are both 420, so both are 0 minutes after waking; the tie goes to the
        // wake time.
        QTest::newRow("off by at wake time: wake first")
            << QList<int>{1380, 420, 1140, 420, 180}
            << "Wake 07:00, Off by 07:00, Evening starts 19:00, Full effect 22:00, Bedtime 23:00";
        // The evening start of 1380 plus 120 wraps to 60, the same minute as bedtime. In this tie
        // full effect comes before bedtime.
        QTest::newRow("night around noon")
            << QList<int>{60, 720, 1380, 600, 120}
            << "Wake 12:00, Evening starts 23:00, Full effect 01:00, Bedtime 01:00, Off by 10:00";
    }
    void timelineOrder()
    {
        QFETCH(QList<int>, profile);
        QFETCH(QString, timeline);
        Rig rig;
        // Bedtime, wake time and evening start go in together, because the store judges them as
        // one schedule. Checking the result makes an invalid row fail here, not later with the
        // timeline of the old profile.
        QVERIFY(rig.state.setAutomaticSchedule(profile[0], profile[1], profile[2]));
        rig.state.setAutomaticMorningCutoffMinutes(profile[3]);
        rig.state.setAutomaticRampUpDurationMinutes(profile[4]);
        QStringList shown;
        for (const auto &event : rig.model.timelineEvents())
            shown << event.title + QLatin1Char(' ') + AutomaticSettingsModel::clockText(event.minutes);
        // One joined string checks order, titles and times at once, and a failure prints the whole
        // timeline.
        QCOMPARE(shown.join(QStringLiteral(", ")), timeline);
    }

    void transitionExplanationUsesTheLiveTimes_data()
    {
        QTest::addColumn<int>("evening");
        QTest::addColumn<int>("ramp");
        QTest::addColumn<QString>("text");
        // 1140 + 180 = 1320, which is 22:00. The duration is worded as durationLabel does it, with
        // a small first letter inside the sentence.
        QTest::newRow("initial") << 1140 << 180
                                 << "Starting at 19:00, Warmth and Dimming rise for 3 hours and reach their night "
                                    "levels at 22:00. A longer duration makes the change slower and less noticeable.";
        QTest::newRow("immediate") << 1140 << 0
                                   << "Starting at 19:00, Warmth and Dimming rise for immediate and reach their night "
                                      "levels at 19:00. A longer duration makes the change slower and less "
                                      "noticeable.";
        // 1350 is 22:30, and 45 minutes more make 1395, which is 23:15.
        QTest::newRow("45 minutes past midnight")
            << 1350 << 45
            << "Starting at 22:30, Warmth and Dimming rise for 0 h 45 min and reach their night levels at 23:15. "
               "A longer duration makes the change slower and less noticeable.";
    }
    void transitionExplanationUsesTheLiveTimes()
    {
        QFETCH(int, evening);
        QFETCH(int, ramp);
        QFETCH(QString, text);
        Rig rig;
        QVERIFY(rig.state.setAutomaticSchedule(1380, 420, evening));
        rig.state.setAutomaticRampUpDurationMinutes(ramp);
        // Nothing has been selected yet: a new model starts on the transition row, and that is why
        // its explanation can be read right away.
        QCOMPARE(rig.model.selectedSetting(), Setting::transitionDuration);
        QCOMPARE(rig.model.selectedExplanation(), text);
    }

    void rowTapOnlySelectsAndExplains()
    {
        Rig rig;
        // One spy for each stage: the store, the daily cycle and the page. Selecting a row may
        // reach the last of them and no other.
        QSignalSpy stored(&rig.state, &QuenmiraState::comfortSettingsChanged);
        QSignalSpy applied(&rig.cycle, &DailyCycleController::snapshotChanged);
        QSignalSpy redraws(&rig.model, &AutomaticSettingsModel::changed);
        rig.model.select(Setting::bedtime);
        QCOMPARE(rig.model.selectedSetting(), Setting::bedtime);
        QVERIFY(rig.model.selectedExplanation().startsWith(QStringLiteral("Bedtime sets your usual sleep time")));
        // Exactly one redraw for one tap, although the selection and the explanation both change.
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(stored.size(), 0);
        QCOMPARE(applied.size(), 0); // nothing reached the daily cycle
    }

    // Each control: its row is selected, the store holds the (clamped) value, and the daily cycle
    // got the stored settings at once (the night level shows without a fade).
    void controlChangesStoreThenApplyImmediately_data()
    {
        // Minutes and fractions share the double columns, so one slot can test both kinds of
        // control. Where value and stored differ, the row checks a limit.
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("wake time") << Setting::wakeTime << 450.0 << 450.0;
        QTest::newRow("evening start") << Setting::eveningStart << 1080.0 << 1080.0;
        QTest::newRow("bedtime") << Setting::bedtime << 1410.0 << 1410.0;
        QTest::newRow("off by") << Setting::morningCutoff << 300.0 << 300.0;
        // 810 is 13:30. It is past the latest allowed cutoff of 720 and is stored as that limit,
        // not refused.
        QTest::newRow("off by after noon stores noon") << Setting::morningCutoff << 810.0 << 720.0;
        QTest::newRow("transition") << Setting::transitionDuration << 45.0 << 45.0;
        QTest::newRow("transition clamped by the store") << Setting::transitionDuration << 195.0 << 180.0;
        QTest::newRow("warmth") << Setting::warmth << 0.8 << 0.8;
        QTest::newRow("dimming") << Setting::dimming << 0.35 << 0.35;
        QTest::newRow("dimming clamped by the store") << Setting::dimming << 0.95 << 0.8;
    }
    void controlChangesStoreThenApplyImmediately()
    {
        QFETCH(Setting, setting);
        QFETCH(double, value);
        QFETCH(double, stored);
        Rig rig;
        // Selects some other row first; otherwise the later check of the selection could pass
        // without the control having done anything. For the wake time itself that other row is
        // dimming.
        rig.model.select(Setting::wakeTime == setting ? Setting::dimming : Setting::wakeTime);
        // Taken before the change, so that a control which also writes a neighbouring setting is
        // noticed. stepperValue() gives times of day as well as stepper values, so one loop covers
        // them all.
        QMap<Setting, double> others;
        for (const Setting other : AutomaticSettingsModel::settings())
            if (other != setting)
                others.insert(other, rig.model.stepperValue(other));
        // Created after the select() above, whose own signal would otherwise satisfy the check
        // below.
        QSignalSpy redraws(&rig.model, &AutomaticSettingsModel::changed);
        if (AutomaticSettingsModel::isTime(setting))
            rig.model.setTime(setting, int(value));
        else
            rig.model.setStepperValue(setting, value);
        QCOMPARE(rig.model.selectedSetting(), setting);
        QVERIFY(!redraws.isEmpty());
        QCOMPARE(rig.model.stepperValue(setting), stored);
        // The control moved its own setting and no other.
        for (auto it = others.cbegin(); it != others.cend(); ++it)
            QCOMPARE(rig.model.stepperValue(it.key()), it.value());
        // Compares the whole settings, so the cycle must have received the limited value and not
        // the one the control sent. No virtual time has passed since the change.
        QCOMPARE(rig.cycle.settings(), rig.state.comfortSettings());
        // Immediate: the displays already show the schedule's level, no fade is running.
        QVERIFY(!rig.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.currentLevel(), rig.cycle.snapshot().targetLevel);
    }

    // A settings file that could not be read at start and can be later: once the store has read
    // it (at the On switch's save), the daily cycle shows the file's level, and moving one time on
    // the tab keeps the file's other two.
    void aSettingsFileThatComesBackIsTheOneInUse()
    {
        namespace K = StateKeys;
        // The directory object is kept for the whole test, because the path below lies inside it.
        const auto dir = testing::makeTemporaryDir();
        const QString path = dir->filePath(QStringLiteral("settings.json"));
        {
            // The inner braces close the file before the store is built, so the complete content
            // is on disk by then.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The times and the dimming differ from the defaults (390 for 420, 1200 for 1140, 1410
            // for 1380, 0.77 for 0.1), so it is clear later which source a value came from.
            f.write(UserDefaults::encode({{K::appIsEnabled, false},
                                          {K::comfortMode, QStringLiteral("automatic")},
                                          {K::automaticWakeTimeMinutes, 390},
                                          {K::automaticEveningStartMinutes, 1200},
                                          {K::automaticBedtimeMinutes, 1410},
                                          {K::automaticDimmingNightStrength, 0.77}}));
        }
        testing::UnreadableSettingsFile file;
        // The failed read is expected here, so its critical messages are muted while the store
        // loads. The rule is replaced directly afterwards, which keeps the rest of the test
        // audible.
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults d(path, file.open());
        // 02:00: night by the file's schedule and by the defaults alike.
        VirtualScheduler scheduler{QDateTime(QDate(2024, 5, 1), QTime(2, 0), QTimeZone::utc())};
        // Saving is delayed on the virtual clock, so a change reaches the disk after the test has
        // advanced the scheduler by enough.
        d.setSaveInterval(&scheduler, std::chrono::milliseconds(250));
        // A pointer, because the state is created inside the batch below but must live on after
        // it.
        std::unique_ptr<QuenmiraState> state;
        {
            // As the application starts.
            const UserDefaults::Batch loading(&d);
            // The migration works on the same stored values that the state is built from, so it
            // has to come first.
            LegacyPreferencesMigrator::migrateIfNeeded(d, std::nullopt);
            state = std::make_unique<QuenmiraState>(&d);
        }
        QLoggingCategory::setFilterRules(QString());
        test::LevelRecordingEngine engine;
        DailyCycleController cycle{engine,     QTimeZone::utc(), scheduler.clock(),
                                   scheduler,  std::chrono::milliseconds(5000), Period::perSecond(30),
                                   2.0,        std::make_unique<test::FakeAmbientLightProvider>()};
        DailyCycleSettingsFlow flow{*state, cycle};
        AutomaticSettingsModel model{*state};
        // The state was built before the flow existed, so no change signal carried its settings
        // over. This call gives them to the cycle once, at the start.
        flow.handOverStoredSettings();
        // Confirms the starting point: as long as the file cannot be read, the store works with
        // the defaults.
        QCOMPARE(state->comfortSettings(), DailyCycleSettings::defaults());

        // From here the file can be read. Nothing happens until the next save, which switching on
        // brings about.
        file.closed = false;
        state->setEnabled(true);
        // Long enough for the save after 250 ms and for the fade that follows, so the level below
        // is a final one.
        scheduler.advance(std::chrono::milliseconds(2100));
        QCOMPARE(state->comfortSettings().mode, ComfortMode::automatic);
        // 0.77 stands in the file alone. Seeing it on the engine shows that the late values went
        // through the store and the flow to the controller.
        QCOMPARE(engine.currentLevel().strength, 0.77);
        QCOMPARE(model.minutes(Setting::wakeTime), 390);

        // A single time is saved as part of the whole schedule. With outdated copies of the other
        // two, this change would put 420 and 1140 over the file's 390 and 1200.
        model.setTime(Setting::bedtime, 1420);
        // Well past the save interval of 250 ms, so the new bedtime has been written when the file
        // is read again.
        scheduler.advance(std::chrono::milliseconds(1000));
        QVERIFY(!d.hasPendingSave());
        // A second store that reads the file itself, so the checks below see what is on disk and
        // not what the first one holds in memory.
        const UserDefaults reread(path);
        QCOMPARE(reread.integerValue(K::automaticWakeTimeMinutes), std::optional<qint64>(390));
        QCOMPARE(reread.integerValue(K::automaticEveningStartMinutes), std::optional<qint64>(1200));
        QCOMPARE(reread.integerValue(K::automaticBedtimeMinutes), std::optional<qint64>(1420));
        QCOMPARE(reread.doubleValue(K::automaticDimmingNightStrength), std::optional<double>(0.77));
        // The file began with false; the user's switch has to win over the value that was read
        // late.
        QCOMPARE(reread.boolValue(K::appIsEnabled), std::optional<bool>(true));
    }

    // A refused time keeps the stored one and leaves the daily cycle as it was: a fade running
    // from an earlier change goes on from where it stands to its end.
    void refusedTimeKeepsTheStoredOneAndLeavesAFadeRunning()
    {
        Rig rig;
        // Changed elsewhere with a fade, halfway through.
        rig.flow.withPolicy(DailyCycleUpdatePolicy::animated, [&] { rig.state.setAutomaticDimmingNightStrength(0.3); });
        // Stops the fade from 0.1 to 0.3 on its way. The exact strength depends on the fade's
        // curve, so the test asks for a value strictly between the two ends.
        rig.scheduler.advance(std::chrono::milliseconds(1000));
        const ComfortLevel halfway = rig.engine.currentLevel();
        QVERIFY(rig.cycle.snapshot().isComfortTransitionActive);
        QVERIFY(halfway.strength > 0.1 && halfway.strength < 0.3);
        // A copy of the settings, to compare with after the refused change.
        const DailyCycleSettings before = rig.state.comfortSettings();

        QSignalSpy redraws(&rig.model, &AutomaticSettingsModel::changed);
        rig.model.setTime(Setting::wakeTime, 240); // 04:00 after a 23:00 bedtime: 300 minutes of sleep
        QCOMPARE(rig.model.minutes(Setting::wakeTime), 420);
        QCOMPARE(rig.model.selectedSetting(), Setting::wakeTime);
        QVERIFY(!redraws.isEmpty()); // the picker redraws with the stored time
        // The limited kind of correction must not happen here: a refused time leaves all the
        // stored settings as they were, while the row still becomes selected.
        QCOMPARE(rig.state.comfortSettings(), before);
        QVERIFY(rig.cycle.snapshot().isComfortTransitionActive);
        // No virtual time has passed since halfway was read, so an equal level means the refusal
        // neither jumped to the end nor started anew.
        QCOMPARE(rig.engine.currentLevel(), halfway);

        // The fade was still active after 1000 ms. Another 1100 ms bring it to the strength of 0.3
        // that was set before the refusal.
        rig.scheduler.advance(std::chrono::milliseconds(1100));
        QVERIFY(!rig.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.currentLevel().strength, 0.3);
    }

    // A time that does not land as picked leaves a note saying why, until the next change made
    // with a control; a time that lands leaves none.
    void timeNotes_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("note");
        QTest::newRow("wake time that lands") << Setting::wakeTime << 390 << QString();
        // From 23:00 to midnight is 60 minutes, and 240 more make 300. The least allowed is 5 h 30
        // min, or 330.
        QTest::newRow("wake time, night too short")
            << Setting::wakeTime << 240
            << "Wake time 04:00 was not saved: from bedtime (23:00) to wake time (04:00) is 5 hours; it must be "
               "5 h 30 min to 12 hours.";
        // 1440 - 1080 + 420 = 780 minutes, or 13 hours, which is over the limit of 720.
        QTest::newRow("bedtime, night too long")
            << Setting::bedtime << 1080
            << "Bedtime 18:00 was not saved: from bedtime (18:00) to wake time (07:00) is 13 hours; it must be "
               "5 h 30 min to 12 hours.";
        // From 19:00 to 07:00 is 12 hours, which the length rule still allows. What fails is the
        // order: bedtime equals the evening start, and it must come strictly later.
        QTest::newRow("bedtime before the evening start")
            << Setting::bedtime << 1140
            << "Bedtime 19:00 was not saved: the evening start (19:00) must come after the wake time (07:00) and "
               "before bedtime (19:00).";
        // 360 lies before the wake time of 420. The night itself keeps its allowed 8 hours, so the
        // note speaks of the order alone.
        QTest::newRow("evening start before the wake time")
            << Setting::eveningStart << 360
            << "Evening starts 06:00 was not saved: the evening start (06:00) must come after the wake time (07:00) "
               "and before bedtime (23:00).";
        QTest::newRow("effects off by that lands") << Setting::morningCutoff << 720 << QString();
        // This time is moved to the limit and saved, so the note says what was stored and not that
        // it was refused. Exactly 720, in the row above, lands as picked and needs no note.
        QTest::newRow("effects off by after noon")
            << Setting::morningCutoff << 810 << "Effects off by 13:30 was saved as 12:00, the latest it can be.";
    }
    void timeNotes()
    {
        QFETCH(Setting, setting);
        QFETCH(int, minutes);
        QFETCH(QString, note);
        Rig rig;
        // A note from before goes with the next change.
        rig.model.setTime(Setting::bedtime, 600);
        // Bedtime 10:00 with wake time 07:00 would make a night of 21 hours, so it is refused.
        // Without this check, the rows that expect no note would not show that an old one was
        // removed.
        QVERIFY(!rig.model.timeNote().isEmpty());
        rig.model.setTime(setting, minutes);
        QCOMPARE(rig.model.timeNote(), note);
        // Selecting another row keeps it; the next control change clears it.
        rig.model.select(Setting::warmth);
        QCOMPARE(rig.model.timeNote(), note);
        // Any control clears the note, even one for a setting that has nothing to do with times.
        rig.model.setStepperValue(Setting::warmth, 0.6);
        QCOMPARE(rig.model.timeNote(), QString());
    }

    // The words agree with the store's rule on every schedule, in half-hour steps.
    void scheduleProblemMatchesTheStoresRule()
    {
        // Counts the refused schedules so that the check at the end can tell that the loops met
        // invalid ones at all.
        int refused = 0;
        for (int b = 0; b < 1440; b += 30)
            for (int w = 0; w < 1440; w += 30)
                for (int e = 0; e < 1440; e += 30) {
                    // Two separate answers to one question: the store's yes or no, and the model's
                    // text, which is empty for a valid schedule. Whoever changes a limit in one
                    // must change the other too.
                    const bool valid = DailyCycleSettings::isValidSchedule(b, w, e);
                    const QString problem = AutomaticSettingsModel::scheduleProblem(b, w, e);
                    // Reports a mismatch only, with the three times and the text, instead of
                    // comparing in each of the 48 x 48 x 48 = 110592 rounds. QFAIL leaves the
                    // slot, so the first mismatch is the one shown.
                    if (valid != problem.isEmpty())
                        QFAIL(qPrintable(QStringLiteral("%1 %2 %3: %4").arg(b).arg(w).arg(e).arg(problem)));
                    refused += valid ? 0 : 1;
                }
        QVERIFY(refused > 0);
    }

    void changesWhileOffStillReachTheDailyCycle()
    {
        Rig rig;
        // Switching off stops the effect but not the flow of settings, so a change made meanwhile
        // is in place when the user switches on again.
        rig.state.setEnabled(false);
        rig.model.setStepperValue(Setting::warmth, 0.25);
        QCOMPARE(rig.cycle.settings().automaticWarmthNightStrength, 0.25);
        // A default level means no effect. It has to be reached without advancing the scheduler,
        // and the new warmth must not bring it back.
        QCOMPARE(rig.engine.currentLevel(), ComfortLevel{});
    }

    // These limits are the store's as well as the control's: the second half of the slot sends
    // values from outside and reads back what was kept.
    void steppersRangesAndSteps_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::newRow("transition") << Setting::transitionDuration << 0.0 << 180.0 << 15.0;
        QTest::newRow("warmth") << Setting::warmth << 0.0 << 1.0 << 0.05;
        QTest::newRow("dimming") << Setting::dimming << 0.0 << 0.8 << 0.05;
    }
    void steppersRangesAndSteps()
    {
        QFETCH(Setting, setting);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, step);
        const auto range = AutomaticSettingsModel::range(setting);
        QCOMPARE(range.minimum, minimum);
        QCOMPARE(range.maximum, maximum);
        QCOMPARE(range.step, step);
        // Beyond either end the store keeps the value in the range.
        Rig rig;
        // One step too far on either side: for the transition 195 and -15, which must come back as
        // 180 and 0; for dimming 0.85 and -0.05, which come back as 0.8 and 0.
        rig.model.setStepperValue(setting, maximum + step);
        QCOMPARE(rig.model.stepperValue(setting), maximum);
        rig.model.setStepperValue(setting, minimum - step);
        QCOMPARE(rig.model.stepperValue(setting), minimum);
    }

    void restoreBringsBackTheInitialProfileInOneChange()
    {
        Rig rig(Storage::disk);
        QVERIFY(rig.model.isUsingInitialSettings());
        // Mode and manual strength are changed as well, although restoring must not touch them. At
        // their defaults, a reset by mistake would go unnoticed.
        rig.state.setComfortMode(ComfortMode::manual);
        rig.state.setDimmingNightStrength(0.5);
        // The order matters, as a time is checked against those already stored. Bedtime 23:30 with
        // wake time 07:00 gives 7 h 30 min, wake time 07:30 then gives 8 hours, and 20:00 lies
        // between the two.
        rig.model.setTime(Setting::bedtime, 1410);
        rig.model.setTime(Setting::wakeTime, 450);
        rig.model.setTime(Setting::eveningStart, 1200);
        rig.model.setTime(Setting::morningCutoff, 330);
        rig.model.setStepperValue(Setting::transitionDuration, 60);
        rig.model.setStepperValue(Setting::warmth, 0.7);
        rig.model.setStepperValue(Setting::dimming, 0.2);
        // All seven automatic settings now differ from the initial profile, which is why the list
        // of changed keys below can ask for all seven.
        QVERIFY(!rig.model.isUsingInitialSettings());
        rig.model.select(Setting::bedtime);
        const DailyCycleSettings before = rig.state.comfortSettings();

        QSignalSpy published(&rig.state, &QuenmiraState::comfortSettingsChanged);
        // Runs the change through the fixture, which reports the stored keys it altered.
        const auto effect = rig.fixture.run([&] { rig.model.restoreInitialSettings(); });
        // Seven values but one signal: listeners, the daily cycle among them, must not see a
        // half-restored profile.
        QCOMPARE(published.size(), 1);
        QStringList keys{StateKeys::automaticBedtimeMinutes,         StateKeys::automaticWakeTimeMinutes,
                         StateKeys::automaticEveningStartMinutes,    StateKeys::automaticMorningCutoffMinutes,
                         StateKeys::automaticRampUpDurationMinutes,  StateKeys::automaticDimmingNightStrength,
                         StateKeys::automaticWarmthNightStrength};
        // The report is compared as an ordered list, so the expected keys are put in sorted order
        // first.
        keys.sort();
        QCOMPARE(effect.changedKeys, keys);

        const DailyCycleSettings &after = rig.state.comfortSettings();
        QVERIFY(rig.model.isUsingInitialSettings());
        // The initial profile: bedtime 23:00, wake time 07:00, evening start 19:00, off by 06:00,
        // a rise of 3 hours, warmth 55% and dimming 10%.
        QCOMPARE(after.automaticBedtimeMinutes, 1380);
        QCOMPARE(after.automaticWakeTimeMinutes, 420);
        QCOMPARE(after.automaticEveningStartMinutes, 1140);
        QCOMPARE(after.automaticMorningCutoffMinutes, 360);
        QCOMPARE(after.automaticRampUpDurationMinutes, 180);
        QCOMPARE(after.automaticWarmthNightStrength, 0.55);
        QCOMPARE(after.automaticDimmingNightStrength, 0.1);
        // Nothing else: mode, manual profile and the selection stay.
        QCOMPARE(after.mode, ComfortMode::manual);
        QCOMPARE(after.dimming, before.dimming);
        QCOMPARE(rig.model.selectedSetting(), Setting::bedtime);
        QCOMPARE(rig.cycle.settings(), after);
    }

    void aDimmingJustAboveTenPercentIsNotTheInitialProfile()
    {
        Rig rig;
        // This is a double just above 0.1. The label rounds it to 10%, but the comparison with the
        // initial profile uses the stored number, so restoring still has something to change.
        rig.state.setAutomaticDimmingNightStrength(0.10000000000000002);
        QCOMPARE(AutomaticSettingsModel::stepperLabel(Setting::dimming, rig.model.stepperValue(Setting::dimming)),
                 QStringLiteral("10%"));
        QVERIFY(!rig.model.isUsingInitialSettings());
    }

    // How a time typed whole reads: the hour and the minutes with or without a separator, a lone
    // hour, an am/pm marker; anything else is no time, and says why.
    void typedTimes_data()
    {
        // Without a separator the last two digits are the minutes and the rest is the hour, so 630
        // is 6:30 and 0005 is five past midnight. One or two digits alone are an hour.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes"); // -1: no time
        QTest::addColumn<QString>("problem");
        // These are the ends of sentences: the note puts the setting and the typed text before
        // them, so they begin with a small letter.
        const QString hours = QStringLiteral("hours run from 00 to 23.");
        const QString minutes = QStringLiteral("minutes run from 00 to 59.");
        const QString shape = QStringLiteral("type the hour and the minutes, as in 21:30 or 2130.");
        QTest::newRow("21:00") << "21:00" << 21 * 60 << "";
        QTest::newRow("2130") << "2130" << 21 * 60 + 30 << "";
        QTest::newRow("6:45") << "6:45" << 6 * 60 + 45 << "";
        QTest::newRow("630") << "630" << 6 * 60 + 30 << "";
        QTest::newRow("0005") << "0005" << 5 << "";
        QTest::newRow("06.30") << "06.30" << 6 * 60 + 30 << "";
        QTest::newRow("a lone 7") << "7" << 7 * 60 << "";
        QTest::newRow("23") << "23" << 23 * 60 << "";
        QTest::newRow("spaces around") << " 7:05 " << 7 * 60 + 5 << "";
        QTest::newRow("9:30 pm") << "9:30 pm" << 21 * 60 + 30 << "";
        // With a marker, 12 stands for the start of its half of the day: 12a is 0 and 12 PM is
        // 720. Other pm hours gain 12, so 9:30 pm is 21:30.
        QTest::newRow("12a") << "12a" << 0 << "";
        QTest::newRow("12 PM") << "12 PM" << 12 * 60 << "";
        QTest::newRow("21:59") << "21:59" << 21 * 60 + 59 << "";
        QTest::newRow("21:60") << "21:60" << -1 << minutes;
        // Split like 2130, into 21 and 60, so the complaint is about the minutes and not about the
        // shape.
        QTest::newRow("2160") << "2160" << -1 << minutes;
        QTest::newRow("21:99") << "21:99" << -1 << minutes;
        QTest::newRow("20:77") << "20:77" << -1 << minutes;
        QTest::newRow("2199") << "2199" << -1 << minutes;
        QTest::newRow("25") << "25" << -1 << hours;
        QTest::newRow("24:00") << "24:00" << -1 << hours;
        // A 24-hour value together with a marker is refused and not read as 13:00.
        QTest::newRow("13 pm") << "13 pm" << -1 << QStringLiteral("with am or pm, hours run from 1 to 12.");
        QTest::newRow("0 am") << "0 am" << -1 << QStringLiteral("with am or pm, hours run from 1 to 12.");
        // A single digit after the separator could mean 21:05 or 21:50, so it is turned down and
        // not guessed at.
        QTest::newRow("21:5") << "21:5" << -1 << shape;
        QTest::newRow("21:300") << "21:300" << -1 << shape;
        QTest::newRow("12345") << "12345" << -1 << shape;
        QTest::newRow("21::30") << "21::30" << -1 << shape;
        QTest::newRow(":30") << ":30" << -1 << shape;
        QTest::newRow("9x") << "9x" << -1 << shape;
        QTest::newRow("nothing") << "" << -1 << shape;
    }
    void typedTimes()
    {
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        QFETCH(QString, problem);
        // The C locale fixes the am and pm texts, so the rows do not depend on the machine's
        // language.
        const AutomaticSettingsModel::TypedTime read = AutomaticSettingsModel::readTypedTime(typed, QLocale::c());
        // A missing time becomes -1, which cannot be mistaken for midnight, whose value is 0.
        QCOMPARE(read.minutes.value_or(-1), minutes);
        QCOMPARE(read.problem, problem);
    }

    // Leaving a field with a typed time saves it as typed, or keeps the stored time and says why.
    void typedTimeIsSavedOrExplained()
    {
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        AutomaticSettingsModel model(rig.state);
        model.setTypedTime(Setting::eveningStart, QStringLiteral("2130"));
        QCOMPARE(model.minutes(Setting::eveningStart), 21 * 60 + 30);
        QVERIFY(model.timeNote().isEmpty());
        // Created after the one edit that succeeds, so this spy must stay at 0 through the three
        // refused ones that follow.
        QSignalSpy stored(&rig.state, &QuenmiraState::comfortSettingsChanged);
        QSignalSpy changed(&model, &AutomaticSettingsModel::changed);
        // 25 is read as a lone hour and fails before any schedule is checked, so the store is not
        // asked to change.
        model.setTypedTime(Setting::bedtime, QStringLiteral("25"));
        QCOMPARE(stored.size(), 0);
        QCOMPARE(changed.size(), 1); // the field shows the stored time again
        QCOMPARE(model.selectedSetting(), Setting::bedtime);
        QCOMPARE(model.timeNote(), QStringLiteral("Bedtime \u201c25\u201d was not saved: hours run from 00 to 23."));
        // A typed time the schedule refuses says so as a picked one does.
        model.setTypedTime(Setting::wakeTime, QStringLiteral("4"));
        // A lone 4 is a valid time, 04:00, so reading succeeds and the schedule rule refuses it.
        // The note therefore shows the time and not the typed text in quotes.
        QVERIFY(model.timeNote().startsWith(QStringLiteral("Wake time 04:00 was not saved: ")));
        // The text is named as the field showed it.
        model.setTypedTime(Setting::morningCutoff, QStringLiteral("10:5"));
        QCOMPARE(model.timeNote(), QStringLiteral("Effects off by \u201c10:5\u201d was not saved: type the hour and the "
                                                  "minutes, as in 21:30 or 2130."));
        QCOMPARE(stored.size(), 0);
        // The next edit that begins takes the note away, once.
        changed.clear();
        model.clearTimeNote();
        QVERIFY(model.timeNote().isEmpty());
        model.clearTimeNote();
        // The first call removes the note and announces it; the second finds none and must stay
        // silent, so that starting an edit does not redraw the page needlessly.
        QCOMPARE(changed.size(), 1);
    }
};

// No window is involved, so a QCoreApplication is enough to run the slots. The .moc include below
// it belongs to the Q_OBJECT class defined above.
QTEST_GUILESS_MAIN(TestAutomaticSettingsModel)
#include "tst_AutomaticSettingsModel.moc"
