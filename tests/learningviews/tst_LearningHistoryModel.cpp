/*
 * Drives the learning pages' two models against a daily cycle on a fake engine and checks what the
 * user would read there and what reaches the store and the cycle. Edits go in through the history
 * or the settings model, land in the state, and are then read back from both the state and the
 * cycle, so a change that stops halfway fails. Learned values come back through the history
 * model's profile. The tests build a fresh rig each, and examples have to be stored before the
 * profile or day groups are read.
 */
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "learningviews/LearningHistoryModel.h"
#include "learningviews/LearningModelSettingsModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using C = LearningModelConfiguration;

namespace {

// Examples are dated backwards from this moment, and the title "Today" depends on it: 1 May is
// today and 30 April is not.
const QDateTime kNow(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc()); // the rig's clock

// Builds a correction of warmth alone; a test about dimming has to set the changed flags itself.
// The default recommendation of 0.55 equals the night warmth the tests expect when nothing is
// learned, so a warmth of 0.7 is a correction of 0.15 upwards. Each call makes a new id, which
// keeps two examples of the same moment apart.
LearningExample example(const QDateTime &at, double warmth, double recommended = 0.55)
{
    LearningExample e;
    e.id = QUuid::createUuid();
    e.recordedAt = at;
    // Taken from the time as given, without conversion, so callers pass UTC times to match the
    // zone the rig gives its models: 22:00 becomes 1320.
    e.minuteOfDay = at.time().hour() * 60 + at.time().minute();
    e.warmth = warmth;
    e.dimming = 0.1;
    e.recommendedWarmth = recommended;
    e.recommendedDimming = 0.1;
    e.changedWarmth = true;
    e.changedDimming = false;
    return e;
}

// The learning pages on a daily cycle that is on, at night, in Automatic mode with Learning on.
struct Rig {
    // Declared first because the session and the history are built from its state, cycle and
    // scheduler; members are destroyed in reverse order, so it also outlives them.
    test::CycleOnFakeEngine cycle{ComfortMode::automatic, true};
    int confirmations = 0;
    bool confirmAnswer = false;
    LearningAdjustmentSession session{cycle.state,
                                      cycle.cycle,
                                      QTimeZone::utc(),
                                      cycle.scheduler.clock(),
                                      std::chrono::seconds(10),
                                      std::chrono::seconds(60),
                                      &cycle.scheduler};
    // The lambda stands in for the question put to the user: it counts how often it is asked and
    // returns the answer the test has set. It captures this, so a Rig has to stay where it was
    // built.
    LearningHistoryModel history{cycle.state, cycle.cycle, cycle.scheduler.clock(), QTimeZone::utc(), [this] {
                                     ++confirmations;
                                     return confirmAnswer;
                                 }};
    LearningModelSettingsModel settings{history};

    // Appends in list order, which matters for examples with the same time: the one stored later
    // is listed first.
    void store(const QList<LearningExample> &examples)
    {
        for (const LearningExample &e : examples)
            cycle.state.appendLearningExample(e);
    }
};

} // namespace

class TestLearningHistoryModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void daysAreGroupedLatestFirstWithToday()
    {
        Rig rig;
        const auto evening = example(kNow.addSecs(-3 * 3600 - 30 * 60), 0.6); // 19:30 today
        // Ten minutes before midnight, and the next example ten minutes after it: only 20 minutes
        // apart, yet they belong to different groups, since the calendar day in UTC decides and
        // not the night.
        const auto beforeMidnight = example(QDateTime(QDate(2024, 4, 30), QTime(23, 50), QTimeZone::utc()), 0.6);
        const auto afterMidnight = example(QDateTime(QDate(2024, 5, 1), QTime(0, 10), QTimeZone::utc()), 0.62);
        const auto first = example(QDateTime(QDate(2024, 5, 1), QTime(21, 0), QTimeZone::utc()), 0.64);
        const auto storedLater = example(first.recordedAt, 0.66);
        // The 19:30 example is stored last, so an order taken from storage alone would put it at
        // the front and fail.
        rig.store({beforeMidnight, afterMidnight, first, storedLater, evening});

        const auto groups = rig.history.dayGroups();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].day, QDate(2024, 5, 1));
        QCOMPARE(groups[1].day, QDate(2024, 4, 30));
        QList<QUuid> today;
        for (const auto &c : groups[0].contributions)
            today << c.example.id;
        // Latest first: the two of 21:00 with the later stored one leading, then 19:30, then
        // 00:10.
        QCOMPARE(today, (QList<QUuid>{storedLater.id, first.id, evening.id, afterMidnight.id}));
        QCOMPARE(groups[1].contributions.size(), 1);
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(rig.history.dayTitle(groups[0].day, locale), QStringLiteral("Today"));
        QCOMPARE(rig.history.dayTitle(groups[1].day, locale), locale.toString(QDate(2024, 4, 30), QLocale::LongFormat));
        QCOMPARE(rig.history.recordCount(), 5);

        // Expanding is the page's own state and toggles.
        QVERIFY(!rig.history.isExpanded(groups[0].day));
        rig.history.toggleExpanded(groups[0].day);
        QVERIFY(rig.history.isExpanded(groups[0].day));
        rig.history.toggleExpanded(groups[0].day);
        QVERIFY(!rig.history.isExpanded(groups[0].day));
    }

    void withoutExamplesTheOverviewShowsTheSchedule()
    {
        Rig rig;
        QVERIFY(rig.history.dayGroups().isEmpty());
        QVERIFY(!rig.history.canReset());
        const auto profile = rig.history.learningProfile();
        // With nothing learned, the profile falls back to the night strengths of the comfort
        // settings, for warmth and dimming alike.
        QCOMPARE(profile.warmth.nightStrength, rig.cycle.state.comfortSettings().automaticWarmthNightStrength);
        QCOMPARE(profile.dimming.nightStrength, rig.cycle.state.comfortSettings().automaticDimmingNightStrength);
        QCOMPARE(profile.confidence.warmth.label(), LearningConfidenceLabel::low);
    }

    void importanceIsStoredAndRelearnedAtOnce()
    {
        Rig rig;
        const auto e = example(kNow.addSecs(-3600), 0.7);
        rig.store({e});
        const double learned = rig.history.learningProfile().warmth.nightStrength;
        // The example chose 0.7 where 0.55 was recommended, so the learned night warmth has to
        // rise above 0.55. This gives the later return to 0.55 its meaning.
        QVERIFY(learned > 0.55);
        QCOMPARE(rig.history.importance(e.id), LearningImportance::normal);
        // Created after the example is stored, so that only signals from the change of importance
        // are counted.
        QSignalSpy changed(&rig.history, &LearningHistoryModel::changed);

        rig.history.setImportance(e.id, LearningImportance::oneTime);
        QCOMPARE(rig.cycle.state.learningExamples().front().importance, LearningImportance::oneTime);
        QCOMPARE(rig.history.importance(e.id), LearningImportance::oneTime);
        QVERIFY(!changed.isEmpty());
        // A one-time example stays in the list of its day; it loses its learning figures, which
        // are empty rather than zero.
        const auto contribution = rig.history.dayGroups().front().contributions.front();
        QCOMPARE(contribution.status, QStringLiteral("Excluded from Learning"));
        QVERIFY(!contribution.warmthLearningRate && !contribution.warmthConfidence && !contribution.warmthResultingTarget);
        QCOMPARE(rig.history.learningProfile().warmth.nightStrength, 0.55);
        // The daily cycle got the change.
        QCOMPARE(rig.cycle.cycle.learningExamples().front().importance, LearningImportance::oneTime);

        // An id no longer stored changes nothing and reads Normal.
        const QUuid gone = QUuid::createUuid();
        rig.history.setImportance(gone, LearningImportance::important);
        QCOMPARE(rig.history.importance(gone), LearningImportance::normal);
    }

    void resetOnlyWhenConfirmed()
    {
        Rig rig;
        rig.store({example(kNow.addSecs(-3600), 0.7), example(kNow.addSecs(-1800), 0.72)});
        const C tuned = [] {
            C c = C::defaults();
            c.firstBaseRate = 0.4;
            return c;
        }();
        // A configuration unlike the defaults, so the check after the reset can tell "kept" from
        // "set back to defaults".
        rig.cycle.state.setLearningModelConfiguration(tuned);

        // A refusal still asks once, and leaves both examples stored.
        rig.confirmAnswer = false;
        rig.history.resetHistoryIfConfirmed();
        QCOMPARE(rig.confirmations, 1);
        QCOMPARE(rig.cycle.state.learningExamples().size(), 2);

        rig.confirmAnswer = true;
        rig.history.resetHistoryIfConfirmed();
        QCOMPARE(rig.confirmations, 2);
        QVERIFY(rig.cycle.state.learningExamples().isEmpty());
        QVERIFY(rig.cycle.cycle.learningExamples().isEmpty());
        // The reset removes the examples only: the tuned configuration and the Learning switch
        // survive it.
        QCOMPARE(rig.cycle.state.learningModelConfiguration(), tuned);
        QVERIFY(rig.cycle.state.isLearningEnabled());
        QCOMPARE(rig.history.learningProfile().warmth.nightStrength, 0.55);
        // Re-applied at once, without a fade.
        QCOMPARE(rig.cycle.shownLevel().warmth, 0.55);
    }

    void refreshKeepsThePreviewsOfOthers()
    {
        Rig rig;
        const auto e = example(kNow.addSecs(-3600), 0.7);
        rig.store({e});
        // A page's preview is its own to end.
        int page = 0;
        // The address of page identifies the preview's owner; the same address is needed to end it
        // below. Its value plays no part.
        rig.cycle.cycle.setPreviewLevel(ComfortLevel{0.3, 0.9}, &page);
        rig.history.setImportance(e.id, LearningImportance::important);
        QCOMPARE(rig.cycle.cycle.previewLevel(), std::optional<ComfortLevel>(ComfortLevel{0.3, 0.9}));
        QCOMPARE(rig.cycle.cycle.learningExamples().front().importance, LearningImportance::important);
        // Succeeds only if the page's preview outlived the change of importance. Ending it here
        // also means that the preview checked next comes from the session.
        QVERIFY(rig.cycle.cycle.clearPreview(&page));

        // A correction in progress stays on the screen until it is committed.
        QVERIFY(rig.session.submit(ComfortLevel{0.2, 0.8}, true, true, LearningAdjustmentSource::direct));
        QVERIFY(rig.cycle.cycle.previewLevel());
        rig.history.setImportance(e.id, LearningImportance::normal);
        QCOMPARE(rig.cycle.cycle.previewLevel(), std::optional<ComfortLevel>(ComfortLevel{0.2, 0.8}));
        QCOMPARE(rig.cycle.cycle.learningExamples().front().importance, LearningImportance::normal);
        rig.settings.setValue(&C::firstBaseRate, 0.3);
        QCOMPARE(rig.cycle.cycle.previewLevel(), std::optional<ComfortLevel>(ComfortLevel{0.2, 0.8}));
        QCOMPARE(rig.cycle.cycle.learningConfiguration().firstBaseRate, 0.3);
        // The scheduler is not advanced in this test, so the correction has to be still pending
        // after both edits.
        QVERIFY(rig.session.pendingAdjustment());
    }

    void editsAreNormalisedByTheStore_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QList<double>>("expected"); // T1…T4, medium, high, very high
        // Turns a member pointer into its position in the field table, so that a row can carry a
        // plain int; the test turns it back into the member.
        const auto index = [](double C::*member) {
            for (int i = 0; i < 25; ++i)
                if (C::fields()[i].member == member)
                    return i;
            return -1;
        };
        // Neighbours keep a distance of at least 0.01. T1 at 0.20 lifts T2 from 0.08 to 0.21 and
        // T3 from 0.15 to 0.22; T4 at 0.25 is already far enough away and stays.
        QTest::newRow("raising T1 pushes the later ones")
            << index(&C::firstDifferenceThreshold) << 0.20 << QList<double>{0.20, 0.21, 0.22, 0.25, 0.35, 0.70, 0.85};
        // The edited value gives way to the one before it: T2 stays at 0.08, so T3 becomes 0.09
        // and not 0.05.
        QTest::newRow("T3 below T2 is raised back") << index(&C::thirdDifferenceThreshold) << 0.05
                                                    << QList<double>{0.03, 0.08, 0.09, 0.25, 0.35, 0.70, 0.85};
        // T1 is held at 0.96 to leave room for three steps of 0.01 up to T4 at 0.99. The
        // confidence thresholds are a separate chain and do not move.
        QTest::newRow("T1 at the top of its field") << index(&C::firstDifferenceThreshold) << 0.99
                                                    << QList<double>{0.96, 0.97, 0.98, 0.99, 0.35, 0.70, 0.85};
        // The same rule in the confidence chain: Medium at 0.35 lifts High from 0.30 to 0.36, and
        // Very high stays.
        QTest::newRow("High below Medium") << index(&C::highConfidenceThreshold) << 0.30
                                           << QList<double>{0.03, 0.08, 0.15, 0.25, 0.35, 0.36, 0.85};
    }

    void editsAreNormalisedByTheStore()
    {
        QFETCH(int, field);
        QFETCH(double, value);
        QFETCH(QList<double>, expected);
        Rig rig;
        rig.settings.setValue(C::fields()[field].member, value);
        const C &c = rig.cycle.state.learningModelConfiguration();
        // In the order of the expected column; a threshold added to one has to be added to the
        // other at the same place.
        const QList<double> got{c.firstDifferenceThreshold, c.secondDifferenceThreshold, c.thirdDifferenceThreshold,
                                c.fourthDifferenceThreshold, c.mediumConfidenceThreshold, c.highConfidenceThreshold,
                                c.veryHighConfidenceThreshold};
        QCOMPARE(got.size(), expected.size());
        // Compared with a tolerance because steps of 0.01 have no exact binary form.
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-12, qPrintable(QStringLiteral("%1: %2").arg(i).arg(got[i])));
        // The cycle has to receive the normalised values, not the value as typed.
        QCOMPARE(rig.cycle.cycle.learningConfiguration(), c);
    }

    void anEditThatChangesNothingPublishesNothing()
    {
        Rig rig;
        int page = 0;
        rig.cycle.cycle.setPreviewLevel(ComfortLevel{0.3, 0.9}, &page);
        QSignalSpy published(&rig.cycle.state, &QuenmiraState::learningModelConfigurationChanged);
        // Writes the value that is already there; the store has to notice this and send no signal.
        rig.settings.setValue(&C::firstBaseRate, C::defaults().firstBaseRate);
        QCOMPARE(published.size(), 0);
        QCOMPARE(rig.cycle.cycle.learningConfiguration(), C::defaults());
        QCOMPARE(rig.cycle.cycle.previewLevel(), std::optional<ComfortLevel>(ComfortLevel{0.3, 0.9}));
    }

    void restoreDefaultsIsEnabledOnlyWhenSomethingDiffers()
    {
        Rig rig;
        QVERIFY(!rig.settings.canRestoreDefaults());
        for (const auto &f : C::fields()) {
            // A step of 0.005 is enough to count as a difference. Restoring after each field
            // matters: otherwise the change to one field would make the check of the next one
            // pass.
            rig.settings.setValue(f.member, C::defaults().*(f.member) + 0.005);
            QVERIFY2(rig.settings.canRestoreDefaults(), f.name);
            rig.settings.restoreDefaults();
            QVERIFY2(!rig.settings.canRestoreDefaults(), f.name);
        }
        QCOMPARE(rig.cycle.state.learningModelConfiguration(), C::defaults());
        QCOMPARE(rig.cycle.cycle.learningConfiguration(), C::defaults());
    }

    void bothCardsFollowOnePreviewEffect()
    {
        Rig rig;
        // The example at 22:00 changes dimming only, and the later one at 22:50 changes both but
        // is one-time. Warmth is therefore left with no example that counts, and dimming with the
        // older one.
        auto dimmingOnly = example(kNow.addSecs(-3600), 0.55);
        dimmingOnly.changedWarmth = false;
        dimmingOnly.changedDimming = true;
        dimmingOnly.dimming = 0.3;
        auto oneTime = example(kNow.addSecs(-600), 0.9);
        oneTime.importance = LearningImportance::oneTime;
        oneTime.changedDimming = true;
        oneTime.dimming = 0.5;
        rig.store({dimmingOnly, oneTime});

        QCOMPARE(rig.settings.previewEffect(), LearningPreviewEffect::warmth);
        QVERIFY(!rig.settings.latestCalculation());
        QCOMPARE(rig.settings.chart().bubbleTitle(), QStringLiteral("Warmth now"));
        QSignalSpy spy(&rig.settings, &LearningModelSettingsModel::previewEffectChanged);
        rig.settings.setPreviewEffect(LearningPreviewEffect::dimming);
        // One change of the effect gives one signal, and both the chart and the latest calculation
        // follow it.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(rig.settings.chart().bubbleTitle(), QStringLiteral("Dimming now"));
        const auto calc = rig.settings.latestCalculation();
        QVERIFY(calc);
        // The latest calculation skips the excluded example of 22:50 and shows the one of 22:00,
        // with its chosen dimming of 0.3 rather than 0.5.
        QCOMPARE(calc->recordedAt, dimmingOnly.recordedAt);
        QCOMPARE(calc->selected, 0.3);
        QCOMPARE(calc->finalTarget, rig.history.learningProfile().dimming.nightStrength);
        QCOMPARE(rig.settings.chart().confidence(), rig.history.learningProfile().confidence.dimming.value);
    }
};

// Runs on a QCoreApplication, without a display, so these tests cannot create windows or widgets.
QTEST_GUILESS_MAIN(TestLearningHistoryModel)
#include "tst_LearningHistoryModel.moc"
