/*
 * Posts JSON messages, as the settings page would, to the web view coordinator and checks what
 * each does to the stored settings, the daily cycle, the learning session and the calls sent back
 * to the page. A test builds its own PageBridgeRig, usually brings the page to readiness with
 * makeReady, posts a message and then reads the rig's parts. Where storing matters, values are
 * read again from the settings file, so a change held only in memory does not pass. The sink
 * collects the scripts meant for the page, and both the order of its calls and its being empty
 * count as results.
 */
#include "settingswindows/dailycyclebridge/PageBridgeRig.h"

#include "core/QuenmiraStateKeys.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace quenmira::test;
using namespace std::chrono_literals;

namespace {

// How a message ends towards the page.
enum class Ending {
    forcedPush,       // a full applyState at once
    recorded,         // nothing sent, the configuration recorded as already sent
    nothing,          // nothing sent, the signature untouched
};

// How the daily cycle took the change.
enum class Update { none, animated, immediate };

// JSON written with single quotes, so that the tables read without escapes.
QByteArray msg(QByteArray json)
{
    // Every single quote is turned, so a value in a table cannot itself contain an apostrophe.
    return json.replace('\'', '"');
}

// Arguments are in the page's units: hours of the day, which may lie outside 0 to 24, and levels
// in percent. The time of an effect is the hour at which its ramp ends, not its length; the
// receiver derives the ramp from it and the evening hour.
QByteArray manualProfileMessage(double wake, double evening, double bedtime, double warmthTime, double warmthLevel,
                                double dimmingTime, double dimmingLevel)
{
    const QJsonObject profile{
        {"schedule", QJsonObject{{"wake", wake}, {"evening", evening}, {"bedtime", bedtime}}},
        {"effects", QJsonObject{{"warmth", QJsonObject{{"time", warmthTime}, {"level", warmthLevel}}},
                                {"dimming", QJsonObject{{"time", dimmingTime}, {"level", dimmingLevel}}}}},
        {"effectsOffBy", 6},
    };
    return QJsonDocument(QJsonObject{{"type", "setManualProfile"}, {"profile", profile}}).toJson(QJsonDocument::Compact);
}

// Appends the example to the state and returns the same values, so that a test can compare the
// stored list with its own copy and address the example by id.
LearningExample storedExample(QuenmiraState &state, const QDateTime &at, int minute)
{
    LearningExample e;
    e.id = QUuid::createUuid();
    e.recordedAt = at;
    e.minuteOfDay = minute;
    e.warmth = 0.7;
    e.dimming = 0.2;
    e.recommendedWarmth = 0.55;
    e.recommendedDimming = 0.1;
    state.appendLearningExample(e);
    return e;
}

} // namespace

// The macro has to stand at global scope, after both enums are declared, which is why the unnamed
// namespace is closed above and reopened below. It lets the enums travel as test columns.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Update)

namespace {

// Checks how the message ended, after letting queued deliveries run.
void verifyEnding(PageBridgeRig &rig, Ending ending, const std::optional<QString> &signatureBefore)
{
    // A failed check returns from this helper only, not from the test that called it, so the call
    // belongs at the end of a test.
    switch (ending) {
    case Ending::forcedPush:
        // value(0) gives an empty string when nothing was sent, so a missing push shows up as a
        // failed comparison rather than an index out of range.
        QCOMPARE(rig.sink.functions().value(0), QStringLiteral("applyState"));
        QCOMPARE(rig.sink.last().payload.value(QStringLiteral("mode")).toString().isEmpty(), false);
        break;
    case Ending::recorded:
        QVERIFY2(rig.sink.scripts.isEmpty(), qPrintable(rig.sink.scripts.join(QStringLiteral("\n"))));
        // The signature must match the configuration as it is now, after the change. Comparing
        // with the earlier signature would not show that the new settings were recorded.
        QCOMPARE(rig.coordinator->lastConfigurationSignature(), rig.configurationText());
        // What follows the change sends at most the level.
        rig.settle();
        // Moves the rig's clock on, so that a push put off by a timer would also be caught. Had
        // the change not been recorded as sent, a full applyState could still follow here.
        rig.scheduler.advance(5s);
        rig.settle();
        QVERIFY2(!rig.sink.functions().contains(QStringLiteral("applyState")),
                 qPrintable(rig.sink.functions().join(QStringLiteral(","))));
        break;
    case Ending::nothing:
        QVERIFY2(rig.sink.scripts.isEmpty(), qPrintable(rig.sink.scripts.join(QStringLiteral("\n"))));
        // An unchanged signature means that the message did not claim the page to be up to date
        // with anything new.
        QCOMPARE(rig.coordinator->lastConfigurationSignature(), signatureBefore);
        break;
    }
}

} // namespace

// Each slot named with _data fills the table for the slot of the same name, which Qt Test runs
// once per row. The rig is a local of the test body, so every row starts from a fresh state and
// settings file contents do not depend on the row order.
class TestDailyCyclePageMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every message that touches settings: what it stores (read back from the settings file), how
    // the daily cycle takes it and how it ends towards the page.
    void messages_data()
    {
        // The mode travels as an int and is cast back to ComfortMode in the test body.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<Update>("update");
        QTest::addColumn<Ending>("ending");
        const int manual = int(ComfortMode::manual);
        const int automatic = int(ComfortMode::automatic);

        QTest::newRow("ready") << manual << msg("{'type':'ready'}") << QVariantMap{} << Update::none
                               << Ending::forcedPush;
        QTest::newRow("setMode") << manual << msg("{'type':'setMode','mode':'automatic'}")
                                 << QVariantMap{{StateKeys::comfortMode, "automatic"}} << Update::animated
                                 << Ending::forcedPush; // at 23:00 it opens the recording of corrections
        QTest::newRow("setLearning") << automatic
                                     << msg("{'type':'setLearning','enabled':true,'onboardingCompleted':true}")
                                     << QVariantMap{{StateKeys::learningEnabled, true},
                                                    {StateKeys::learningOnboardingCompleted, true}}
                                     << Update::none << Ending::forcedPush;
        // The test body switches room light off before posting, so the stored true can only come
        // from this message.
        QTest::newRow("setAmbientLight") << manual << msg("{'type':'setAmbientLight','enabled':true}")
                                         << QVariantMap{{StateKeys::ambientLightEnabled, true}} << Update::none
                                         << Ending::forcedPush;
        // Hours become minutes: wake 6.5 is 390, bedtime 23.5 is 1410, evening 20 is 1200 and is
        // stored as the start of both effects. The ramps are differences from the evening: 22 - 20
        // hours gives 120 minutes of warmth, 21.5 - 20 gives 90 of dimming. Levels go from percent
        // to fractions, 70 to 0.7.
        QTest::newRow("setManualProfile")
            << manual << manualProfileMessage(6.5, 20, 23.5, 22, 70, 21.5, 30)
            << QVariantMap{{StateKeys::wakeTimeMinutes, 390},
                           {StateKeys::scheduleBedtimeMinutes, 1410},
                           {StateKeys::dimmingEveningStartMinutes, 1200},
                           {StateKeys::warmthEveningStartMinutes, 1200},
                           {StateKeys::warmthRampUpDurationMinutes, 120},
                           {StateKeys::dimmingRampUpDurationMinutes, 90},
                           {StateKeys::warmthNightStrength, 0.7},
                           {StateKeys::dimmingNightStrength, 0.3}}
            << Update::immediate << Ending::recorded;
        // A bedtime of 24 wraps to minute 0, while 21.5 becomes 1290. These go to the automatic
        // keys, apart from the manual ones in the row above.
        QTest::newRow("setAutomaticSchedule")
            << automatic << msg("{'type':'setAutomaticSchedule','schedule':{'wake':7,'evening':21.5,'bedtime':24}}")
            << QVariantMap{{StateKeys::automaticWakeTimeMinutes, 420},
                           {StateKeys::automaticEveningStartMinutes, 1290},
                           {StateKeys::automaticBedtimeMinutes, 0}}
            << Update::immediate << Ending::recorded;
        // A preview changes the level at once but is no setting, so neither a push nor a new
        // signature follows.
        QTest::newRow("previewMax") << manual
                                    << msg("{'type':'previewMax','enabled':true,'warmth':1.5,'dimming':0.5}")
                                    << QVariantMap{} << Update::immediate << Ending::nothing;
        QTest::newRow("clearLearningPreview") << manual << msg("{'type':'clearLearningPreview'}")
                                              << QVariantMap{} << Update::none << Ending::nothing;
    }
    void messages()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, message);
        QFETCH(QVariantMap, stored);
        QFETCH(Update, update);
        QFETCH(Ending, ending);

        PageBridgeRig rig{ComfortMode(mode)};
        // Room light off, so that its status stays put and only the message's own pushes show.
        rig.state->setAmbientLightEnabled(false);
        rig.cycle.updateAmbientLightSettings(rig.state->ambientLightSettings(), DailyCycleUpdatePolicy::immediate);
        rig.makeReady();
        // Taken once the page is ready, so that differences found later come from the message and
        // not from the setup.
        const ComfortLevel before = rig.engine.currentLevel();
        const std::optional<QString> signatureBefore = rig.coordinator->lastConfigurationSignature();
        rig.post(message);

        // A second reader on the same file, opened after the message, sees what was really
        // written. A row with an empty map makes no claim about the file.
        UserDefaults file(rig.path);
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QVERIFY2(file.object(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(" = ") + file.object(it.key()).toString()));

        const DailyCycleSnapshot snapshot = rig.cycle.snapshot();
        switch (update) {
        case Update::none:
            break;
        case Update::animated:
            // An animated change is caught at its first moment: the transition is active, yet the
            // engine still shows the old level because the clock has not moved.
            QVERIFY(snapshot.isComfortTransitionActive);
            QCOMPARE(rig.engine.currentLevel(), before); // the fade has just begun
            break;
        case Update::immediate:
            QVERIFY(!snapshot.isComfortTransitionActive);
            QCOMPARE(rig.engine.currentLevel(), snapshot.targetLevel);
            // Without this, a message that did nothing would pass too, since the engine would
            // already be at the old target.
            QVERIFY(rig.engine.currentLevel() != before);
            break;
        }
        verifyEnding(rig, ending, signatureBefore);
    }

    void previewMaxClampsAndEnds()
    {
        // ComfortLevel lists dimming first and warmth second, the reverse of the order in the
        // messages. Warmth 1.5 is cut to 1.0 and dimming 1e308 to its lower ceiling of 0.8, giving
        // {0.8, 1.0}.
        PageBridgeRig rig;
        rig.makeReady();
        rig.post(msg("{'type':'previewMax','enabled':true,'warmth':1.5,'dimming':1e308}"));
        QCOMPARE(rig.engine.currentLevel(), (ComfortLevel{0.8, 1.0}));
        rig.post(msg("{'type':'previewMax','enabled':true}")); // no levels: the zero level
        // A preview of the zero level is still a preview. It differs from the empty optional
        // below, which means that none is running.
        QCOMPARE(rig.cycle.previewLevel(), std::optional(ComfortLevel{0, 0}));
        rig.post(msg("{'type':'previewMax','enabled':'true'}")); // not a Boolean: ends it
        QVERIFY(!rig.cycle.previewLevel());
    }

    void learningCorrectionFromThePage()
    {
        // Starts in Automatic with Learning on, the setup in which a correction is accepted.
        // Warmth -0.1 is raised to 0 and dimming 1.2 cut to 0.8, so the pending level reads {0.8,
        // 0.0}.
        PageBridgeRig rig(ComfortMode::automatic, true);
        rig.makeReady();
        rig.post(msg("{'type':'learningPreview','warmth':-0.1,'dimming':1.2,'effect':'warmth'}"));
        QVERIFY(rig.session.pendingAdjustment());
        QCOMPARE(rig.session.pendingAdjustment()->level, (ComfortLevel{0.8, 0.0}));
        // Both levels arrive in the message, but only the effect it names is marked as changed by
        // the user.
        QVERIFY(rig.session.pendingAdjustment()->changedWarmth);
        QVERIFY(!rig.session.pendingAdjustment()->changedDimming);
        QCOMPARE(rig.engine.currentLevel(), (ComfortLevel{0.8, 0.0})); // previewed at once

        rig.post(msg("{'type':'learningPreview','warmth':0.9,'dimming':0.3,'effect':'brightness'}"));
        QVERIFY(rig.session.pendingAdjustment()->changedDimming); // any other effect marks both

        // Drops the calls caused by the previews, so that the first function found next belongs to
        // the commit.
        rig.sink.clear();
        rig.post(msg("{'type':'commitLearningExample'}"));
        QCOMPARE(rig.sink.functions().value(0), QStringLiteral("applyState"));
        QCOMPARE(rig.reloadedState()->learningExamples().size(), 1);
        // The state push must be there as soon as the message has been handled; the confirmation
        // card is looked for only after queued deliveries have run.
        rig.settle();
        QVERIFY(rig.sink.functions().contains(QStringLiteral("showLearningConfirmation")));
    }

    void learningPreviewRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("suppressed");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("manual mode") << int(ComfortMode::manual) << false
                                     << msg("{'type':'learningPreview','warmth':0.9,'dimming':0.3}");
        QTest::newRow("paused") << int(ComfortMode::automatic) << true
                                << msg("{'type':'learningPreview','warmth':0.9,'dimming':0.3}");
        // Numbers in strings are not converted. The whole message is refused although its dimming
        // value is good.
        QTest::newRow("warmth as a string") << int(ComfortMode::automatic) << false
                                            << msg("{'type':'learningPreview','warmth':'0.9','dimming':0.3}");
        // JSON has no NaN, and a page's JSON.stringify writes null for it, so null must not be
        // read as level 0.
        QTest::newRow("dimming null (NaN from the page)")
            << int(ComfortMode::automatic) << false << msg("{'type':'learningPreview','warmth':0.9,'dimming':null}");
    }
    void learningPreviewRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, suppressed);
        QFETCH(QByteArray, message);
        PageBridgeRig rig(ComfortMode::automatic, true);
        rig.makeReady();
        // A correction is already pending when the refused message comes, so the checks below show
        // that it is gone as well, not merely that no new one was made.
        QVERIFY(rig.session.submit({0.3, 0.3}, true, true, LearningAdjustmentSource::direct));
        // The row's state is applied only after the submit. Starting the rig paused or in Manual
        // would leave no pending correction to look at.
        rig.state->setEffectSuppressed(suppressed);
        if (ComfortMode(mode) == ComfortMode::manual)
            rig.state->setComfortMode(ComfortMode::manual);
        rig.post(message);
        QVERIFY(!rig.session.pendingAdjustment());
        QVERIFY(!rig.cycle.previewLevel());
    }

    void undoLearningExample_data()
    {
        QTest::addColumn<QString>("id"); // "first", "newest", or a literal JSON value
        QTest::addColumn<int>("removed"); // index of the removed example, -1 for none
        QTest::addColumn<bool>("handled");
        // The test body sends the first example's id in upper case, the form in which the page
        // gets ids, so matching must not depend on case.
        QTest::newRow("by id, in capitals") << "first" << 0 << true;
        QTest::newRow("no id: the newest") << "" << 2 << true;
        QTest::newRow("null id: the newest") << "null" << 2 << true;
        // A well-formed id that matches nothing still counts as handled: no example goes, but the
        // state is pushed so that the page can drop a stale entry.
        QTest::newRow("unknown UUID: none") << "'00000000-0000-4000-8000-000000000000'" << -1 << true;
        // A present but malformed id must not fall back to the newest example, as a missing or
        // null one does; otherwise a bad message would delete something.
        QTest::newRow("not a UUID: ignored") << "'newest'" << -1 << false;
        QTest::newRow("a number: ignored") << "42" << -1 << false;
        // QUuid itself reads the form in braces, so this row holds the message to the plain form.
        QTest::newRow("UUID in braces: ignored") << "braces" << -1 << false;
    }
    void undoLearningExample()
    {
        QFETCH(QString, id);
        QFETCH(int, removed);
        QFETCH(bool, handled);
        PageBridgeRig rig(ComfortMode::automatic, true);
        const QDateTime now = rig.scheduler.wallNow();
        QList<LearningExample> examples;
        // Builds the list from oldest to newest: 1800, 1200 and 600 seconds before now, at minutes
        // 1320, 1321 and 1322. Index 2 is therefore the newest, the one removed when no id is
        // given.
        for (int i = 0; i < 3; ++i)
            examples << storedExample(*rig.state, now.addSecs(-600 * (3 - i)), 22 * 60 + i);
        rig.makeReady();

        // The id column is pasted in three ways: the words first and braces stand for a real id,
        // an empty text leaves the key out, and other text goes in as raw JSON. That is how null
        // and 42 arrive unquoted.
        QByteArray message = "{'type':'undoLearningExample'";
        if (id == QStringLiteral("first"))
            message += ",'id':'" + examples.first().id.toString(QUuid::WithoutBraces).toUpper().toUtf8() + "'";
        else if (id == QStringLiteral("braces"))
            message += ",'id':'" + examples.first().id.toString().toUtf8() + "'";
        else if (!id.isEmpty())
            message += ",'id':" + id.toUtf8();
        message += "}";
        // Set up just before the message, so that it counts only signals that the message causes.
        QSignalSpy applied(&rig.cycle, &DailyCycleController::snapshotChanged);
        rig.post(msg(message));

        QList<LearningExample> expected = examples;
        if (removed >= 0)
            expected.removeAt(removed);
        // The same list must be found in three places: the live state, a state loaded anew from
        // the file, and the daily cycle's own copy.
        QCOMPARE(rig.state->learningExamples(), expected);
        QCOMPARE(rig.reloadedState()->learningExamples(), expected);
        QCOMPARE(rig.cycle.learningExamples(), expected);
        QCOMPARE(rig.sink.functions(), handled ? QStringList{"applyState"} : QStringList{});
        if (!handled)
            QVERIFY(applied.isEmpty()); // an ignored message does not reach the daily cycle
    }

    void setLearningExampleImportance()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        const LearningExample e = storedExample(*rig.state, rig.scheduler.wallNow().addSecs(-60), 22 * 60 + 59);
        rig.makeReady();
        const QByteArray id = e.id.toString(QUuid::WithoutBraces).toUpper().toUtf8();

        rig.post(msg("{'type':'setLearningExampleImportance','id':'" + id + "','importance':'important'}"));
        QCOMPARE(rig.reloadedState()->learningExamples().first().importance, LearningImportance::important);
        QCOMPARE(rig.cycle.learningExamples().first().importance, LearningImportance::important);
        // Here the card comes before the state push, the opposite of the order checked after
        // commitLearningExample. The comparison of the whole list fixes both the order and the
        // absence of further calls.
        QCOMPARE(rig.sink.functions(), (QStringList{"showLearningConfirmation", "applyState"}));
        QCOMPARE(rig.sink.calls().first().payload[QStringLiteral("importance")].toString(), QStringLiteral("important"));

        // Importance names are matched with case, so Important is not important.
        rig.sink.clear(); // an unknown name: nothing at all
        rig.post(msg("{'type':'setLearningExampleImportance','id':'" + id + "','importance':'Important'}"));
        QVERIFY(rig.sink.scripts.isEmpty());

        // An example that is gone: the state is pushed, no card.
        rig.post(msg("{'type':'setLearningExampleImportance','id':'00000000-0000-4000-8000-000000000000','importance':'normal'}"));
        QCOMPARE(rig.sink.functions(), QStringList{"applyState"});
    }

    void setLearningDefaults()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        // The second argument marks the onboarding as completed, which the check further down
        // relies on.
        rig.state->setLearningEnabled(true, true);
        rig.makeReady();
        QVERIFY(rig.session.submit({0.3, 0.3}, true, true, LearningAdjustmentSource::direct));
        // The two missing keys are treated differently: a missing enabled means false, while a
        // missing onboardingCompleted keeps the stored value. Turning Learning off also drops the
        // pending correction.
        rig.post(msg("{'type':'setLearning'}")); // no "enabled": off
        QVERIFY(!rig.state->isLearningEnabled());
        QVERIFY(rig.state->hasCompletedLearningOnboarding()); // left as it was
        QVERIFY(!rig.session.pendingAdjustment());
        QVERIFY(!rig.cycle.learningEnabled());
    }

    // Malformed messages: nothing stored, nothing sent, nothing cancelled.
    void malformedMessagesChangeNothing_data()
    {
        // The column holds a QJsonValue rather than text because some bodies are not objects at
        // all.
        QTest::addColumn<QJsonValue>("body");
        // Text that fails to parse turns into an empty object here, and the row would then test a
        // missing type instead of its own case. New rows need valid JSON.
        const auto parse = [](const char *json) { return QJsonValue(QJsonDocument::fromJson(msg(json)).object()); };
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("ready"));
        QTest::newRow("an array") << QJsonValue(QJsonArray{QStringLiteral("ready")});
        QTest::newRow("no type") << parse("{'mode':'automatic'}");
        QTest::newRow("type not a string") << parse("{'type':1}");
        QTest::newRow("unknown type") << parse("{'type':'setEnabled','enabled':false}");
        QTest::newRow("type in capitals") << parse("{'type':'SetMode','mode':'automatic'}");
        QTest::newRow("mode in capitals") << parse("{'type':'setMode','mode':'Automatic'}");
        QTest::newRow("mode missing") << parse("{'type':'setMode'}");
        QTest::newRow("profile not an object") << parse("{'type':'setManualProfile','profile':[1,2]}");
        // A profile is taken whole or not at all: the schedule is complete and valid here, but it
        // must not be stored without the effects.
        QTest::newRow("profile without effects")
            << parse("{'type':'setManualProfile','profile':{'schedule':{'wake':6,'evening':20,'bedtime':23}}}");
        QTest::newRow("profile level as a string")
            << parse("{'type':'setManualProfile','profile':{'schedule':{'wake':6,'evening':20,'bedtime':23},'effects':{'warmth':{'time':22,'level':'70'},'dimming':{'time':22,'level':30}}}}");
        QTest::newRow("profile time null (NaN)")
            << parse("{'type':'setManualProfile','profile':{'schedule':{'wake':null,'evening':20,'bedtime':23},'effects':{'warmth':{'time':22,'level':70},'dimming':{'time':22,'level':30}}}}");
        // 1e300 hours is a finite number, so a check for NaN and infinity alone would let it
        // through to a conversion that no int can hold.
        QTest::newRow("profile time too large")
            << parse("{'type':'setManualProfile','profile':{'schedule':{'wake':6,'evening':20,'bedtime':23},'effects':{'warmth':{'time':1e300,'level':70},'dimming':{'time':22,'level':30}}}}");
        QTest::newRow("schedule missing") << parse("{'type':'setAutomaticSchedule'}");
        QTest::newRow("schedule bedtime missing")
            << parse("{'type':'setAutomaticSchedule','schedule':{'wake':7,'evening':20}}");
        // This one is finite as sent, but multiplied by 60 it exceeds the range of a double and
        // becomes infinite.
        QTest::newRow("schedule hour huge")
            << parse("{'type':'setAutomaticSchedule','schedule':{'wake':7,'evening':1.7e308,'bedtime':23}}");
        QTest::newRow("importance without id") << parse("{'type':'setLearningExampleImportance','importance':'normal'}");
        // The type is a string of 1,048,576 characters, which must be turned away like any other
        // unknown type.
        QTest::newRow("oversized type") << QJsonValue(QJsonObject{{"type", QString(1 << 20, QLatin1Char('r'))}});
    }
    void malformedMessagesChangeNothing()
    {
        QFETCH(QJsonValue, body);
        PageBridgeRig rig(ComfortMode::manual, true);
        rig.makeReady();
        // A running preview makes an unwanted cancel visible at the end of the test. Its own
        // effects are settled and cleared from the sink before the message is sent.
        rig.cycle.setPreviewLevel(ComfortLevel{0.1, 0.1});
        rig.settle();
        rig.sink.clear();
        QFile file(rig.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw bytes are compared, so a rewrite that alters anything in the file fails, even in
        // keys that no settings field shows.
        const QByteArray storedBefore = file.readAll();
        file.close();
        const DailyCycleSettings settingsBefore = rig.state->comfortSettings();

        // Calls the coordinator directly because a body may be a string or an array. The handler
        // name is the right one, so only the body can be the reason for the refusal.
        rig.coordinator->receiveScriptMessage(QStringLiteral("quenmira"), body);
        rig.settle();

        // Opened again by path, so that the file now in place is read even if a write had replaced
        // the earlier one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), storedBefore);
        QCOMPARE(rig.state->comfortSettings(), settingsBefore);
        QVERIFY(rig.sink.scripts.isEmpty());
        QCOMPARE(rig.cycle.previewLevel(), std::optional(ComfortLevel{0.1, 0.1}));
    }

    void otherHandlerNamesAreIgnored()
    {
        PageBridgeRig rig;
        // The body is a valid ready message and the handler name differs only in its capital
        // letter, so the page staying unready shows that names are compared with case.
        rig.coordinator->receiveScriptMessage(QStringLiteral("Quenmira"), QJsonObject{{"type", "ready"}});
        QVERIFY(!rig.coordinator->isReady());
    }

    void normalizedMinute_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<int>("minute"); // -1: cannot be converted
        // 7.125 hours are 427.5 minutes, rounded to 428. In the next row -0.75 minutes round to
        // -1, which wraps to 1439, so rounding comes before wrapping.
        QTest::newRow("7.125 h rounds half up") << 7.125 << 428;
        QTest::newRow("-0.0125 h rounds half away from zero") << -0.0125 << 1439;
        QTest::newRow("25.5 h") << 25.5 << 90;
        QTest::newRow("-0.5 h") << -0.5 << 1410;
        QTest::newRow("24 h") << 24.0 << 0;
        // 169 hours are 10140 minutes; seven whole days take away 10080 and leave 60.
        QTest::newRow("a week on") << 24.0 * 7 + 1 << 60;
        QTest::newRow("infinite") << qInf() << -1;
        QTest::newRow("NaN") << qQNaN() << -1;
        QTest::newRow("beyond any day count") << 1e300 << -1;
    }
    void normalizedMinute()
    {
        QFETCH(double, hours);
        QFETCH(int, minute);
        const std::optional<int> result = DailyCycleWebViewCoordinator::normalizedMinute(hours);
        // A converted minute lies in 0 to 1439, so -1 cannot be mistaken for a real result.
        QCOMPARE(result.value_or(-1), minute);
    }

    // Ramps come from the page's hours before wrapping and are clamped to 0..180; levels are percent.
    void manualProfileConversion_data()
    {
        QTest::addColumn<double>("evening");
        QTest::addColumn<double>("warmthTime");
        QTest::addColumn<double>("warmthLevel");
        QTest::addColumn<double>("dimmingLevel");
        QTest::addColumn<int>("warmthRamp");
        QTest::addColumn<double>("storedWarmth");
        QTest::addColumn<double>("storedDimming");
        QTest::addColumn<bool>("asSent");
        // 23.5 - 21 hours is 150 minutes, within the limit. The next row's 25 - 21 gives 240, cut
        // to 180, and 20 - 21 gives -60, raised to 0.
        QTest::newRow("23.5 after 21") << 21.0 << 23.5 << 55.0 << 40.0 << 150 << 0.55 << 0.4 << true;
        QTest::newRow("past midnight, clamped") << 21.0 << 25.0 << 55.0 << 40.0 << 180 << 0.55 << 0.4 << false;
        QTest::newRow("before the evening") << 21.0 << 20.0 << 55.0 << 40.0 << 0 << 0.55 << 0.4 << false;
        // 0.5 - 23 is -22.5 hours and ends as a ramp of 0. Wrapping first would have made it 1.5
        // hours, or 90 minutes.
        QTest::newRow("sent wrapped, taken before wrapping") << 23.0 << 0.5 << 55.0 << 40.0 << 0 << 0.55 << 0.4 << false;
        QTest::newRow("dimming level clamped") << 21.0 << 22.0 << 55.0 << 95.0 << 60 << 0.55 << 0.8 << false;
        QTest::newRow("negative level clamped") << 21.0 << 22.0 << -5.0 << 40.0 << 60 << 0.0 << 0.4 << false;
    }
    void manualProfileConversion()
    {
        QFETCH(double, evening);
        QFETCH(double, warmthTime);
        QFETCH(double, warmthLevel);
        QFETCH(double, dimmingLevel);
        QFETCH(int, warmthRamp);
        QFETCH(double, storedWarmth);
        QFETCH(double, storedDimming);
        QFETCH(bool, asSent);
        PageBridgeRig rig;
        rig.makeReady();
        // The dimming time is always one hour after the evening, so its ramp stays at 60 and only
        // the warmth ramp varies. Bedtime 23.75 is minute 1425.
        rig.post(manualProfileMessage(7, evening, 23.75, warmthTime, warmthLevel, evening + 1, dimmingLevel));

        const auto reloaded = rig.reloadedState();
        const DailyCycleSettings &s = reloaded->comfortSettings();
        QCOMPARE(s.warmth.rampUpDurationMinutes, warmthRamp);
        QCOMPARE(s.dimming.rampUpDurationMinutes, 60);
        QCOMPARE(s.warmth.nightStrength, storedWarmth);
        QCOMPARE(s.dimming.nightStrength, storedDimming);
        QCOMPARE(s.bedtimeMinutes, 23 * 60 + 45);
        QCOMPARE(rig.cycle.settings(), rig.state->comfortSettings());
        // A clamped edit is redrawn from what was stored; an exact one is recorded as sent.
        if (asSent) {
            // Nothing was altered, so the page already shows what is stored and sending it back is
            // needless.
            QVERIFY(rig.sink.scripts.isEmpty());
            QCOMPARE(rig.coordinator->lastConfigurationSignature(), rig.configurationText());
        } else {
            QCOMPARE(rig.sink.functions(), QStringList{"applyState"});
            // The time sent back is the evening plus the stored ramp: for 25 after 21, the page
            // gets 21 + 180 / 60 = 24, not the 25 it sent.
            QCOMPARE(rig.sink.last().payload[QStringLiteral("manual")][QStringLiteral("effects")][QStringLiteral("warmth")]
                         [QStringLiteral("time")].toDouble(),
                     evening + warmthRamp / 60.0);
        }
    }

    // A schedule the store refuses leaves everything as it was and redraws the page from the store.
    void refusedSchedules_data()
    {
        QTest::addColumn<QByteArray>("message");
        // Bedtime 23 to wake 3 is four hours, the 240 minutes in the row name.
        QTest::newRow("manual: a 240-minute night")
            << manualProfileMessage(3, 19, 23, 21, 90, 21, 50);
        QTest::newRow("manual: evening equal to the wake time")
            << manualProfileMessage(7, 7, 23, 9, 90, 9, 50);
        QTest::newRow("automatic: evening after bedtime")
            << msg("{'type':'setAutomaticSchedule','schedule':{'wake':7,'evening':23.5,'bedtime':23}}");
    }
    void refusedSchedules()
    {
        QFETCH(QByteArray, message);
        // Automatic is the active mode in all rows, so the manual profiles are refused even though
        // they are not the ones in use.
        PageBridgeRig rig(ComfortMode::automatic);
        rig.makeReady();
        const DailyCycleSettings before = rig.state->comfortSettings();
        const ComfortLevel shown = rig.engine.currentLevel();
        rig.post(message);
        QCOMPARE(rig.state->comfortSettings(), before);
        QCOMPARE(rig.reloadedState()->comfortSettings(), before);
        QCOMPARE(rig.engine.currentLevel(), shown);
        QCOMPARE(rig.sink.functions(), QStringList{"applyState"});
        // The manual profile in the push must be the one built from the settings before the
        // message, so the page loses its refused edit.
        QCOMPARE(rig.sink.last().payload[QStringLiteral("manual")].toObject(),
                 DailyCyclePagePayloads::profilePayload(before, false, std::nullopt));
    }

    void messagesBeforeReadinessTakeEffectSilently()
    {
        PageBridgeRig rig;
        // The page has not reported ready yet. The setting is stored all the same, but no script
        // may go to a page that cannot receive it; the push after ready then carries the new
        // value.
        rig.post(msg("{'type':'setAmbientLight','enabled':false}"));
        rig.settle();
        QVERIFY(rig.sink.scripts.isEmpty());
        QVERIFY(!rig.reloadedState()->ambientLightSettings().isEnabled);
        rig.post(msg("{'type':'ready'}"));
        QCOMPARE(rig.sink.last().payload[QStringLiteral("ambientLight")][QStringLiteral("enabled")], QJsonValue(false));
    }
};

// Runs with a core application only, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDailyCyclePageMessages)
#include "tst_DailyCyclePageMessages.moc"
