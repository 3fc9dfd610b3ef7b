/*
 * Checks that a change to a stored setting reaches the daily cycle as the expected calls, in the
 * expected order and with the expected choice between fade and jump. A writer such as a menu,
 * settings tab, page or automation object changes QuenmiraState; DailyCycleSettingsFlow turns that
 * into calls on RecordingCycle, which compares them with the store, notes them and passes them to
 * a real DailyCycleController on a recording engine. Writers holds this set-up, and the main table
 * runs a start step and a write step against a new one per row. Virtual time stands still until a
 * test advances it, so timed commits and fades happen at known points. Separate tests cover
 * pending corrections, nested policies and a destroyed flow.
 */
#include "app/LaunchAtLoginController.h"
#include "app/MenuTracking.h"
#include "app/QuenmiraCommands.h"
#include "app/QuenmiraMenu.h"
#include "automation/QuenmiraAutomationService.h"
#include "core/QuenmiraState.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "dailycycle/SolarCoordinatesHandler.h"
#include "display/DisplayEngineSettingsReceiving.h"
#include "learningviews/LearningHistoryModel.h"
#include "learningviews/LearningModelSettingsModel.h"
#include "settingswindows/advancedsettings/AmbientLightSettingsModel.h"
#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"
#include "settingswindows/advancedsettings/EffectRangeSettingsModel.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "widgets/ToggleSwitch.h"

#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

// These names become part of the recorded call text, so they must match the strings in the
// expected lists of the table letter for letter.
QString policyName(DailyCycleUpdatePolicy policy)
{
    return policy == DailyCycleUpdatePolicy::immediate ? QStringLiteral("immediate") : QStringLiteral("animated");
}

// The daily cycle's inputs as the settings flow calls them: each call is written down, with
// whether it carried what the store holds at that moment, and then passed on to the real cycle.
class RecordingCycle final : public DailyCycleSettingsReceiving
{
public:
    // Keeps references, so the cycle and the store must outlive the recorder; Writers and the last
    // test declare both before it.
    RecordingCycle(DailyCycleController &cycle, const QuenmiraState &state) : m_cycle(cycle), m_state(state) {}

    void setEnabled(bool enabled, const DailyCycleSettings &settings) override
    {
        // The comparison runs before the call is passed on and reads the store at this moment. A
        // flow that called the cycle before the store held the new value would therefore be caught
        // here, even if both agreed later.
        record(enabled ? QStringLiteral("setEnabled(on)") : QStringLiteral("setEnabled(off)"),
               enabled == m_state.isEnabled() && settings == m_state.comfortSettings());
        m_cycle.setEnabled(enabled, settings);
    }
    void updateSettings(const DailyCycleSettings &settings, DailyCycleUpdatePolicy policy) override
    {
        record(QStringLiteral("updateSettings(%1)").arg(policyName(policy)), settings == m_state.comfortSettings());
        m_cycle.updateSettings(settings, policy);
    }
    void updateLearning(bool enabled, const QList<LearningExample> &examples,
                        const LearningModelConfiguration &configuration, DailyCycleUpdatePolicy policy) override
    {
        // All three learning values are compared because they travel in one call: new examples
        // sent with an outdated configuration would count as a mismatch.
        record(QStringLiteral("updateLearning(%1)").arg(policyName(policy)),
               enabled == m_state.isLearningEnabled() && examples == m_state.learningExamples()
                   && configuration == m_state.learningModelConfiguration());
        m_cycle.updateLearning(enabled, examples, configuration, policy);
    }
    void updateAmbientLightSettings(const AmbientLightSettings &settings, DailyCycleUpdatePolicy policy) override
    {
        record(QStringLiteral("updateAmbientLightSettings(%1)").arg(policyName(policy)),
               settings == m_state.ambientLightSettings());
        m_cycle.updateAmbientLightSettings(settings, policy);
    }
    void updateSolarCoordinates(const std::optional<SolarCoordinates> &coordinates) override
    {
        // Coordinates are optional on both sides, so an empty value handed over matches a store
        // without a location, and an empty one against a stored location does not.
        record(QStringLiteral("updateSolarCoordinates"), coordinates == m_state.solarLocation().coordinates);
        m_cycle.updateSolarCoordinates(coordinates);
    }

    QStringList calls;
    // Kept apart from `calls` and not emptied when a test clears that list, so a mismatch during a
    // row's preparation still fails the row.
    QStringList callsNotCarryingTheStoredValue;

private:
    // Notes the call whether or not it matches, so the expected list shows order and repetition
    // while mismatches are reported separately by name.
    void record(const QString &call, bool carriesStoredValue)
    {
        calls << call;
        if (!carriesStoredValue)
            callsNotCarryingTheStoredValue << call;
    }

    DailyCycleController &m_cycle;
    const QuenmiraState &m_state;
};

// Reports no frontmost application, so the suppression controller finds none to suppress the
// effect for and the rows see the cycle unsuppressed.
class IdleWorkspace final : public FrontmostApplicationProviding
{
public:
    std::optional<FrontmostApplicationIdentity> frontmostApplication() const override { return std::nullopt; }
};

// Lets the menu be built with a login controller without touching the system's login items: the
// status stays disabled whatever is registered or unregistered.
struct DisabledLoginItem final : LaunchAtLoginServing {
    LaunchAtLoginStatus status() const override { return LaunchAtLoginStatus::disabled; }
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
};

// Every writer of a setting the daily cycle uses, over one store, built in the application's order
// (the learning session before the settings flow), with a daily cycle on a recording engine at
// 23:00 UTC (night in both modes), on virtual time. The flow talks to the recorder in front of the
// cycle; the engine follows the store's effect range and ownership mode, as in the application.
struct Writers {
    // Members are built in the order written and destroyed in reverse, and later ones hold
    // references to earlier ones. Moving the store, cycle or recorder below an object that takes
    // it would hand out a reference to something not yet built.
    VirtualScheduler scheduler{QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc())};
    test::LevelRecordingEngine engine;
    QuenmiraState state{nullptr};
    // The loop ticks every 5000 ms, and a fade lasts 2.0 s at 30 steps a second. The 2100 ms
    // advances in these tests are chosen against that fade length.
    DailyCycleController cycle{engine, QTimeZone::utc(), scheduler.clock(), scheduler, 5000ms, Period::perSecond(30), 2.0,
                               std::make_unique<test::FakeAmbientLightProvider>()};
    RecordingCycle recorder{cycle, state};
    IdleWorkspace workspace;
    EffectSuppressionController suppression{state, cycle, &workspace, scheduler.clock(), {}, &scheduler};
    // Takes the cycle itself, not the recorder, so the previews it sets do not appear among the
    // recorded calls. The 10 s is the delay after which a submitted correction is committed, which
    // the learning session rows wait out exactly.
    LearningAdjustmentSession session{state, cycle, QTimeZone::utc(), scheduler.clock(), 10s, 60s, &scheduler};
    // The one object here that is given the recorder. The other writers hold the real cycle, so
    // whatever they tell it directly goes unrecorded, and the recorded calls are those that came
    // through the flow.
    DailyCycleSettingsFlow flow{state, recorder};

    // The writers.
    LaunchAtLoginController login{std::make_unique<DisabledLoginItem>(), [] {}};
    QuenmiraCommands commands{[] {}};
    MenuTrackingNotifier tracking;
    QuenmiraMenu menu{state, cycle, suppression, login, commands, tracking, [] {}, [](const QString &) {}};
    std::unique_ptr<AdvancedSettingsView> window;
    QuenmiraAutomationService automation{&state, &cycle, &flow, &suppression, &session};
    DailyCycleWebViewCoordinator page{state, cycle, flow, session, scheduler.clock(), QTimeZone::utc()};
    AutomaticSettingsModel automaticTab{state};
    AmbientLightSettingsModel ambientTab{state, cycle, flow};
    AmbientLightCalibrationModel calibration{state, cycle};
    EffectRangeSettingsModel effectRangeTab{state, cycle, scheduler};
    // The last argument answers the confirmation question with yes, so resetHistoryIfConfirmed()
    // goes ahead in its row without a dialog.
    LearningHistoryModel history{state, cycle, scheduler.clock(), QTimeZone::utc(), [] { return true; }};
    LearningModelSettingsModel learningModel{history};
    std::function<void(const SolarCoordinates &)> locationFix = makeSolarCoordinatesHandler(&state, scheduler.clock());

    QList<LearningExample> examples;

    Writers()
    {
        // Connected before anything is written, so range changes made by the rows reach the
        // engine; the main test compares the engine's range with the store's at the end.
        followDisplayEngineSettings(state, engine, &state);
        suppression.start();
        // The flow exists by now, so this switches the cycle on through the recorder as a user's
        // change would. The advance that follows outlasts the 2 s fade in, leaving a steady night
        // level.
        state.setEnabled(true);
        scheduler.advance(2100ms);
    }

    void post(const QJsonObject &message) { page.handleMessage(message); }

    // Three corrections of the evenings before.
    void storeExamples()
    {
        // The loop counts back from yesterday, so the first entry of `examples` is the most recent
        // one. Each has minute 23 * 60 = 1380, the hour the virtual clock starts at.
        for (int day = 1; day <= 3; ++day) {
            LearningExample e;
            e.id = QUuid::createUuid();
            e.recordedAt = scheduler.wallNow().addDays(-day);
            e.minuteOfDay = 23 * 60;
            e.warmth = 0.7;
            e.dimming = 0.2;
            e.recommendedWarmth = 0.55;
            e.recommendedDimming = 0.1;
            state.appendLearningExample(e);
            // A copy is kept beside the store's so that rows can name an example by its id.
            examples << e;
        }
    }

    // Builds the window at the moment of the click, so its switch starts from the store's present
    // state: one click turns an enabled store off and a disabled one on. The window stays in a
    // member and outlives the click.
    void clickHeaderSwitch()
    {
        AdvancedSettingsObjects objects;
        objects.state = &state;
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->addStandaloneControls({});
        window->show();
        QTest::mouseClick(window->onSwitch(), Qt::LeftButton);
    }
};

using Step = std::function<void(Writers &)>;

// Where a row starts: on, in Manual mode, Learning off, unless it says otherwise.
void switchedOff(Writers &w) { w.state.setEnabled(false); }
void automaticLearning(Writers &w)
{
    w.state.setComfortMode(ComfortMode::automatic);
    w.state.setLearningEnabled(true, true);
}
void withExamples(Writers &w)
{
    automaticLearning(w);
    w.storeExamples();
}
// As many corrections as the store keeps.
void withFullHistory(Writers &w)
{
    automaticLearning(w);
    // Spaces the entries one minute apart going back from yesterday, so no two share a time: i = 0
    // is the newest and i = 60 lies an hour before it. The store is then full, and one more
    // correction needs room.
    for (int i = 0; i < QuenmiraState::maximumLearningExamples; ++i) {
        LearningExample e;
        e.id = QUuid::createUuid();
        e.recordedAt = w.scheduler.wallNow().addDays(-1).addSecs(-60 * i);
        e.minuteOfDay = 22 * 60;
        e.warmth = 0.6;
        e.dimming = 0.1;
        w.state.appendLearningExample(e);
    }
}
void asIs(Writers &) {}

// Times are hours with fractions, so 6.5 is 06:30. The effect times follow the evening: 18.5 gives
// 20.0 for warmth and 20.5 for dimming. With the two levels that makes seven values in one
// message. An evening of 23 gives 24.5 and 25, past the end of the day, and also lies after a
// bedtime of 22.5.
QJsonObject manualProfile(double wake, double evening, double bedtime)
{
    return {{"type", "setManualProfile"},
            {"profile", QJsonObject{{"schedule", QJsonObject{{"wake", wake}, {"evening", evening}, {"bedtime", bedtime}}},
                                    {"effects", QJsonObject{{"warmth", QJsonObject{{"time", evening + 1.5}, {"level", 65}}},
                                                            {"dimming", QJsonObject{{"time", evening + 2}, {"level", 25}}}}}}}};
}

QJsonObject automaticSchedule(double wake, double evening, double bedtime)
{
    return {{"type", "setAutomaticSchedule"},
            {"schedule", QJsonObject{{"wake", wake}, {"evening", evening}, {"bedtime", bedtime}}}};
}

} // namespace

// Lets a std::function travel through the test table, which stores its cells as meta types. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class TestDailyCycleSettingsFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Writer -> what the daily cycle receives: which operation, with which policy, how often. Every
    // call carries what the store holds at that moment.
    void whatEachWriterHandsTheDailyCycle_data()
    {
        QTest::addColumn<Step>("start");
        QTest::addColumn<Step>("write");
        QTest::addColumn<QStringList>("received");

        const QStringList on{"setEnabled(on)"};
        const QStringList off{"setEnabled(off)"};
        const QStringList settingsAtOnce{"updateSettings(immediate)"};
        const QStringList settingsFading{"updateSettings(animated)"};
        const QStringList learningAtOnce{"updateLearning(immediate)"};
        const QStringList learningFading{"updateLearning(animated)"};
        const QStringList ambientAtOnce{"updateAmbientLightSettings(immediate)"};
        const QStringList ambientFading{"updateAmbientLightSettings(animated)"};
        const QStringList nothing;
        // The typed parameters turn plain functions and lambdas into Step before they are
        // streamed. Streaming a lambda directly would offer its own closure type, which does not
        // match the column's type.
        auto row = [](const char *name, Step start, Step write, const QStringList &received) {
            QTest::newRow(name) << start << write << received;
        };
        using Action = QuenmiraMenuAction;
        using Effect = QuenmiraAutomationEffect;

        // The one On/Off switch: the store's. The learning session drops a pending correction by itself.
        row("menu: off", asIs, [](Writers &w) { w.menu.perform(Action::toggleOn); }, off);
        // The same toggle action as in the row before; the start step decides which way it goes.
        row("menu: on", switchedOff, [](Writers &w) { w.menu.perform(Action::toggleOn); }, on);
        row("window header: off", asIs, [](Writers &w) { w.clickHeaderSwitch(); }, off);
        row("window header: on", switchedOff, [](Writers &w) { w.clickHeaderSwitch(); }, on);
        row("automation: off", asIs, [](Writers &w) { w.automation.setEnabled(false); }, off);
        row("automation: on", switchedOff, [](Writers &w) { w.automation.setEnabled(true); }, on);
        // The automation's switch and mode reach the daily cycle also when the store holds them already.
        row("automation: off while off", switchedOff, [](Writers &w) { w.automation.setEnabled(false); }, off);
        row("automation: on while on", asIs, [](Writers &w) { w.automation.setEnabled(true); }, on);

        // Automation: at once.
        row("automation: mode", asIs, [](Writers &w) { w.automation.setMode(ComfortMode::automatic); }, settingsAtOnce);
        row("automation: mode as it is", asIs, [](Writers &w) { w.automation.setMode(ComfortMode::manual); },
            settingsAtOnce);
        row("automation: level", asIs, [](Writers &w) { w.automation.setLevel(Effect::warmth, 70); }, settingsAtOnce);
        // The two lists are joined in order, so the row also fails if the level arrives before the
        // cycle is switched on.
        row("automation: level while off switches on first", switchedOff,
            [](Writers &w) { w.automation.adjustLevel(Effect::dimming, 10); }, on + settingsAtOnce);
        // The level becomes a pending correction instead of a setting. Time does not advance after
        // the write, so the session's delay does not run out and the store's examples stay as they
        // were.
        row("automation: level on the Learning path is a correction", automaticLearning,
            [](Writers &w) { w.automation.setLevel(Effect::warmth, 90); }, nothing);

        // The daily-cycle page: its switches, mode and learning edits fade; profile and schedule at once.
        row("page: mode", asIs, [](Writers &w) { w.post({{"type", "setMode"}, {"mode", "automatic"}}); }, settingsFading);
        row("page: Learning switch", asIs, [](Writers &w) { w.post({{"type", "setLearning"}, {"enabled", true}}); },
            learningFading);
        row("page: ambient switch", asIs, [](Writers &w) { w.post({{"type", "setAmbientLight"}, {"enabled", false}}); },
            ambientFading);
        row("page: undo an example", withExamples, [](Writers &w) { w.post({{"type", "undoLearningExample"}}); },
            learningFading);
        row("page: example importance", withExamples,
            [](Writers &w) {
                w.post({{"type", "setLearningExampleImportance"},
                        {"id", w.examples.first().id.toString(QUuid::WithoutBraces)},
                        {"importance", "important"}});
            },
            learningFading);
        row("page: manual profile, seven values in one change", asIs,
            [](Writers &w) { w.post(manualProfile(6.5, 18.5, 22.5)); }, settingsAtOnce);
        // The evening of 23 lies after the bedtime of 22.5. The profile is refused as a whole: a
        // partly stored one would show up as a settings call.
        row("page: manual profile refused", asIs, [](Writers &w) { w.post(manualProfile(6.5, 23, 22.5)); }, nothing);
        row("page: automatic schedule", asIs, [](Writers &w) { w.post(automaticSchedule(6.5, 18.5, 22.5)); },
            settingsAtOnce);
        row("page: automatic schedule refused", asIs, [](Writers &w) { w.post(automaticSchedule(6.5, 23, 22.5)); },
            nothing);
        // The preview changes nothing in the store, so the two messages yield a single learning
        // call. It applies at once, unlike the page's other learning edits.
        row("page: a correction committed", automaticLearning,
            [](Writers &w) {
                w.post({{"type", "learningPreview"}, {"warmth", 0.9}, {"dimming", 0.3}, {"effect", "warmth"}});
                w.post({{"type", "commitLearningExample"}});
            },
            learningAtOnce);

        // The learning session's own commit, after its delay.
        row("learning session: commit after 10 s", automaticLearning,
            [](Writers &w) {
                // A failing QVERIFY in a lambda leaves just the lambda. The test function carries
                // on with its own comparisons, but the row is still marked as failed.
                QVERIFY(w.session.submit({0.3, 0.9}, true, false, LearningAdjustmentSource::direct));
                w.scheduler.advance(10s);
            },
            learningAtOnce);
        row("learning session: commit with 200 examples kept", withFullHistory,
            [](Writers &w) {
                QVERIFY(w.session.submit({0.3, 0.9}, true, false, LearningAdjustmentSource::direct));
                w.scheduler.advance(10s);
                // The history was full, so the new example took the place of one. A single
                // expected call means that adding and dropping reach the cycle as one change, not
                // two.
                QCOMPARE(w.state.learningExamples().size(), QuenmiraState::maximumLearningExamples);
            },
            learningAtOnce);

        // The Automatic tab: at once; a change the store refused reaches nothing.
        row("Automatic tab: time", asIs, [](Writers &w) { w.automaticTab.setTime(AutomaticSettingsModel::Setting::bedtime, 1410); },
            settingsAtOnce);
        // 240 minutes is 04:00, which the store refuses as a wake time; the bedtime of 1410 in the
        // row before is 23:30 and is accepted.
        row("Automatic tab: refused time", asIs,
            [](Writers &w) { w.automaticTab.setTime(AutomaticSettingsModel::Setting::wakeTime, 240); }, nothing);
        row("Automatic tab: strength", asIs,
            [](Writers &w) { w.automaticTab.setStepperValue(AutomaticSettingsModel::Setting::dimming, 0.3); },
            settingsAtOnce);
        row("Automatic tab: restore", asIs, [](Writers &w) { w.automaticTab.restoreInitialSettings(); }, settingsAtOnce);

        // The Ambient Light tab fades; its calibration sheet applies at once.
        row("Ambient Light tab: switch", asIs, [](Writers &w) { w.ambientTab.setEnabled(false); }, ambientFading);
        row("Ambient Light tab: interval", asIs, [](Writers &w) { w.ambientTab.setPollingIntervalSeconds(20); },
            ambientFading);
        row("Ambient Light tab: sensor", asIs, [](Writers &w) { w.ambientTab.setSensorEnabled("als:a", false); },
            ambientFading);
        row("Ambient Light tab: restore", asIs, [](Writers &w) { w.ambientTab.restoreDefaults(); }, ambientFading);
        row("calibration: threshold", asIs,
            [](Writers &w) { w.calibration.setThreshold(AmbientLightCalibrationModel::LuxThreshold::fullEffect, 3); },
            ambientAtOnce);
        row("calibration: extra", asIs,
            [](Writers &w) { w.calibration.setExtra(AmbientLightCalibrationModel::Extra::warmth, 0.3); }, ambientAtOnce);
        // The start step moves values away from their defaults so that the reset has something to
        // change. Its own calls are cleared before the write, and the reset must then arrive as
        // one call instead of one per value.
        row("calibration: reset, four values in one change",
            [](Writers &w) {
                w.state.setAmbientLightFullEffectLux(5);
                w.state.setAmbientLightMaximumExtraDimming(0.3);
                w.state.setAmbientLightMaximumExtraWarmth(0.3);
            },
            [](Writers &w) { w.calibration.resetCalibration(); }, ambientAtOnce);

        // The Effect Range tab: the range goes to the engine, never through the daily cycle.
        row("Effect Range tab: slider", asIs,
            [](Writers &w) { w.effectRangeTab.setValue(EffectRangeSettingsModel::Limit::blueRemaining, 0.1); }, nothing);
        // The closing check compares the engine's range with what the store kept, not with the 0.9
        // passed in, so the row holds when the store limits the value.
        row("Effect Range tab: slider past its end, as stored", asIs,
            [](Writers &w) { w.effectRangeTab.setValue(EffectRangeSettingsModel::Limit::outputRemaining, 0.9); },
            nothing);
        row("Effect Range tab: restore",
            [](Writers &w) { w.effectRangeTab.setValue(EffectRangeSettingsModel::Limit::greenRemaining, 0.6); },
            [](Writers &w) { w.effectRangeTab.restoreDefaults(); }, nothing);

        // The Learning views: at once.
        row("Learning history: importance", withExamples,
            [](Writers &w) { w.history.setImportance(w.examples.first().id, LearningImportance::oneTime); },
            learningAtOnce);
        row("Learning history: reset", withExamples, [](Writers &w) { w.history.resetHistoryIfConfirmed(); },
            learningAtOnce);
        row("Learning model: a setting", asIs,
            [](Writers &w) { w.learningModel.setValue(&LearningModelConfiguration::firstBaseRate, 0.3); },
            learningAtOnce);
        // Restoring defaults over defaults would leave nothing to hand over, so a changed base
        // rate is stored first.
        row("Learning model: defaults",
            [](Writers &w) {
                LearningModelConfiguration tuned = LearningModelConfiguration::defaults();
                tuned.firstBaseRate = 0.3;
                w.state.setLearningModelConfiguration(tuned);
            },
            [](Writers &w) { w.learningModel.restoreDefaults(); }, learningAtOnce);

        // A location fix, saved by the store.
        row("location fix", asIs, [](Writers &w) { w.locationFix({48.2, 16.37}); }, {"updateSolarCoordinates"});

        // The launch hands every stored value over, the switch last.
        row("launch", asIs,
            [](Writers &w) {
                // Called directly, since nothing in the store changes at launch. The expected
                // order matters: location, learning and ambient light must be in place before the
                // cycle is switched on with its settings.
                w.flow.handOverStoredSettings();
            },
            QStringList{"updateSolarCoordinates", "updateLearning(animated)", "updateAmbientLightSettings(animated)",
                        "setEnabled(on)"});
    }
    void whatEachWriterHandsTheDailyCycle()
    {
        QFETCH(Step, start);
        QFETCH(Step, write);
        QFETCH(QStringList, received);
        Writers w;
        start(w);
        // Lets a fade begun by the start step finish, so the write meets a steady level. Clearing
        // the calls afterwards removes those of the set-up and the start step.
        w.scheduler.advance(2100ms);
        w.recorder.calls.clear();

        write(w);
        // Compares the whole list, so an extra, repeated or reordered call fails the row as surely
        // as a missing one.
        QCOMPARE(w.recorder.calls, received);
        QCOMPARE(w.recorder.callsNotCarryingTheStoredValue, QStringList{});
        // What the cycle now holds is the store's.
        QCOMPARE(w.cycle.settings(), w.state.comfortSettings());
        // These comparisons also run for rows that expect no call, where they show that a refused
        // or pending change left store and cycle in agreement.
        QCOMPARE(w.cycle.learningExamples(), w.state.learningExamples());
        QCOMPARE(w.cycle.ambientLightSettings(), w.state.ambientLightSettings());
        QCOMPARE(w.cycle.snapshot().isEnabled, w.state.isEnabled());
        QCOMPARE(w.engine.range, w.state.effectRangeSettings());
        // A writer's policy ends with its change.
        QCOMPARE(w.flow.policy(), DailyCycleUpdatePolicy::immediate);
    }

    // A change drops a pending correction (and its preview) before the daily cycle applies it, so an
    // edit that applies at once is not turned into a fade from the correction's preview.
    void aPendingCorrectionEndsBeforeTheCycleAppliesAChange()
    {
        Writers w;
        automaticLearning(w);
        w.scheduler.advance(2100ms);
        // The preview reaches the engine in the same turn: the level is compared without advancing
        // the clock.
        QVERIFY(w.session.submit({0.6, 0.95}, true, true, LearningAdjustmentSource::direct));
        QCOMPARE(w.engine.currentLevel(), (ComfortLevel{0.6, 0.95}));

        // Clearing a preview by itself starts a fade back to the schedule. Here the correction
        // must go first and the immediate edit after it, so that the edit drops that fade; in the
        // other order the cycle would still be fading at the checks below.
        w.automaticTab.setStepperValue(AutomaticSettingsModel::Setting::dimming, 0.3);
        QVERIFY(!w.session.pendingAdjustment());
        QVERIFY(!w.cycle.previewLevel());
        QVERIFY(!w.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(w.engine.currentLevel(), w.cycle.snapshot().targetLevel);
        // An exact comparison with no time advanced: the new strength was reached by a jump, not
        // by steps.
        QCOMPARE(w.engine.currentLevel().strength, 0.3);
    }

    // Policies nest, and the one in force before comes back.
    void policiesNest()
    {
        test::CycleOnFakeEngine rig;
        QList<DailyCycleUpdatePolicy> seen;
        // withPolicy runs its function before returning, so `seen` fills in reading order:
        // animated, immediate inside the inner call, animated again after it, and immediate once
        // both have ended.
        rig.flow.withPolicy(DailyCycleUpdatePolicy::animated, [&] {
            seen << rig.flow.policy();
            rig.flow.withPolicy(DailyCycleUpdatePolicy::immediate, [&] { seen << rig.flow.policy(); });
            seen << rig.flow.policy();
        });
        seen << rig.flow.policy();
        QCOMPARE(seen, (QList<DailyCycleUpdatePolicy>{DailyCycleUpdatePolicy::animated, DailyCycleUpdatePolicy::immediate,
                                                     DailyCycleUpdatePolicy::animated,
                                                     DailyCycleUpdatePolicy::immediate}));
    }

    // Once the flow is gone, the store's changes no longer reach the cycle.
    void nothingFlowsOnceTheFlowIsGone()
    {
        // Built by hand instead of with Writers, whose flow is a plain member and cannot be
        // destroyed before the rest.
        VirtualScheduler scheduler{QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc())};
        test::LevelRecordingEngine engine;
        QuenmiraState state(nullptr);
        DailyCycleController cycle{engine, QTimeZone::utc(), scheduler.clock(), scheduler, 5000ms, Period::perSecond(30), 2.0,
                                   std::make_unique<test::FakeAmbientLightProvider>()};
        RecordingCycle recorder(cycle, state);
        auto flow = std::make_unique<DailyCycleSettingsFlow>(state, recorder);
        // Proves that the flow was connected in the first place; without this call an empty list
        // would pass for the wrong reason.
        state.setEnabled(true);
        flow.reset();
        // Two kinds of change, the switch and the settings, are tried after the flow is destroyed.
        // Store, recorder and cycle are still alive, so a connection left behind would show as a
        // further call.
        state.setEnabled(false);
        state.setComfortMode(ComfortMode::automatic);
        QCOMPARE(recorder.calls, QStringList{"setEnabled(on)"});
    }
};

// Needs the full application object, not the GUI-less one, because the window header rows show a
// widget and click on it.
QTEST_MAIN(TestDailyCycleSettingsFlow)
#include "tst_DailyCycleSettingsFlow.moc"
