/*
 * Drives the automation service through a rig that joins it to the stored settings, the daily
 * cycle, the learning session and a scheduler the tests advance by hand. A test builds its own
 * rig, brings it into a situation, sends commands, then compares the reply with what was stored
 * and what the displays show. Commands that can be refused return a variant of status or error;
 * the switch, the mode and resume return a status directly. The order of steps matters, because
 * fades, pause labels and pending corrections depend on how far the scheduler has been advanced.
 */
#include "automation/AutomationRig.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmira;
using namespace std::chrono_literals;
using test::AutomationRig;
using Effect = QuenmiraAutomationEffect;
using Op = QuenmiraAutomationOperation;

namespace {

// Holds the remaining minutes, so it matches only while no whole minute has passed since
// pause(30). Both tests that use it send their command without advancing the scheduler in between.
const QString pausedForHalfAnHour = QStringLiteral("Quenmira effects are currently suppressed: Paused \u00b7 30 min left.");

// Returns nullopt for a successful outcome. Asking with get_if keeps the helper usable on both
// alternatives, where std::get would throw on the wrong one.
std::optional<QString> errorOf(const QuenmiraAutomationOutcome &outcome)
{
    if (const auto *e = std::get_if<QuenmiraAutomationError>(&outcome))
        return e->description();
    return std::nullopt;
}

// Leaves the optional fields unset, so a row that fills in nothing really tests a missing
// parameter. The random id lets a test prove that the reply carries the id of its own request.
QuenmiraAutomationRequest request(Op op)
{
    QuenmiraAutomationRequest r;
    r.id = QUuid::createUuid();
    r.operation = op;
    return r;
}

// Where a level command is sent from.
struct Situation {
    // The rows fill these fields by position, so a new field belongs at the end. The defaults make
    // Situation{} a plain evening in manual mode with the effects on.
    ComfortMode mode = ComfortMode::manual;
    bool learning = false;
    bool enabled = true;
    bool paused = false;
    // Moves the rig to daytime before the command, when the scheduled level need not equal the
    // night strength.
    bool noon = false;
};

} // namespace

// Lets QTest carry a Situation through a data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Situation)

class TestQuenmiraAutomationService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A level command in each state: what fails, what is switched on, which night strength or
    // pending correction takes the level.
    void levelCommandByState_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<bool>("adjust");     // adjustLevel +20 instead of setLevel 70 (Warmth)
        QTest::addColumn<QString>("failure"); // empty: succeeds
        QTest::addColumn<bool>("enabledAfter");
        // Both stored strengths are checked in each row, so a command that wrote to the other
        // mode's schedule as well would fail.
        QTest::addColumn<double>("manualWarmth");    // the manual profile's Warmth night strength after
        QTest::addColumn<double>("automaticWarmth"); // the automatic schedule's after
        QTest::addColumn<bool>("pending");

        // A strength that should stay untouched is expected at its default. Otherwise setLevel 70
        // gives 0.7, and adjusting by 20 points gives 0.4 + 0.2 = 0.6 or 0.55 + 0.2 = 0.75.
        const double m = 0.4;  // defaults
        const double a = 0.55;
        const QString learningOff = QStringLiteral("Learning adjustments are available only in Automatic mode "
                                                   "during the evening while Learning is on.");
        QTest::newRow("paused") << Situation{ComfortMode::manual, false, true, true, false} << false << pausedForHalfAnHour
                                << true << m << a << false;
        // The pause is checked before the effects are switched on, so a refused command leaves
        // them off.
        QTest::newRow("paused and off stays off") << Situation{ComfortMode::manual, false, false, true, false} << false
                                                  << pausedForHalfAnHour << false << m << a << false;
        // A level command that goes through also turns the effects on, unlike a change of mode.
        QTest::newRow("off is switched on") << Situation{ComfortMode::manual, false, false, false, false} << false
                                            << QString() << true << 0.7 << a << false;
        QTest::newRow("manual") << Situation{} << false << QString() << true << 0.7 << a << false;
        QTest::newRow("manual adjust") << Situation{} << true << QString() << true << 0.6 << a << false;
        // The 20 points are added to the stored 0.4, not to whatever level the schedule gives at
        // noon.
        QTest::newRow("manual adjust at noon starts from the night strength")
            << Situation{ComfortMode::manual, false, true, false, true} << true << QString() << true << 0.6 << a << false;
        QTest::newRow("automatic") << Situation{ComfortMode::automatic} << false << QString() << true << m << 0.7 << false;
        QTest::newRow("automatic adjust at noon starts from the night strength")
            << Situation{ComfortMode::automatic, false, true, false, true} << true << QString() << true << m << 0.75
            << false;
        // With Learning on in the evening the level becomes a pending correction, so both stored
        // strengths keep their defaults.
        QTest::newRow("learning in the evening") << Situation{ComfortMode::automatic, true} << false << QString() << true
                                                 << m << a << true;
        QTest::newRow("learning by day") << Situation{ComfortMode::automatic, true, true, false, true} << false
                                         << learningOff << true << m << a << false;
        // Pins the order of steps: the effects are switched on before the Learning check refuses
        // the command, and the refusal does not switch them off again.
        QTest::newRow("learning by day, switched on and left on")
            << Situation{ComfortMode::automatic, true, false, false, true} << true << learningOff << true << m << a
            << false;
    }

    void levelCommandByState()
    {
        QFETCH(Situation, situation);
        QFETCH(bool, adjust);
        QFETCH(QString, failure);
        QFETCH(bool, enabledAfter);
        QFETCH(double, manualWarmth);
        QFETCH(double, automaticWarmth);
        QFETCH(bool, pending);

        AutomationRig rig(situation.mode, situation.learning);
        if (situation.noon)
            rig.goToNoon();
        if (!situation.enabled)
            rig.service.setEnabled(false);
        // Pausing is the last step of the preparation, so the label still reads 30 minutes when
        // the level command is sent.
        if (situation.paused)
            QVERIFY(std::holds_alternative<QuenmiraAutomationStatus>(rig.service.pause(30)));

        const QuenmiraAutomationOutcome outcome = adjust ? rig.service.adjustLevel(Effect::warmth, 20)
                                                         : rig.service.setLevel(Effect::warmth, 70);
        // Success becomes an empty string here, which is how the table writes "no failure".
        QCOMPARE(errorOf(outcome).value_or(QString()), failure);
        // The store and the daily cycle are checked separately, since a command could change one
        // without reaching the other.
        QCOMPARE(rig.state.isEnabled(), enabledAfter);
        QCOMPARE(rig.cycle.snapshot().isEnabled, enabledAfter);
        QVERIFY(qFuzzyCompare(rig.state.comfortSettings().warmth.nightStrength, manualWarmth));
        QVERIFY(qFuzzyCompare(rig.state.comfortSettings().automaticWarmthNightStrength, automaticWarmth));
        QCOMPARE(rig.session.pendingAdjustment().has_value(), pending);

        // std::get throws if the outcome holds an error, so the status is read in the succeeding
        // rows alone.
        if (failure.isEmpty()) {
            const QuenmiraAutomationStatus status = std::get<QuenmiraAutomationStatus>(outcome);
            // The reply must describe the state after the command, so it has to equal a status
            // asked for right afterwards.
            QCOMPARE(status, rig.service.status());
            QCOMPARE(status.learningPending, pending);
            // By day the shown Warmth need not be the night strength, so the expected value below
            // holds for the evening rows. A pending correction is shown as 0.7 although the stored
            // strengths are still 0.4 and 0.55.
            if (!situation.noon) {
                // Applied without a fade: the displays show the new Warmth as soon as the call returns.
                const double expected = pending ? 0.7 : (situation.mode == ComfortMode::manual ? manualWarmth : automaticWarmth);
                QVERIFY2(qFuzzyCompare(rig.shownLevel().warmth, expected), qPrintable(QString::number(rig.shownLevel().warmth)));
                QCOMPARE(status.warmthPercent, QuenmiraAutomationStatus::percentOf(expected));
            }
        }
    }

    void levelsAreClampedNotRefused_data()
    {
        // The effect travels as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("effect");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("stored");
        // Dimming stops at 0.8, so 100 and 150 percent both store 0.8, while Warmth may use the
        // whole range from 0 to 1. The last row lies inside the range and passes through
        // unchanged.
        QTest::newRow("dimming 100") << int(Effect::dimming) << 100.0 << 0.8;
        QTest::newRow("dimming 150") << int(Effect::dimming) << 150.0 << 0.8;
        QTest::newRow("warmth 150") << int(Effect::warmth) << 150.0 << 1.0;
        QTest::newRow("warmth -20") << int(Effect::warmth) << -20.0 << 0.0;
        QTest::newRow("dimming 35") << int(Effect::dimming) << 35.0 << 0.35;
    }

    void levelsAreClampedNotRefused()
    {
        QFETCH(int, effect);
        QFETCH(double, percent);
        QFETCH(double, stored);
        AutomationRig rig;
        const auto outcome = rig.service.setLevel(Effect(effect), percent);
        QVERIFY(!errorOf(outcome));
        const EveningSchedule &schedule = Effect(effect) == Effect::warmth ? rig.state.comfortSettings().warmth
                                                                          : rig.state.comfortSettings().dimming;
        // qFuzzyCompare works relative to the size of its arguments and is of no use against 0.
        // Adding 1 to both sides makes the row that stores 0.0 comparable.
        QVERIFY(qFuzzyCompare(1 + schedule.nightStrength, 1 + stored));
        const QuenmiraAutomationStatus status = std::get<QuenmiraAutomationStatus>(outcome);
        // The reply gives the clamped level, not the requested one: dimming 150 is reported as 80
        // percent.
        QCOMPARE(Effect(effect) == Effect::warmth ? status.warmthPercent : status.dimmingPercent,
                 QuenmiraAutomationStatus::percentOf(stored));
    }

    void checksComeInOrder_data()
    {
        QTest::addColumn<QuenmiraAutomationRequest>("request");
        QTest::addColumn<QString>("failure");

        const double inf = std::numeric_limits<double>::infinity();
        // Builds a request and lets the row fill in its fields. The parameter is auto because each
        // lambda has a type of its own.
        auto r = [](Op op, auto fill) {
            QuenmiraAutomationRequest q = request(op);
            fill(q);
            return q;
        };
        const auto none = [](QuenmiraAutomationRequest &) {};
        QTest::newRow("setEnabled without enabled") << r(Op::setEnabled, none) << QStringLiteral("The command is missing enabled.");
        QTest::newRow("setMode without mode") << r(Op::setMode, none) << QStringLiteral("The command is missing mode.");
        // With both parameters absent the message names effect, so effect is checked before
        // percent.
        QTest::newRow("setLevel without both names effect")
            << r(Op::setLevel, none) << QStringLiteral("The command is missing effect.");
        QTest::newRow("setLevel without effect") << r(Op::setLevel, [](auto &q) { q.percent = 20; })
                                                 << QStringLiteral("The command is missing effect.");
        QTest::newRow("setLevel without percent") << r(Op::setLevel, [](auto &q) { q.effect = Effect::dimming; })
                                                  << QStringLiteral("The command is missing percent.");
        QTest::newRow("adjustLevel without points") << r(Op::adjustLevel, [](auto &q) { q.effect = Effect::warmth; })
                                                    << QStringLiteral("The command is missing percentagePoints.");
        // A field that belongs to another operation does not stand in for the missing one.
        QTest::newRow("pause without minutes") << r(Op::pause, [](auto &q) { q.enabled = true; })
                                               << QStringLiteral("The command is missing minutes.");
        // Value checks come before the suppression check (the rig pauses first).
        QTest::newRow("infinite percent while paused") << r(Op::setLevel, [inf](auto &q) {
            q.effect = Effect::warmth;
            q.percent = inf;
        }) << QStringLiteral("The percentage must be a finite number.");
        QTest::newRow("NaN points while paused") << r(Op::adjustLevel, [](auto &q) {
            q.effect = Effect::warmth;
            q.percentagePoints = std::nan("");
        }) << QStringLiteral("The adjustment must be a finite number.");
        // The counterpart of the two rows above: a finite value passes the value check and is then
        // stopped by the pause.
        QTest::newRow("finite percent while paused") << r(Op::setLevel, [](auto &q) {
            q.effect = Effect::warmth;
            q.percent = 10;
        }) << pausedForHalfAnHour;
        // The limits are inclusive, and 0 and 1441 are the nearest whole minutes outside them. A
        // pause of 1440 is accepted in pauseAndResume.
        QTest::newRow("pause 0") << r(Op::pause, [](auto &q) { q.minutes = 0; })
                                 << QStringLiteral("Pause duration must be between 1 and 1440 minutes.");
        QTest::newRow("pause 1441") << r(Op::pause, [](auto &q) { q.minutes = 1441; })
                                    << QStringLiteral("Pause duration must be between 1 and 1440 minutes.");
    }

    void checksComeInOrder()
    {
        QFETCH(QuenmiraAutomationRequest, request);
        QFETCH(QString, failure);
        AutomationRig rig;
        // Gives the rig a known reason for suppression. A row that expects another message thereby
        // proves that its check runs before the suppression check.
        rig.service.pause(30);
        // A copy, so the comparison at the end is with the settings as they were and not with the
        // live ones.
        const DailyCycleSettings settingsBefore = rig.state.comfortSettings();
        const bool enabledBefore = rig.state.isEnabled();

        const QuenmiraAutomationResponse response = rig.service.execute(request);
        QCOMPARE(response.id, request.id);
        QVERIFY(!response.success);
        // For these failures the same text appears as the message and as the error.
        QCOMPARE(response.message, failure);
        QCOMPARE(response.error, std::optional(failure));
        // The status after the failure.
        QVERIFY(response.status.has_value());
        QVERIFY(response.status->effectsSuppressed);
        // The rows with a refused pause length rely on this too: the pause already running must
        // keep its 30 minutes.
        QCOMPARE(response.status->suppressionReason, std::optional(QStringLiteral("Paused \u00b7 30 min left")));
        QCOMPARE(rig.state.comfortSettings(), settingsBefore);
        QCOMPARE(rig.state.isEnabled(), enabledBefore);
    }

    void successfulReplySpeaksTheStatus()
    {
        AutomationRig rig;
        rig.service.setEnabled(false);
        const QuenmiraAutomationRequest status = request(Op::status);
        // A status request needs nothing beyond its id and operation, and it succeeds while the
        // effects are off.
        const QuenmiraAutomationResponse response = rig.service.execute(status);
        QVERIFY(response.success);
        QCOMPARE(response.message, QStringLiteral("Quenmira is off."));
        QCOMPARE(response.error, std::optional<QString>());
        QCOMPARE(response.status->phase, QStringLiteral("off"));
    }

    void pauseAndResume()
    {
        AutomationRig rig;
        rig.service.setEnabled(false);
        // Paused while off: reported as suppressed with the timed pause's label.
        QuenmiraAutomationStatus status = std::get<QuenmiraAutomationStatus>(rig.service.pause(1440));
        QVERIFY(status.effectsSuppressed);
        // The label counts in minutes even for a whole day; it does not change to hours.
        QCOMPARE(status.suppressionReason, std::optional(QStringLiteral("Paused \u00b7 1440 min left")));
        QVERIFY(!status.enabled);

        // Switching on while paused succeeds and stays suppressed; nothing is shown.
        status = rig.service.setEnabled(true);
        QVERIFY(status.enabled);
        QVERIFY(status.effectsSuppressed);
        // Gives a fade-in time to become visible, so the empty level below shows that the pause
        // holds it back.
        rig.scheduler.advance(3s);
        QCOMPARE(rig.shownLevel(), ComfortLevel{});

        // A whole day later the pause has ended by itself.
        rig.scheduler.advance(std::chrono::minutes(1439));
        // 3 s and 1439 min have passed, which leaves 57 s of the 1440 minutes. The next step of 61
        // s goes 4 s past the end.
        QVERIFY(rig.service.status().effectsSuppressed);
        rig.scheduler.advance(std::chrono::minutes(1) + 1s);
        QVERIFY(!rig.service.status().effectsSuppressed);

        rig.service.pause(5);
        status = rig.service.resume();
        QVERIFY(!status.effectsSuppressed);
        // Resuming without a pause reports the unchanged status.
        QCOMPARE(rig.service.resume(), status);
    }

    void modeChangeLeavesTheEffectsOff()
    {
        AutomationRig rig;
        rig.service.setEnabled(false);
        // Starts from manual mode with the effects off, so both the new mode and the untouched
        // switch can be seen in the reply.
        const QuenmiraAutomationStatus status = rig.service.setMode(ComfortMode::automatic);
        QCOMPARE(status.mode, QStringLiteral("automatic"));
        QVERIFY(!status.enabled);
        QVERIFY(!rig.cycle.snapshot().isEnabled);
        QCOMPARE(rig.state.comfortSettings().mode, ComfortMode::automatic);
    }

    // The switch and the mode reach the daily cycle also when the store holds them already. Off
    // while off takes a preview off the displays, so the reply "off" is what they show; the mode
    // the store already has ends a running fade at once, as a change of mode would.
    void switchAndModeActAlsoWhenUnchanged()
    {
        AutomationRig rig;
        rig.service.setEnabled(false);
        rig.cycle.setPreviewLevel(ComfortLevel{0.5, 0.7}); // shown also while off
        // Makes sure the preview is really on the displays; otherwise the empty level after
        // switching off would prove nothing.
        QCOMPARE(rig.shownLevel(), (ComfortLevel{0.5, 0.7}));
        const QuenmiraAutomationStatus off = rig.service.setEnabled(false);
        QCOMPARE(off.spokenSummary(), QStringLiteral("Quenmira is off."));
        QVERIFY(!rig.cycle.previewLevel());
        QCOMPARE(rig.shownLevel(), ComfortLevel{});
        QCOMPARE(off.warmthPercent, 0.0);

        rig.service.setEnabled(true); // fades in from nothing
        rig.scheduler.advance(1s);
        // After one second the fade must still be running, or the mode command would have nothing
        // to end.
        QVERIFY(rig.cycle.snapshot().isComfortTransitionActive);
        const QuenmiraAutomationStatus manual = rig.service.setMode(ComfortMode::manual);
        QVERIFY(!rig.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(rig.shownLevel(), rig.scheduledLevel());
        QCOMPARE(manual.warmthPercent, QuenmiraAutomationStatus::percentOf(rig.scheduledLevel().warmth));
    }

    void automationCorrectionsBecomeOnePendingLevel()
    {
        AutomationRig rig(ComfortMode::automatic, /*learning*/ true);
        // Read before the first correction, as the starting point for the sums below.
        const double base = rig.cycle.snapshot().targetLevel.warmth;
        QVERIFY(!errorOf(rig.service.adjustLevel(Effect::warmth, 5)));
        // Less than the minute after which a correction is saved, so the first one is still
        // pending when the second arrives.
        rig.scheduler.advance(20s);
        const auto outcome = rig.service.adjustLevel(Effect::warmth, 5);
        const auto &pending = rig.session.pendingAdjustment();
        QVERIFY(pending.has_value());
        // Two steps of 5 points add up to 0.10. Had the second started from the scheduled level
        // again, the result would be base + 0.05.
        QVERIFY(qFuzzyCompare(pending->level.warmth, base + 0.10));
        QVERIFY(pending->includesAutomation);
        QVERIFY(pending->changedWarmth);
        QVERIFY(!pending->changedDimming);
        // The status reports the pending level, not the one the displays are fading through.
        const QuenmiraAutomationStatus status = std::get<QuenmiraAutomationStatus>(outcome);
        QVERIFY(status.learningPending);
        QCOMPARE(status.warmthPercent, QuenmiraAutomationStatus::percentOf(base + 0.10));
        QVERIFY(status.spokenSummary().endsWith(QStringLiteral(" Learning will save this after one minute.")));
        QVERIFY(rig.state.learningExamples().isEmpty());

        // Saved 60 s after the last change; the night strength itself was never written.
        rig.scheduler.advance(60s);
        // One example for two corrections: the second joined the first and restarted the minute,
        // so saving comes 80 s after the first.
        QCOMPARE(rig.state.learningExamples().size(), 1);
        QCOMPARE(rig.state.comfortSettings().automaticWarmthNightStrength, 0.55);
        QVERIFY(!rig.service.status().learningPending);
    }

    void switchingOffDropsThePendingCorrection()
    {
        AutomationRig rig(ComfortMode::automatic, /*learning*/ true);
        rig.service.setLevel(Effect::dimming, 30);
        QVERIFY(rig.session.pendingAdjustment());
        const QuenmiraAutomationStatus status = rig.service.setEnabled(false);
        QVERIFY(!rig.session.pendingAdjustment());
        QCOMPARE(status.spokenSummary(), QStringLiteral("Quenmira is off."));
        QCOMPARE(rig.shownLevel(), ComfortLevel{});
        // Twice the saving delay, so a save that was still scheduled would have left an example by
        // now.
        rig.scheduler.advance(120s);
        QVERIFY(rig.state.learningExamples().isEmpty());
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestQuenmiraAutomationService)
#include "tst_QuenmiraAutomationService.moc"
