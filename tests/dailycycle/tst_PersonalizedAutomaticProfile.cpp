/*
 * Checks how a list of past corrections turns into personal night strengths for warmth and
 * dimming. Building a Profile replays the usable corrections in time order: each one adjusts the
 * confidence, the confidence and the size of the correction give a learning rate, and the rate
 * moves the target that the next correction starts from. The steps are kept as contributions,
 * newest first, so the tests can check values in between as well as the result.
 * currentSessionPreference is separate from this replay and picks the correction that applies
 * tonight.
 */
#include "dailycycle/PersonalizedAutomaticProfile.h"

#include <QTest>

using namespace quenmira;
using Profile = PersonalizedAutomaticProfile;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int day, QTime time)
{
    return QDateTime(QDate(2024, 11, day), time, berlin);
}

// Pads the number to twelve digits, so a given n gives the same valid id in each run and a failed
// comparison shows which example it was.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A correction of warmth only (dimming unchanged and equal to its recommendation).
LearningExample warmthCorrection(int n, const QDateTime &when, double selected, std::optional<double> recommended,
                                 LearningImportance importance = LearningImportance::normal)
{
    LearningExample e;
    e.id = uuid(n);
    e.recordedAt = when;
    e.warmth = selected;
    e.dimming = 0.1;
    e.recommendedWarmth = recommended;
    e.recommendedDimming = 0.1;
    e.changedWarmth = true;
    e.changedDimming = false;
    e.importance = importance;
    return e;
}

DailyCycleSettings automaticDefaults()
{
    DailyCycleSettings s = DailyCycleSettings::defaults();
    s.mode = ComfortMode::automatic;
    return s;
}

// Takes noon on 30 November as the current time, after the examples of the tests that use it, so
// results do not depend on the real date.
Profile build(const QList<LearningExample> &examples,
              const LearningModelConfiguration &configuration = LearningModelConfiguration::defaults())
{
    return Profile(automaticDefaults(), examples, configuration, at(30, QTime(12, 0)), berlin);
}

// An empty optional counts as not near, so a value that was never learned fails the check and is
// not dereferenced.
bool near(std::optional<double> value, double expected)
{
    return value && std::abs(*value - expected) < 1e-9;
}

} // namespace

class TestPersonalizedAutomaticProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The correction is the selected value minus the recommendation, and it is applied to the
    // target reached so far. First: 0.55 + 0.10 x 0.84 = 0.634. Second: 0.634 + 0.026 x 0.59 =
    // 0.64934. Third: 0.65 to 0.55 is -0.10, taken from 0.64934 although its recommendation was
    // 0.65.
    void workedExampleStepByStep()
    {
        const QList<LearningExample> examples{
            warmthCorrection(1, at(1, QTime(21, 0)), 0.65, 0.55),
            warmthCorrection(2, at(2, QTime(21, 0)), 0.66, 0.634),
            warmthCorrection(3, at(3, QTime(21, 0)), 0.55, 0.65, LearningImportance::important),
        };
        const Profile profile = build(examples);
        QCOMPARE(profile.contributions.size(), 3);
        // Newest first.
        const Profile::Contribution &third = profile.contributions[0];
        const Profile::Contribution &second = profile.contributions[1];
        const Profile::Contribution &first = profile.contributions[2];
        QCOMPARE(first.example.id, uuid(1));

        QVERIFY(near(first.warmthTargetBefore, 0.55));
        // The base rate for 0.10 is 0.7, and zero confidence raises it by a factor of 1.2. The
        // factor shrinks as confidence grows: at 0.05 it is 1.18.
        QVERIFY(near(first.warmthLearningRate, 0.84));
        QVERIFY(near(first.warmthConfidence->value, 0));
        QVERIFY(near(first.warmthResultingTarget, 0.634));

        QVERIFY(near(second.warmthTargetBefore, 0.634));
        // The confidence is updated before the rate is worked out, so the next line already uses
        // the factor for 0.05.
        QVERIFY(near(second.warmthConfidence->value, 0.05)); // 0 + 0.15 - 0.10, second in a row upwards
        QVERIFY(near(second.warmthLearningRate, 0.59));       // 0.5 x 1.18
        QVERIFY(near(second.warmthResultingTarget, 0.64934));

        QVERIFY(near(third.warmthTargetBefore, 0.64934));
        QVERIFY(near(third.warmthConfidence->value, 0.05)); // direction changes: no penalty
        QVERIFY(near(third.warmthLearningRate, 1.0));        // 0.826 x 1.25, capped at 1
        // A target stops at the value that was selected and does not run past it.
        QVERIFY(near(third.warmthResultingTarget, 0.55));    // 0.54934 would pass the selected 0.55
        QCOMPARE(third.effectiveWeight, 1.0);

        QVERIFY(near(profile.warmth.nightStrength, 0.55));
        QVERIFY(near(profile.confidence.warmth.value, 0.05));
        QCOMPARE(profile.confidence.warmth.label(), LearningConfidenceLabel::low);
        // Dimming learned nothing: no entries, base target and zero confidence.
        for (const auto &c : profile.contributions)
            QVERIFY(!c.dimmingLearningRate && !c.dimmingConfidence && !c.dimmingTargetBefore && !c.dimmingResultingTarget);
        QCOMPARE(profile.dimming, (EveningSchedule{1140, 180, 0.1}));
        QCOMPARE(profile.confidence.dimming.value, 0.0);
        // Learning moves the night strength alone; the evening still starts at 19:00 (1140) and
        // ramps up over 180 minutes.
        QCOMPARE(profile.warmth.eveningStartMinutes, 1140);
        QCOMPARE(profile.warmth.rampUpDurationMinutes, 180);
    }

    // Out-of-range settings are limited even when there is nothing to learn from: dimming 0.95
    // comes down to 0.8 and warmth -0.2 goes up to 0.
    void noExamplesKeepsTheClampedBaseTargets()
    {
        DailyCycleSettings s = automaticDefaults();
        s.automaticDimmingNightStrength = 0.95;
        s.automaticWarmthNightStrength = -0.2;
        const Profile profile(s, {}, LearningModelConfiguration::defaults(), at(1, QTime(20, 0)), berlin);
        QCOMPARE(profile.dimming.nightStrength, 0.8);
        QCOMPARE(profile.warmth.nightStrength, 0.0);
        QCOMPARE(profile.confidence.warmth.value, 0.0);
        QCOMPARE(profile.confidence.dimming.label(), LearningConfidenceLabel::low);
        QVERIFY(profile.contributions.isEmpty());
    }

    void repeatedUpwardCorrectionsArePenalised()
    {
        // Four upward corrections of 0.10: band 3 adds nothing and the run penalties keep the
        // confidence at 0, so every rate is 0.84.
        QList<LearningExample> examples;
        double target = 0.2;
        for (int i = 0; i < 4; ++i) {
            examples << warmthCorrection(i + 1, at(i + 1, QTime(21, 0)), target + 0.10, target);
            // Follows the expected target, 0.2, 0.284, 0.368, 0.452, so that every recommendation
            // is what the profile would have reached. The penalty of 0.10 from the second
            // correction on cannot push the confidence below 0.
            target += 0.10 * 0.84;
        }
        const Profile profile = build(examples);
        for (const auto &c : profile.contributions) {
            QVERIFY(near(c.warmthConfidence->value, 0));
            QVERIFY(near(c.warmthLearningRate, 0.84));
        }
    }

    void smallCorrectionsNeitherLengthenNorEndARun()
    {
        // Up 0.10, up 0.01 (below the directional minimum), up 0.10: the third is the second in a row.
        const QList<LearningExample> examples{
            warmthCorrection(1, at(1, QTime(21, 0)), 0.40, 0.30),
            warmthCorrection(2, at(2, QTime(21, 0)), 0.41, 0.40),
            warmthCorrection(3, at(3, QTime(21, 0)), 0.50, 0.40),
        };
        const Profile profile = build(examples);
        // The small correction earns the full 0.15 without a run penalty, although it goes the
        // same way as the first.
        QVERIFY(near(profile.contributions[1].warmthConfidence->value, 0.15));
        QVERIFY(near(profile.contributions[0].warmthConfidence->value, 0.05)); // 0.15 + 0 - 0.10
    }

    // An excluded correction must not change the targets, the confidence or the count of
    // corrections in a row, yet it still appears among the contributions. Comparing the profile
    // with and without it shows all of that at once.
    void oneTimeExamplesLeaveEverythingUntouched()
    {
        const LearningExample up1 = warmthCorrection(1, at(1, QTime(21, 0)), 0.65, 0.55);
        const LearningExample excluded = warmthCorrection(2, at(2, QTime(21, 0)), 0.75, 0.634, LearningImportance::oneTime);
        const LearningExample up2 = warmthCorrection(3, at(3, QTime(21, 0)), 0.66, 0.634);
        const Profile without = build({up1, up2});
        const Profile with = build({up1, excluded, up2});
        QCOMPARE(with.warmth, without.warmth);
        QCOMPARE(with.confidence, without.confidence);
        // The run still counts up2 as the second upward correction.
        QVERIFY(near(with.contributions[0].warmthConfidence->value, 0.05));
        // Dated between the other two, so it is in the middle in reverse order as well.
        const Profile::Contribution &c = with.contributions[1];
        QCOMPARE(c.status, Profile::statusExcluded);
        QVERIFY(!c.isUsed && !c.warmthLearningRate && c.effectiveWeight == 0);

        // The same correction marked important learns at least at the important minimum rate.
        LearningExample important = excluded;
        important.importance = LearningImportance::important;
        const double rate = *build({up1, important}).contributions[0].warmthLearningRate;
        QVERIFY(rate >= LearningModelConfiguration::defaults().importantMinimumRate);
    }

    // Several conditions can hold for one example, and the rows fix which status wins. Here a
    // missing recommendation outranks the one-time mark, and both changed flags being off outranks
    // a difference in the values.
    void statusTexts_data()
    {
        QTest::addColumn<LearningExample>("example");
        QTest::addColumn<QString>("status");
        const QDateTime when = at(1, QTime(21, 0));

        QTest::newRow("used") << warmthCorrection(1, when, 0.65, 0.55) << Profile::statusUsed;
        QTest::newRow("no correction") << warmthCorrection(1, when, 0.55, 0.55) << Profile::statusNoCorrection;
        QTest::newRow("one time") << warmthCorrection(1, when, 0.65, 0.55, LearningImportance::oneTime)
                                  << Profile::statusExcluded;
        // The values still differ by 0.10; clearing the flag alone takes the correction out.
        LearningExample unchanged = warmthCorrection(1, when, 0.65, 0.55);
        unchanged.changedWarmth = false;
        QTest::newRow("no changed effects") << unchanged << Profile::statusNoChangedEffects;

        // Changed warmth without its recommendation, but a usable dimming correction.
        LearningExample partial = warmthCorrection(1, when, 0.65, std::nullopt);
        partial.changedDimming = true;
        partial.dimming = 0.3;
        partial.recommendedDimming = 0.1;
        QTest::newRow("partially used legacy") << partial << Profile::statusPartiallyUsedLegacy;
        QTest::newRow("legacy") << warmthCorrection(1, when, 0.65, std::nullopt) << Profile::statusLegacyExcluded;
        QTest::newRow("legacy even when one time")
            << warmthCorrection(1, when, 0.65, std::nullopt, LearningImportance::oneTime) << Profile::statusLegacyExcluded;
    }
    void statusTexts()
    {
        QFETCH(LearningExample, example);
        QFETCH(QString, status);
        const Profile profile = build({example});
        QCOMPARE(profile.contributions.size(), 1);
        QCOMPARE(profile.contributions[0].status, status);
        // Just these two statuses mean that something was learned; the others leave the example
        // listed but unused.
        QCOMPARE(profile.contributions[0].isUsed, status == Profile::statusUsed || status == Profile::statusPartiallyUsedLegacy);
    }

    void statusTextsAreTheShownOnes()
    {
        // The escaped bytes are the UTF-8 form of the dash, which keeps the expected text
        // independent of how the source file is encoded.
        QCOMPARE(Profile::statusPartiallyUsedLegacy, QString::fromUtf8("Partially used \xE2\x80\x94 legacy data excluded"));
        QCOMPARE(Profile::statusLegacyExcluded, QString::fromUtf8("Legacy \xE2\x80\x94 excluded from v5 Learning"));
    }

    // One example corrects both effects and a later one warmth alone, so dimming must keep the
    // result of the first. Had the shown 0.2 been used in place of modelDimming, dimming would end
    // at 0.1 + 0.10 x 0.84 = 0.184.
    void effectsLearnIndependently()
    {
        LearningExample both = warmthCorrection(1, at(1, QTime(21, 0)), 0.65, 0.55);
        both.changedDimming = true;
        both.dimming = 0.2;
        both.recommendedDimming = 0.1;
        both.modelDimming = 0.25; // learning uses the value without the ambient extras
        const Profile profile = build({both, warmthCorrection(2, at(2, QTime(21, 0)), 0.66, 0.634)});
        const Profile::Contribution &warmthOnly = profile.contributions[0];
        QVERIFY(warmthOnly.warmthLearningRate && !warmthOnly.dimmingLearningRate && !warmthOnly.dimmingResultingTarget);
        // Dimming: d = 0.15 (band 3), rate 0.84, 0.1 + 0.15 x 0.84.
        QVERIFY(near(profile.contributions[1].dimmingResultingTarget, 0.226));
        QVERIFY(near(profile.dimming.nightStrength, 0.226));
        QCOMPARE(profile.confidence.dimming.value, 0.0);
    }

    // With equal dates the list order decides, so sorting has to be stable. The contributions are
    // the exact reverse of the learning order, ties included.
    void equalDatesLearnInListOrderAndShowInReverse()
    {
        const QDateTime when = at(1, QTime(21, 0));
        const LearningExample a = warmthCorrection(1, when, 0.65, 0.55);
        const LearningExample b = warmthCorrection(2, when, 0.66, 0.634);
        const Profile profile = build({a, b});
        QCOMPARE(profile.contributions[0].example.id, b.id);
        QCOMPARE(profile.contributions[1].example.id, a.id);
        QVERIFY(near(profile.contributions[1].warmthResultingTarget, 0.634)); // a learned first
        QVERIFY(near(profile.warmth.nightStrength, 0.64934));
    }

    void outOfOrderListIsLearnedInTimeOrder()
    {
        const LearningExample first = warmthCorrection(1, at(1, QTime(21, 0)), 0.65, 0.55);
        const LearningExample second = warmthCorrection(2, at(2, QTime(21, 0)), 0.66, 0.634);
        QCOMPARE(build({second, first}).warmth, build({first, second}).warmth);
    }

    // The sign of a correction is ignored. 0.03 still belongs to the first band and -0.031 to the
    // next; likewise 0.25 gives 0.8 and 0.26 gives 0.9.
    void bandsIncludeTheirUpperBound()
    {
        const LearningModelConfiguration &c = LearningModelConfiguration::defaults();
        QCOMPARE(Profile::baseLearningRate(0.03, c), 0.5);
        QCOMPARE(Profile::baseLearningRate(-0.031, c), 0.6);
        QCOMPARE(Profile::baseLearningRate(0.25, c), 0.8);
        QCOMPARE(Profile::baseLearningRate(0.26, c), 0.9);
        QCOMPARE(Profile::confidenceChange(-0.02, c), 0.15);
        QCOMPARE(Profile::confidenceChange(0.5, c), -0.20);
    }

    // The limits are minutes of the day, 420 for 07:00 and 360 for 06:00, so 06:00 ends the
    // session and is itself outside it. A day later the evening before is 2 November, which has no
    // correction.
    void sessionEndsAtTheEarlierOfWakeTimeAndCutoff_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("found");
        QTest::newRow("05:59 next morning") << at(2, QTime(5, 59)) << true;
        QTest::newRow("06:00 next morning") << at(2, QTime(6, 0)) << false;
        QTest::newRow("23:45 same evening") << at(1, QTime(23, 45)) << true;
        // This moment is earlier than the 23:30 correction and still finds it: the match is by
        // evening, not by whether the correction lies in the past.
        QTest::newRow("18:00 same day") << at(1, QTime(18, 0)) << true;
        QTest::newRow("05:59 a day later") << at(3, QTime(5, 59)) << false;
    }
    void sessionEndsAtTheEarlierOfWakeTimeAndCutoff()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, found);
        const LearningExample lateEvening = warmthCorrection(1, at(1, QTime(23, 30)), 0.65, 0.55);
        const auto got = Profile::currentSessionPreference({lateEvening}, now, 420, 360, berlin);
        QCOMPARE(got.has_value(), found);
    }

    // At 01:00 on 3 November the evening in question is that of the 2nd, so the correction of the
    // 1st drops out. A one-time example counts here although learning leaves it out.
    void sessionPreferenceIsTheLatestOfTonight()
    {
        const LearningExample yesterday = warmthCorrection(1, at(1, QTime(22, 0)), 0.7, 0.55);
        const LearningExample early = warmthCorrection(2, at(2, QTime(20, 0)), 0.6, 0.55);
        const LearningExample lateA = warmthCorrection(3, at(2, QTime(21, 10)), 0.61, 0.55, LearningImportance::oneTime);
        const LearningExample lateB = warmthCorrection(4, at(2, QTime(21, 10)), 0.62, 0.55);
        const auto got = Profile::currentSessionPreference({yesterday, lateA, early, lateB}, at(3, QTime(1, 0)), 420, 360, berlin);
        QVERIFY(got);
        QCOMPARE(got->id, lateA.id); // latest date, first in the list on a tie, of any importance
    }

    // From 22:00 to 05:59 is 8 h 59 min of real time on this night. The end is taken as a
    // wall-clock time, so 06:00 still closes the session and a fixed length would miss it.
    void sessionAcrossTheNightTheClocksGoBack()
    {
        // 27 October 2024: the night is an hour longer; 05:59 winter time still belongs to the evening before.
        const LearningExample evening = warmthCorrection(1, QDateTime(QDate(2024, 10, 26), QTime(22, 0), berlin), 0.6, 0.55);
        QVERIFY(Profile::currentSessionPreference({evening}, QDateTime(QDate(2024, 10, 27), QTime(5, 59), berlin), 420, 360, berlin));
        QVERIFY(!Profile::currentSessionPreference({evening}, QDateTime(QDate(2024, 10, 27), QTime(6, 0), berlin), 420, 360, berlin));
    }

    // Warmth holds 0.4 and dimming 0.2. An effect counts only if the example changed it, so the
    // lower dimming value appears once its flag is set.
    void messageShowsTheLowerConfidenceOfTheChangedEffects()
    {
        const LearningModelConfiguration &c = LearningModelConfiguration::defaults();
        const Profile::ConfidenceSnapshot snapshot{{0.4, c.mediumConfidenceThreshold, c.highConfidenceThreshold, c.veryHighConfidenceThreshold},
                                                   {0.2, c.mediumConfidenceThreshold, c.highConfidenceThreshold, c.veryHighConfidenceThreshold}};
        LearningExample e = warmthCorrection(1, at(1, QTime(21, 0)), 0.65, 0.55);
        QCOMPARE(snapshot.message(e).value, 0.4); // warmth only
        e.changedDimming = true;
        QCOMPARE(snapshot.message(e).value, 0.2);
        QCOMPARE(snapshot.message(e).label(), LearningConfidenceLabel::low);
        e.changedWarmth = e.changedDimming = false;
        QCOMPARE(snapshot.message(e).value, 0.4); // neither: warmth
    }
};

QTEST_GUILESS_MAIN(TestPersonalizedAutomaticProfile)
#include "tst_PersonalizedAutomaticProfile.moc"
