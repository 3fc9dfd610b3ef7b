/*
 * Checks how quick changes of the comfort level gather into one pending adjustment and end as at
 * most one stored learning example. A submit shows its level at once as a preview in the cycle and
 * restarts a countdown; when that runs out, or commitPending is called, the result goes to the
 * example list in the state, which the schedule then follows. State, cycle and session share one
 * fake scheduler, so time passes through advance alone. A recommendation has to be read before the
 * first submit, because the preview then takes its place in targetLevel.
 */
#include "core/QuenmiraState.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/LearningAdjustmentSession.h"

#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;
using Pending = LearningAdjustmentSession::PendingAdjustment;

// In Automatic mode with Learning on, at 23:00 (the night phase of the default automatic schedule),
// the daily cycle running on a fake engine; the session under test with the 10 s and 60 s delays.
struct Fixture : test::CycleOnFakeEngine
{
    // Works on the state, cycle and scheduler of the base class. As a member of the derived struct
    // it is built after them and destroyed before them, so they are there for its whole life.
    LearningAdjustmentSession session;

    // The scheduler serves twice: its clock supplies the moments for deadlines and examples, and
    // the scheduler itself runs the commit timer. One advance therefore moves both together.
    Fixture()
        : CycleOnFakeEngine(ComfortMode::automatic, /*learning*/ true)
        , session(state, cycle, QTimeZone::utc(), scheduler.clock(), 10s, 60s, &scheduler)
    {
    }
    QDateTime now() const { return scheduler.wallNow(); }
};

class TestLearningAdjustmentSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Submits at 0 s, 4 s and 8 s, so the 10 s countdown restarts twice and ends 18 s after the
    // first. The example takes the last level, the union of the changed flags and the
    // recommendation from before the first submit.
    void threeSubmitsBecomeOneExample()
    {
        Fixture f;
        // The running cycle may hold timers of its own, so the search for a leftover commit timer
        // at the end compares with this count and not with zero.
        const int idlePending = f.scheduler.pendingCount();
        const ComfortLevel recommended = f.cycle.snapshot().targetLevel;
        QVERIFY(recommended.warmth > 0);

        QVERIFY(f.session.submit({0.10, 0.30}, true, false, LearningAdjustmentSource::direct));
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{0.10, 0.30})); // previewed at once
        f.scheduler.advance(4s);
        QVERIFY(f.session.submit({0.10, 0.35}, true, false, LearningAdjustmentSource::direct));
        f.scheduler.advance(4s);
        // The flags are warmth first, then dimming, while a ComfortLevel holds strength first,
        // then warmth. This call reports dimming alone, yet the pending adjustment keeps the
        // warmth flag of the earlier ones.
        QVERIFY(f.session.submit({0.20, 0.40}, false, true, LearningAdjustmentSource::direct));
        const QDateTime third = f.now();
        QCOMPARE(f.session.pendingAdjustment(),
                 std::optional(Pending{{0.20, 0.40}, recommended, true, true, false, third.addSecs(10)}));

        // Stops one millisecond short of the deadline and then reaches it, which ties the delay to
        // the last submit and not to the first.
        f.scheduler.advance(9999ms);
        QVERIFY(f.state.learningExamples().isEmpty());
        f.scheduler.advance(1ms);
        QCOMPARE(f.state.learningExamples().size(), 1);
        const LearningExample e = f.state.learningExamples().first();
        QCOMPARE(e.recordedAt, third.addSecs(10)); // the commit time
        // The commit falls at 23:00:18; the seconds are dropped, leaving 1380.
        QCOMPARE(e.minuteOfDay, 23 * 60);
        QCOMPARE(e.warmth, 0.40);
        QCOMPARE(e.dimming, 0.20);
        QCOMPARE(e.modelWarmth, std::optional(0.40)); // no ambient extras
        QCOMPARE(e.modelDimming, std::optional(0.20));
        QCOMPARE(e.recommendedWarmth, std::optional(recommended.warmth)); // captured at the first change
        QCOMPARE(e.recommendedDimming, std::optional(recommended.strength));
        QVERIFY(e.changedWarmth);
        QVERIFY(e.changedDimming);
        QCOMPARE(e.importance, LearningImportance::normal);
        QCOMPARE(e.ambientLux, std::optional<double>());
        QCOMPARE(e.ambientDarknessFactor, std::optional(0.0));
        QCOMPARE(f.session.lastCommittedExample(), std::optional(e));
        QCOMPARE(f.session.pendingAdjustment(), std::optional<Pending>());

        // Learned at once: tonight the schedule now holds the corrected level, without the preview.
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{0.20, 0.40}));
        QCOMPARE(f.scheduler.pendingCount(), idlePending); // no commit timer left
    }

    // On a time line from the first submit, direct at 0 s sets the deadline to 10 s, automation at
    // 5 s to 65 s, and direct at 35 s to 95 s. The latest source does not decide the delay: one
    // automation submit keeps the session on 60 s until it ends.
    void debounceDelays()
    {
        Fixture f;
        QVERIFY(f.session.submit({0.1, 0.3}, true, false, LearningAdjustmentSource::direct));
        QCOMPARE(f.session.pendingAdjustment()->deadline, f.now().addSecs(10));
        f.scheduler.advance(5s);
        QVERIFY(f.session.submit({0.1, 0.32}, true, false, LearningAdjustmentSource::automation));
        QCOMPARE(f.session.pendingAdjustment()->deadline, f.now().addSecs(60));
        f.scheduler.advance(30s);
        QVERIFY(f.session.submit({0.1, 0.34}, true, false, LearningAdjustmentSource::direct));
        QVERIFY(f.session.pendingAdjustment()->includesAutomation); // never resets within a session
        QCOMPARE(f.session.pendingAdjustment()->deadline, f.now().addSecs(60));
        // Reaches 94 s, well past the 65 s deadline of the automation submit, so an empty list
        // also shows that the older timer was replaced.
        f.scheduler.advance(59s);
        QVERIFY(f.state.learningExamples().isEmpty());
        f.scheduler.advance(1s);
        QCOMPARE(f.state.learningExamples().size(), 1);

        // A new session starts with the short delay again.
        QVERIFY(f.session.submit({0.1, 0.5}, true, false, LearningAdjustmentSource::direct));
        QCOMPARE(f.session.pendingAdjustment()->deadline, f.now().addSecs(10));
    }

    // Covers who may end a preview and when the commit timer dies. The cycle holds one preview
    // together with its owner, and the session clears it just while the session is that owner.
    void explicitCommitAndCancel()
    {
        Fixture f;
        const ComfortLevel scheduled = f.cycle.snapshot().targetLevel;
        // With no session, commit and cancel leave someone else's preview alone.
        int someoneElse = 0;
        // The address serves as the owner's identity; the value of the int plays no part.
        f.cycle.setPreviewLevel(ComfortLevel{0.5, 0.5}, &someoneElse);
        QCOMPARE(f.session.commitPending(), std::optional<LearningExample>());
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{0.5, 0.5}));
        f.session.cancel();
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{0.5, 0.5}));
        // Its own preview ends with a cancel; a newer preview of someone else outlives it.
        QVERIFY(f.session.submit({0.2, 0.6}, true, true, LearningAdjustmentSource::direct));
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{0.2, 0.6}));
        f.session.cancel();
        // Back to the schedule, not to the 0.5/0.5 preview from before: the submit replaced that
        // one, and a cancel does not bring it back.
        QCOMPARE(f.cycle.snapshot().targetLevel, scheduled);
        QVERIFY(f.session.submit({0.2, 0.6}, true, true, LearningAdjustmentSource::direct));
        f.cycle.setPreviewLevel(ComfortLevel{0.5, 0.5}, &someoneElse);
        f.session.cancel();
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{0.5, 0.5}));
        // True because this owner still holds the preview, so the session's cancel did not take it
        // away.
        QVERIFY(f.cycle.clearPreview(&someoneElse));
        QCOMPARE(f.cycle.snapshot().targetLevel, scheduled);

        QVERIFY(f.session.submit({0.05, 0.9}, true, true, LearningAdjustmentSource::direct));
        f.scheduler.advance(3s);
        // Commits after 3 s without waiting for the 10 s deadline, so recordedAt is the moment of
        // the call and not the former deadline.
        const auto example = f.session.commitPending();
        QVERIFY(example);
        QCOMPARE(example->recordedAt, f.now());
        QCOMPARE(f.state.learningExamples(), QList<LearningExample>{*example});
        f.scheduler.advance(60s); // the timer was cancelled with the commit
        QCOMPARE(f.state.learningExamples().size(), 1);

        QVERIFY(f.session.submit({0.3, 0.1}, true, true, LearningAdjustmentSource::direct));
        f.session.cancel();
        QCOMPARE(f.session.pendingAdjustment(), std::optional<Pending>());
        // Covers both the 10 s and the 60 s delay: a timer that survived the cancel would have
        // fired by now and added a second example.
        f.scheduler.advance(60s);
        QCOMPARE(f.state.learningExamples().size(), 1);
        // The schedule holds the committed correction; the cancelled preview is gone.
        QCOMPARE(f.cycle.snapshot().targetLevel, (ComfortLevel{example->dimming, example->warmth}));
    }

    // Moves warmth up by 0.2 and then back to the recommendation. The changed flag stays set, so
    // the decision to store nothing comes from comparing the final level with the recommendation,
    // not from the flags.
    void noDifferenceFromTheRecommendationStoresNothing()
    {
        Fixture f;
        const ComfortLevel recommended = f.cycle.snapshot().targetLevel;
        QVERIFY(f.session.submit({recommended.strength, recommended.warmth + 0.2}, true, false, LearningAdjustmentSource::direct));
        QVERIFY(f.session.submit(recommended, true, false, LearningAdjustmentSource::direct));
        QVERIFY(f.session.pendingAdjustment()->changedWarmth);
        f.scheduler.advance(10s);
        QVERIFY(f.state.learningExamples().isEmpty());
        QCOMPARE(f.session.lastCommittedExample(), std::optional<LearningExample>());
        QCOMPARE(f.cycle.snapshot().targetLevel, recommended); // preview cleared
    }

    // Levels are picked with the ambient extras included, while learning works on levels without
    // them. With a warmth extra of 0.1, picking shown + 0.05 is recommended + 0.15 on the screen
    // and recommended + 0.05 for the model.
    void ambientExtrasAreTakenOffTheModelValues()
    {
        Fixture f;
        // A dark room: the extras (0.1 and 0.1 at full darkness) are added to the schedule.
        QVERIFY(f.ambient->answer(AmbientLightProviderResult::sensors({{QStringLiteral("als"), QStringLiteral("Light"), 0.5}})));
        const ComfortLevel shown = f.cycle.snapshot().targetLevel;
        // targetLevel already contains the extras, so the level beneath them has to come from the
        // learning context.
        const ComfortLevel recommended = f.cycle.ambientLearningContext(shown).baseLevel;
        // Makes sure the extra really is in the shown level, without which the checks below would
        // prove nothing. The bound of 0.09 leaves room for rounding around 0.1.
        QVERIFY(shown.warmth - recommended.warmth > 0.09);

        // Choosing what is shown now is no correction: the comparison is made without the extras.
        QVERIFY(f.session.submit(shown, true, true, LearningAdjustmentSource::direct));
        QCOMPARE(f.session.pendingAdjustment()->recommendedLevel, recommended);
        // Both effects are flagged as changed, yet without the extras the level equals the
        // recommendation, so the commit yields no example.
        QCOMPARE(f.session.commitPending(), std::optional<LearningExample>());

        QVERIFY(f.session.submit({shown.strength, shown.warmth + 0.05}, true, false, LearningAdjustmentSource::direct));
        const auto e = f.session.commitPending();
        QVERIFY(e);
        QCOMPARE(e->warmth, shown.warmth + 0.05);                          // as shown
        // Compared with a tolerance, because adding and taking off an extra in doubles need not
        // give back the exact value.
        QVERIFY(qFuzzyCompare(*e->modelWarmth, recommended.warmth + 0.05)); // without the extra
        QCOMPARE(e->recommendedWarmth, std::optional(recommended.warmth));
        QCOMPARE(e->ambientLux, std::optional(0.5));
        QCOMPARE(e->ambientDarknessFactor, std::optional(1.0));
        QVERIFY(qFuzzyCompare(*e->ambientExtraWarmth, 0.1));
        QVERIFY(e->changedWarmth);
        QVERIFY(!e->changedDimming);
    }

    void submitWhenUnavailable_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("suppressed") << "suppressed";
        QTest::newRow("learning off") << "learning";
        QTest::newRow("manual mode") << "manual";
        QTest::newRow("effects off") << "off";
        QTest::newRow("daytime") << "daytime";
    }
    // The first submit opens a session while learning is available, then one condition is taken
    // away. The second submit must be refused and must also leave nothing pending from the first,
    // so that neither level is stored later.
    void submitWhenUnavailable()
    {
        QFETCH(QString, condition);
        Fixture f;
        QVERIFY(f.session.submit({0.1, 0.9}, true, false, LearningAdjustmentSource::direct));
        // Four rows go through a state setter. The daytime row moves the wall clock to noon and
        // leaves the settings alone, so its refusal rests on the time of day.
        if (condition == u"suppressed")
            f.state.setEffectSuppressed(true);
        else if (condition == u"learning")
            f.state.setLearningEnabled(false);
        else if (condition == u"manual")
            f.state.setComfortMode(ComfortMode::manual);
        else if (condition == u"off")
            f.state.setEnabled(false);
        else
            f.scheduler.setWallNow(QDateTime(QDate(2024, 5, 2), QTime(12, 0), QTimeZone::utc()));
        QVERIFY(!f.session.submit({0.2, 0.8}, true, true, LearningAdjustmentSource::automation));
        QCOMPARE(f.session.pendingAdjustment(), std::optional<Pending>());
        // Twice the longer delay, so a surviving timer of either length would have run out.
        f.scheduler.advance(120s);
        QVERIFY(f.state.learningExamples().isEmpty());
    }

    void changesThatDropAPendingSession_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("switched off") << "enabled";
        QTest::newRow("learning off") << "learning";
        QTest::newRow("schedule edited") << "schedule";
        QTest::newRow("mode changed") << "mode";
        QTest::newRow("paused") << "suppressed";
    }
    // No time is advanced between the setter and the checks, so the session has to drop its
    // adjustment and its preview within the setter call itself.
    void changesThatDropAPendingSession()
    {
        QFETCH(QString, change);
        Fixture f;
        const ComfortLevel scheduled = f.cycle.snapshot().targetLevel;
        QVERIFY(f.session.submit({0.05, 0.95}, true, true, LearningAdjustmentSource::direct));
        if (change == u"enabled")
            f.state.setEnabled(false);
        else if (change == u"learning")
            f.state.setLearningEnabled(false);
        else if (change == u"schedule")
            f.state.setAutomaticWarmthNightStrength(0.6);
        else if (change == u"mode")
            f.state.setComfortMode(ComfortMode::manual);
        else
            f.state.setEffectSuppressed(true);
        QCOMPARE(f.session.pendingAdjustment(), std::optional<Pending>());
        // An inequality, because the level that remains depends on which change the row made.
        QVERIFY(f.cycle.snapshot().targetLevel != (ComfortLevel{0.05, 0.95})); // preview cleared
        f.scheduler.advance(120s);
        QVERIFY(f.state.learningExamples().isEmpty());
        Q_UNUSED(scheduled);
    }

    void eachObservedValuePassesOnlyChanges()
    {
        Fixture f;
        // The first value published after subscription passes even when equal to the initial one
        // (the schedule setter publishes on every call).
        QVERIFY(f.session.submit({0.05, 0.95}, true, true, LearningAdjustmentSource::direct));
        // Writes back the value already in force. The publish alone is enough to drop the session
        // this once.
        f.state.setAutomaticWarmthNightStrength(f.state.comfortSettings().automaticWarmthNightStrength);
        QCOMPARE(f.session.pendingAdjustment(), std::optional<Pending>());
        // The same value again does not pass.
        QVERIFY(f.session.submit({0.05, 0.95}, true, true, LearningAdjustmentSource::direct));
        f.state.setAutomaticWarmthNightStrength(f.state.comfortSettings().automaticWarmthNightStrength);
        // The second publish equals the one before it, so it is held back and the adjustment
        // survives.
        QVERIFY(f.session.pendingAdjustment());
    }

    void commitKeepsTheNewest200()
    {
        Fixture f;
        // Appends oldest first, one second apart and about 30 days back. The first entry is
        // therefore the oldest, and the example committed below is newer than all of these.
        for (int i = 0; i < 200; ++i) {
            LearningExample old;
            old.id = QUuid::createUuid();
            old.recordedAt = f.now().addDays(-30).addSecs(i);
            old.minuteOfDay = 1380;
            old.warmth = 0.5;
            old.dimming = 0.1;
            f.state.appendLearningExample(old);
        }
        const QUuid oldest = f.state.learningExamples().first().id;
        QVERIFY(f.session.submit({0.3, 0.2}, true, true, LearningAdjustmentSource::direct));
        const auto example = f.session.commitPending();
        QVERIFY(example);
        // 200 stored plus one committed would be 201, so the first entry has to go.
        QCOMPARE(f.state.learningExamples().size(), 200);
        QVERIFY(f.state.learningExamples().first().id != oldest);
        QCOMPARE(f.state.learningExamples().last(), *example);
    }

    // A session opened at night does not carry its permission into the day: the commit tests the
    // time again and returns nothing at 09:00.
    void commitChecksAvailabilityAtTheCommitTime()
    {
        Fixture f;
        QVERIFY(f.session.submit({0.1, 0.9}, true, false, LearningAdjustmentSource::direct));
        // The morning came before the commit (the wall clock jumped, e.g. across a sleep).
        f.scheduler.setWallNow(QDateTime(QDate(2024, 5, 2), QTime(9, 0), QTimeZone::utc()));
        QCOMPARE(f.session.commitPending(), std::optional<LearningExample>());
        QVERIFY(f.state.learningExamples().isEmpty());
    }

    void commitTakesItsMomentOnce()
    {
        // A clock that moves on by a second at every read, with the commit one second before the
        // night ends: the example carries the very moment at which learning was found available.
        Fixture f;
        QDateTime handedOut = f.now();
        int reads = 0;
        // Runs beside f.session, which stays idle, on the same state and cycle. Its moments come
        // from the counting clock, its timers still from the fixture's scheduler.
        LearningAdjustmentSession session(f.state, f.cycle, QTimeZone::utc(), [&] {
            ++reads;
            handedOut = handedOut.addSecs(1);
            return handedOut;
        }, 10s, 60s, &f.scheduler);
        QVERIFY(session.submit({0.1, 0.9}, true, false, LearningAdjustmentSource::direct));

        handedOut = QDateTime(QDate(2024, 5, 2), QTime(5, 59, 58), QTimeZone::utc());
        // Leaves reads made before the commit out of the count.
        reads = 0;
        const auto e = session.commitPending();
        // The first read gives 05:59:59 and a second would give 06:00:00, when the night is over.
        // Checking availability with one read and stamping the example with another could store a
        // moment outside the night.
        QCOMPARE(reads, 1);
        QVERIFY(e);
        QCOMPARE(e->recordedAt, QDateTime(QDate(2024, 5, 2), QTime(5, 59, 59), QTimeZone::utc()));
        QCOMPARE(e->minuteOfDay, 5 * 60 + 59);
        QCOMPARE(f.state.learningExamples(), QList<LearningExample>{*e});
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLearningAdjustmentSession)
#include "tst_LearningAdjustmentSession.moc"
