/*
 * Checks how a comfort schedule becomes a phase and a pair of levels, dimming and warmth, at a
 * given moment. Two entry points are exercised: resolvedEffectiveSchedule takes a bare minute of
 * the day and an optional sunrise, while resolved, reached through resolveAt, takes an instant, a
 * time zone and learning examples. The _data slots supply rows to the slot of the same name. Later
 * tests add learned corrections and the two nights a year on which the clocks change.
 */
#include "dailycycle/ScheduleResolution.h"

#include "dailycycle/PersonalizedAutomaticProfile.h"

#include <QTest>

using namespace quenmira;
using namespace quenmira::ScheduleResolution;

namespace {

const QTimeZone berlin("Europe/Berlin");

constexpr auto day = DailyCyclePhase::day;
constexpr auto night = DailyCyclePhase::night;
constexpr auto ramping = DailyCyclePhase::transitioningToNight;

// The automatic schedule of the worked example: 19:00, ramp-up 180, night 0.3 / 0.6, wake 07:00,
// "Effects off by" 06:00.
DailyCycleSettings workedExampleSettings()
{
    // Starting from the defaults gives a value to the fields not named here. Times are minutes
    // since midnight: 1140 is 19 * 60. The cutoff at 360 comes before the wake time at 420, so the
    // night ends at 06:00.
    DailyCycleSettings s = DailyCycleSettings::defaults();
    s.mode = ComfortMode::automatic;
    s.automaticEveningStartMinutes = 1140;
    s.automaticRampUpDurationMinutes = 180;
    s.automaticDimmingNightStrength = 0.3;
    s.automaticWarmthNightStrength = 0.6;
    s.automaticWakeTimeMinutes = 420;
    s.automaticMorningCutoffMinutes = 360;
    return s;
}

// A manual profile with both effects alike.
DailyCycleSettings manual(int start, int ramp, double dimming, double warmth, int wake = 420)
{
    DailyCycleSettings s = DailyCycleSettings::defaults();
    s.mode = ComfortMode::manual;
    s.wakeTimeMinutes = wake;
    s.dimming = {start, ramp, dimming};
    s.warmth = {start, ramp, warmth};
    return s;
}

double minute(int h, int m, int s = 0)
{
    // Dividing by 60.0 keeps the seconds as a fraction: 05:59:59 becomes 359.983. Integer division
    // would drop them and hide errors just before a boundary.
    return h * 60 + m + s / 60.0;
}

ResolvedComfort resolveAt(const DailyCycleSettings &s, const QDateTime &when, std::optional<int> sunrise = std::nullopt,
                          bool learning = false, const QList<LearningExample> &examples = {})
{
    return resolved(s, when, berlin, learning, examples, LearningModelConfiguration::defaults(), sunrise);
}

bool levelNear(const ComfortLevel &got, double strength, double warmth)
{
    // Levels are products of strengths and ramp fractions, hence the tolerance. The strength
    // member is what the tables call dimming.
    return std::abs(got.strength - strength) < 1e-9 && std::abs(got.warmth - warmth) < 1e-9;
}

} // namespace

class TestScheduleResolution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phaseRawValues()
    {
        QCOMPARE(rawValue(DailyCyclePhase::transitioningToNight), QStringLiteral("transitioningToNight"));
        QCOMPARE(dailyCyclePhaseFromRawValue(u"off"), DailyCyclePhase::off);
        QCOMPARE(dailyCyclePhaseFromRawValue(u"manual"), DailyCyclePhase::manual);
        QVERIFY(!dailyCyclePhaseFromRawValue(u"Night"));
    }

    void workedExample_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<DailyCyclePhase>("phase");
        QTest::addColumn<double>("dimming");
        QTest::addColumn<double>("warmth");
        // 19:00 plus 90 minutes is half of the 180-minute ramp, so both strengths are halved: 0.3
        // to 0.15 and 0.6 to 0.3.
        QTest::newRow("20:30 ramping") << QTime(20, 30) << ramping << 0.15 << 0.3;
        QTest::newRow("23:00 full") << QTime(23, 0) << night << 0.3 << 0.6;
        // Half a minute before the end guards against rounding the time to a whole minute, which
        // would turn 05:59:30 into 06:00 and end the night early.
        QTest::newRow("05:59:30 still night") << QTime(5, 59, 30) << night << 0.3 << 0.6;
        QTest::newRow("06:00 day") << QTime(6, 0) << day << 0.0 << 0.0;
        QTest::newRow("19:00 first instant") << QTime(19, 0) << ramping << 0.0 << 0.0;
    }
    void workedExample()
    {
        QFETCH(QTime, time);
        QFETCH(DailyCyclePhase, phase);
        QFETCH(double, dimming);
        QFETCH(double, warmth);
        const QDateTime when(QDate(2024, 1, 15), time, berlin);
        const ResolvedComfort r = resolveAt(workedExampleSettings(), when);
        QCOMPARE(r.phase, phase);
        QVERIFY2(levelNear(r.level, dimming, warmth), qPrintable(QStringLiteral("%1 %2").arg(r.level.strength).arg(r.level.warmth)));
        QCOMPARE(r.evaluatedAt, when);
    }

    void effectiveSchedule_data()
    {
        QTest::addColumn<DailyCycleSettings>("settings");
        QTest::addColumn<double>("minuteOfDay");
        QTest::addColumn<int>("sunrise"); // -1: none
        QTest::addColumn<DailyCyclePhase>("phase");
        QTest::addColumn<double>("dimming");
        QTest::addColumn<double>("warmth");

        // A zero ramp must skip the interpolation, since 0 elapsed minutes divided by 0 gives no
        // usable fraction. Full strength applies at once.
        QTest::newRow("ramp 0 jumps at the start") << manual(1260, 0, 0.4, 0.5) << minute(21, 0) << -1 << night << 0.4 << 0.5;
        // Ramps are capped at 180 minutes. At 20:30, 90 of them have passed, giving 0.4 * 90 / 180
        // = 0.2; with the full 240 the result would be 0.15.
        QTest::newRow("ramp above 180 lasts 180") << manual(1140, 240, 0.4, 0.6) << minute(20, 30) << -1 << ramping << 0.2 << 0.3;
        QTest::newRow("ramp above 180 done at 180") << manual(1140, 240, 0.4, 0.6) << minute(22, 0) << -1 << night << 0.4 << 0.6;
        // The window from 05:00 to 06:00 is shorter than the ramp, which is not squeezed to fit.
        // After 59 minutes 59 seconds a third of it is done, so dimming stands near 0.2.
        QTest::newRow("ramp longer than the window") << manual(300, 180, 0.6, 0.9) << minute(5, 59, 59) << -1 << ramping
                                                     << 0.6 * (59 + 59 / 60.0) / 180 << 0.9 * (59 + 59 / 60.0) / 180;
        QTest::newRow("ramp cut off by the end") << manual(300, 180, 0.6, 0.9) << minute(6, 0) << -1 << day << 0.0 << 0.0;
        QTest::newRow("start equal to the end") << manual(360, 0, 0.4, 0.4) << minute(3, 0) << -1 << day << 0.0 << 0.0;
        // A start at 00:30 gives a window that does not cross midnight, 00:30 to 06:00. So 01:00
        // is inside it, and 23:00 in the next row is outside although it is later than the start.
        QTest::newRow("start after midnight, inside") << manual(30, 0, 0.4, 0.4) << minute(1, 0) << -1 << night << 0.4 << 0.4;
        QTest::newRow("start after midnight, 23:00") << manual(30, 0, 0.4, 0.4) << minute(23, 0) << -1 << day << 0.0 << 0.0;
        QTest::newRow("wake before 06:00 ends the night") << manual(1140, 0, 0.4, 0.4, 330) << minute(5, 30) << -1 << day << 0.0 << 0.0;
        // The wake time can bring the end of a manual night forward, as in the row above, but
        // cannot push it past 06:00, even when it is set to 08:00.
        QTest::newRow("manual ends at 06:00 whatever the wake time") << manual(1140, 0, 0.4, 0.4, 480) << minute(6, 0) << -1 << day << 0.0 << 0.0;
        QTest::newRow("manual 05:59 with wake 08:00") << manual(1140, 0, 0.4, 0.4, 480) << minute(5, 59) << -1 << night << 0.4 << 0.4;
        // 312 is 5 * 60 + 12. An earlier sunrise replaces the 06:00 end and, like it, is
        // exclusive: the minute of sunrise is already day. The later 500, or 08:20, leaves the end
        // alone.
        QTest::newRow("sunrise 05:12 ends the night") << manual(1140, 0, 0.4, 0.4) << minute(5, 12) << 312 << day << 0.0 << 0.0;
        QTest::newRow("just before sunrise") << manual(1140, 0, 0.4, 0.4) << minute(5, 11, 59) << 312 << night << 0.4 << 0.4;
        QTest::newRow("late sunrise changes nothing") << manual(1140, 0, 0.4, 0.4) << minute(5, 59) << 500 << night << 0.4 << 0.4;
        QTest::newRow("sunrise given out of range wraps") << manual(1140, 0, 0.4, 0.4) << minute(5, 12) << 312 + 1440 << day << 0.0 << 0.0;
        QTest::newRow("night strength 0 is still night") << manual(1140, 0, 0.0, 0.0) << minute(23, 0) << -1 << night << 0.0 << 0.0;
        QTest::newRow("night strength 0 ramping") << manual(1140, 120, 0.0, 0.0) << minute(20, 0) << -1 << ramping << 0.0 << 0.0;
        QTest::newRow("dimming above range") << manual(1140, 0, 0.9, 1.4) << minute(23, 0) << -1 << night << 0.8 << 1.0;
        QTest::newRow("minute beyond a day wraps") << manual(1140, 0, 0.4, 0.4) << minute(23, 0) + 1440 << -1 << night << 0.4 << 0.4;
        // -60 must wrap to 1380, or 23:00. The % operator keeps the sign in C++, so a plain
        // remainder would stay at -60.
        QTest::newRow("negative minute wraps") << manual(1140, 0, 0.4, 0.4) << -60.0 << -1 << night << 0.4 << 0.4;

        DailyCycleSettings differ = manual(1140, 0, 0.4, 0.4);
        // Warmth ramps from 20:00 over 120 minutes, so at 21:00 it is half-way to 0.6, while
        // dimming has been full since 19:00. One effect still ramping makes the common phase
        // ramping.
        differ.warmth = {1200, 120, 0.6};
        QTest::newRow("warmth ramping, dimming holding") << differ << minute(21, 0) << -1 << ramping << 0.4 << 0.3;
        differ = manual(1140, 0, 0.4, 0.5);
        differ.dimming = {1320, 0, 0.4};
        QTest::newRow("dimming outside its window") << differ << minute(20, 0) << -1 << night << 0.0 << 0.5;
    }
    void effectiveSchedule()
    {
        QFETCH(DailyCycleSettings, settings);
        QFETCH(double, minuteOfDay);
        QFETCH(int, sunrise);
        QFETCH(DailyCyclePhase, phase);
        QFETCH(double, dimming);
        QFETCH(double, warmth);
        const EffectiveSchedule r = resolvedEffectiveSchedule(settings, minuteOfDay, sunrise < 0 ? std::nullopt : std::optional(sunrise), std::nullopt);
        QCOMPARE(r.phase, phase);
        QVERIFY2(levelNear(r.level, dimming, warmth), qPrintable(QStringLiteral("%1 %2").arg(r.level.strength).arg(r.level.warmth)));
    }

    void automaticEndsAtTheEarliestOfWakeCutoffAndSunrise()
    {
        DailyCycleSettings s = workedExampleSettings();
        s.automaticWakeTimeMinutes = 330; // 05:30 before the 06:00 cutoff
        QCOMPARE(resolvedEffectiveSchedule(s, minute(5, 29), std::nullopt, std::nullopt).phase, night);
        QCOMPARE(resolvedEffectiveSchedule(s, minute(5, 30), std::nullopt, std::nullopt).phase, day);
        s = workedExampleSettings();
        s.automaticMorningCutoffMinutes = 480; // off by 08:00, wake 07:00
        QCOMPARE(resolvedEffectiveSchedule(s, minute(6, 30), std::nullopt, std::nullopt).phase, night);
        QCOMPARE(resolvedEffectiveSchedule(s, minute(7, 0), std::nullopt, std::nullopt).phase, day);
        // With the cutoff at 08:00 and the wake time at 07:00, sunrise is the earliest of the
        // three; without it this minute is night.
        QCOMPARE(resolvedEffectiveSchedule(s, minute(6, 30), 390, std::nullopt).phase, day); // sunrise 06:30
    }

    void learnedNightStrengthsInAutomaticMode()
    {
        DailyCycleSettings s = DailyCycleSettings::defaults();
        s.mode = ComfortMode::automatic;
        // Last week's correction: warmth 0.65 against a recommendation of 0.55 -> learned 0.634.
        LearningExample e;
        e.id = QUuid::createUuid();
        e.recordedAt = QDateTime(QDate(2024, 1, 8), QTime(21, 0), berlin);
        e.warmth = 0.65;
        e.dimming = 0.1;
        e.recommendedWarmth = 0.55;
        e.recommendedDimming = 0.1;
        e.changedDimming = false;
        // Midnight on the 16th belongs to the night that began on the 15th. The example is from
        // the 8th, so it acts through learning, not as a correction of the current night.
        const QDateTime midnight(QDate(2024, 1, 16), QTime(0, 0), berlin);

        const ResolvedComfort learned = resolveAt(s, midnight, std::nullopt, true, {e});
        QCOMPARE(learned.phase, night);
        QVERIFY(levelNear(learned.level, 0.1, 0.634));
        // Ramping too uses the learned strength: 20:30 is half-way through the 180-minute ramp.
        const ResolvedComfort half = resolveAt(s, QDateTime(QDate(2024, 1, 15), QTime(20, 30), berlin), std::nullopt, true, {e});
        QCOMPARE(half.phase, ramping);
        QVERIFY(levelNear(half.level, 0.05, 0.317));

        // Learning off, or Manual mode: the examples play no part.
        QVERIFY(levelNear(resolveAt(s, midnight, std::nullopt, false, {e}).level, 0.1, 0.55));
        DailyCycleSettings m = s;
        // Learning stays on and the example is still passed, so the mode alone brings back the
        // default manual strengths of 0.4.
        m.mode = ComfortMode::manual;
        QVERIFY(levelNear(resolveAt(m, midnight, std::nullopt, true, {e}).level, 0.4, 0.4));
    }

    void tonightsCorrectionHoldsUntilTheNightEnds()
    {
        DailyCycleSettings s = DailyCycleSettings::defaults();
        s.mode = ComfortMode::automatic;
        LearningExample e;
        e.id = QUuid::createUuid();
        e.recordedAt = QDateTime(QDate(2024, 1, 15), QTime(21, 10), berlin);
        e.warmth = 0.8;
        e.dimming = 0.95; // as recorded, clamped when used
        e.modelWarmth = 0.7;
        e.recommendedWarmth = 0.45;
        e.recommendedDimming = 0.07;

        // 21:20 is still within the ramp: the correction holds and the phase is night.
        const ResolvedComfort during = resolveAt(s, QDateTime(QDate(2024, 1, 15), QTime(21, 20), berlin), std::nullopt, true, {e});
        QCOMPARE(during.phase, night);
        QVERIFY(levelNear(during.level, 0.8, 0.8));
        // The date has changed since the correction was recorded, but the night has not. Comparing
        // calendar dates would lose the correction at midnight.
        const ResolvedComfort late = resolveAt(s, QDateTime(QDate(2024, 1, 16), QTime(5, 59), berlin), std::nullopt, true, {e});
        QCOMPARE(late.phase, night);
        QVERIFY(levelNear(late.level, 0.8, 0.8));
        const ResolvedComfort morning = resolveAt(s, QDateTime(QDate(2024, 1, 16), QTime(6, 0), berlin), std::nullopt, true, {e});
        QCOMPARE(morning.phase, day);
        QVERIFY(levelNear(morning.level, 0, 0));
    }

    void nightsWhenTheClocksChange_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<DailyCyclePhase>("phase");
        // Instants are given in UTC because wall time is ambiguous here: 02:30 happens twice in
        // autumn, at 00:30 and 01:30 UTC, and not at all in spring.
        const auto utc = [](int month, int d, int h, int m, int s = 0) {
            return QDateTime(QDate(2024, month, d), QTime(h, m, s), QTimeZone::utc());
        };
        // Clocks go forward at 02:00 on 31 March: 06:00 summer time is 04:00 UTC.
        QTest::newRow("spring 01:59 CET") << utc(3, 31, 0, 59) << night;
        QTest::newRow("spring 03:00 CEST") << utc(3, 31, 1, 0) << night;
        QTest::newRow("spring 05:59:30 CEST") << utc(3, 31, 3, 59, 30) << night;
        QTest::newRow("spring 06:00 CEST") << utc(3, 31, 4, 0) << day;
        // Clocks go back at 03:00 on 27 October: 06:00 winter time is 05:00 UTC.
        QTest::newRow("autumn first 02:30") << utc(10, 27, 0, 30) << night;
        QTest::newRow("autumn second 02:30") << utc(10, 27, 1, 30) << night;
        QTest::newRow("autumn 05:59:30 CET") << utc(10, 27, 4, 59, 30) << night;
        QTest::newRow("autumn 06:00 CET") << utc(10, 27, 5, 0) << day;
        QTest::newRow("autumn 19:00 CET ramp starts") << utc(10, 27, 18, 0) << ramping;
    }
    void nightsWhenTheClocksChange()
    {
        QFETCH(QDateTime, instant);
        QFETCH(DailyCyclePhase, phase);
        const ResolvedComfort r = resolveAt(manual(1140, 120, 0.4, 0.5), instant);
        QCOMPARE(r.phase, phase);
        if (phase == night)
            QVERIFY(levelNear(r.level, 0.4, 0.5));
    }

    void clockChangeNightNeverStopsOrJumps_data()
    {
        QTest::addColumn<QDate>("evening");
        QTest::addColumn<int>("nightHours");
        // 21:00 to 06:00 wall time is eight hours when the clocks go forward, ten when they go back.
        QTest::newRow("clocks go forward") << QDate(2024, 3, 30) << 8;
        QTest::newRow("clocks go back") << QDate(2024, 10, 26) << 10;
    }
    void clockChangeNightNeverStopsOrJumps()
    {
        // Every 5 s across the night: the level holds at the night strength from 21:00 until
        // exactly 06:00 wall time of the new day, then drops to zero once and stays there.
        QFETCH(QDate, evening);
        QFETCH(int, nightHours);
        const DailyCycleSettings s = manual(1140, 120, 0.4, 0.5);
        // The 120-minute ramp ends at 21:00, so the first sample is already night, matching the
        // initial value of last. An earlier start would count the end of the ramp as a second
        // change.
        const QDateTime start(evening, QTime(21, 0), berlin);
        const QDateTime end(evening.addDays(1), QTime(9, 0), berlin);
        QDateTime firstDay;
        int changes = 0;
        DailyCyclePhase last = night;
        // addSecs moves by elapsed time, so the loop passes through the repeated autumn hour twice
        // and jumps over the missing spring one. Steps of 5 seconds from a full hour land exactly
        // on 06:00, as firstDay requires.
        for (QDateTime t = start; t < end; t = t.addSecs(5)) {
            const ResolvedComfort r = resolveAt(s, t);
            if (r.phase == night)
                QVERIFY2(levelNear(r.level, 0.4, 0.5), qPrintable(t.toString(Qt::ISODate)));
            if (r.phase != last) {
                ++changes;
                firstDay = t;
                last = r.phase;
            }
        }
        QCOMPARE(changes, 1);
        QCOMPARE(last, day);
        QCOMPARE(firstDay, QDateTime(evening.addDays(1), QTime(6, 0), berlin));
        // In elapsed time the spring night is 8 * 3600 = 28800 seconds and the autumn one 36000,
        // against 32400 on an ordinary date.
        QCOMPARE(start.secsTo(firstDay), nightHours * 3600);
    }
};

QTEST_GUILESS_MAIN(TestScheduleResolution)
#include "tst_ScheduleResolution.moc"
