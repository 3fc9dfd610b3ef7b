/*
 * Runs the coordinator against a rig whose clock moves only on request and whose sink records the
 * scripts meant for the page. Input comes from two sides: post() brings in messages as the page
 * would send them, while calls on the store, the cycle and the session change things behind the
 * page's back. Changes of the second kind may be queued, so settle() has to run before the sink is
 * read, above all where nothing is expected in it. The cases follow the coordinator's life, from
 * the silence before the page is ready, through full states and level updates, to shutdown and
 * destruction.
 */
#include "settingswindows/dailycyclebridge/PageBridgeRig.h"

#include <QTest>

#include <algorithm>

using namespace quenmira;
using namespace quenmira::test;
using namespace std::chrono_literals;

class TestDailyCycleWebViewCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Changes made before the page is ready are carried out but not saved up as scripts. The first
    // push therefore holds the state as it is at that moment, not a replay of what happened
    // before.
    void nothingIsSentBeforeTheFirstFullPush()
    {
        PageBridgeRig rig;
        rig.scheduler.advance(15s); // three ticks, each publishing a snapshot
        rig.cycle.setPreviewLevel(ComfortLevel{0.3, 0.6});
        rig.post(QByteArray(R"({"type":"setAmbientLight","enabled":false})")); // performed, not answered
        rig.settle();
        // Both signatures being unset shows that nothing was recorded as sent either. A signature
        // set too early would let the first real push be taken for a repetition.
        QVERIFY(rig.sink.scripts.isEmpty());
        QVERIFY(!rig.coordinator->lastConfigurationSignature());
        QVERIFY(!rig.coordinator->lastCurrentSignature());
        QCOMPARE(rig.state->ambientLightSettings().isEnabled, false);

        // Ready: the whole state with the level of this moment, and both signatures.
        rig.coordinator->pageDidFinishLoading();
        QCOMPARE(rig.sink.functions(), QStringList{"applyState"});
        const QJsonObject sent = rig.sink.last().payload;
        // The cycle works in fractions and the page in whole percents, so the preview of 0.3 and
        // 0.6 arrives as 30 and 60.
        QCOMPARE(sent[QStringLiteral("current")].toObject(), (QJsonObject{{"dimming", 30}, {"warmth", 60}}));
        QCOMPARE(sent[QStringLiteral("ambientLight")][QStringLiteral("enabled")], QJsonValue(false));
        // The configuration signature is the text of the full state without "current". A level
        // that merely moves therefore leaves it unchanged and does not cause another full state.
        QJsonObject configuration = sent;
        configuration.remove(QStringLiteral("current"));
        QCOMPARE(rig.coordinator->lastConfigurationSignature(), DailyCyclePagePayloads::jsonText(configuration));
        // The second signature covers the on/off switch as well as the level, so flipping the
        // switch at an unchanged level still counts as news.
        QCOMPARE(rig.coordinator->lastCurrentSignature(),
                 QStringLiteral(R"({"current":{"dimming":30,"warmth":60},"enabled":true})"));
        // QJsonObject keeps its keys sorted, which puts "ambientLight" first and makes comparing
        // texts dependable. The "?." turns the call into nothing when the page has not defined its
        // object yet.
        QVERIFY(rig.sink.scripts.first().startsWith(QStringLiteral("window.QuenmiraNative?.applyState({\"ambientLight\":")));
    }

    // The second way to become ready, without pageDidFinishLoading(). The repeated message must
    // send again although no signature has changed, because a reloaded page has lost what it was
    // told.
    void readyMessageAlsoStartsThePushes()
    {
        PageBridgeRig rig;
        rig.post(QByteArray(R"({"type":"ready"})"));
        QCOMPARE(rig.sink.functions(), QStringList{"applyState"});
        rig.post(QByteArray(R"({"type":"ready"})")); // a reload: the whole state again
        QCOMPARE(rig.sink.functions(), (QStringList{"applyState", "applyState"}));
    }

    void applyCurrentOnlyWhenItsTextChanges()
    {
        PageBridgeRig rig;
        rig.makeReady();
        // Two ticks at one every five seconds. Each brings a snapshot whose text equals the
        // recorded one.
        rig.scheduler.advance(10s);
        rig.settle();
        QVERIFY2(rig.sink.scripts.isEmpty(), "same level, same switch: nothing");

        rig.cycle.setPreviewLevel(ComfortLevel{0.25, 0.5});
        rig.settle();
        // Comparing the complete script pins the format: 0.25 and 0.5 become 25 and 50, and the
        // level travels without the rest of the configuration.
        QCOMPARE(rig.sink.scripts,
                 QStringList{R"(window.QuenmiraNative?.applyCurrent({"current":{"dimming":25,"warmth":50},"enabled":true});)"});
        rig.scheduler.advance(5s);
        rig.settle();
        QCOMPARE(rig.sink.scripts.size(), 1);
    }

    // A change made elsewhere (here the manual night level, from automation) reaches the page as one
    // full state; the snapshot delivery that follows finds the level already sent.
    void configurationChangedElsewhereSendsTheWholeState()
    {
        PageBridgeRig rig;
        rig.makeReady();
        rig.state->setWarmthNightStrength(0.9);
        // The cycle is given the new settings as well, so a changed configuration and a new
        // snapshot are both on their way when settle() runs.
        rig.cycle.updateSettings(rig.state->comfortSettings(), DailyCycleUpdatePolicy::immediate);
        rig.settle();
        // The list must hold exactly one entry. A following applyCurrent would repeat the level
        // that the full state has just carried.
        QVERIFY2(rig.sink.functions() == QStringList{"applyState"}, qPrintable(rig.sink.scripts.join(QStringLiteral("\n"))));
        QCOMPARE(rig.sink.last().payload[QStringLiteral("manual")][QStringLiteral("effects")][QStringLiteral("warmth")]
                     [QStringLiteral("level")].toDouble(),
                 90.0);
        QCOMPARE(rig.sink.last().payload[QStringLiteral("current")].toObject(),
                 rig.coordinator->payloads().currentLevelPayload());
    }

    // The page draws its own mode switch and schedule edit at once, but not what follows from them
    // (at 23:00, whether a correction can be recorded tonight): that comes with the whole state,
    // after which the page and the record of what it was sent agree.
    void whatFollowsFromThePagesOwnEditIsSent_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("recordingAvailable");
        QTest::newRow("Automatic in the evening") << int(ComfortMode::manual)
                                                  << QByteArray(R"({"type":"setMode","mode":"automatic"})") << true;
        QTest::newRow("Manual in the evening") << int(ComfortMode::automatic)
                                               << QByteArray(R"({"type":"setMode","mode":"manual"})") << false;
        // The schedule is in hours: 23.5 is 23:30, still ahead of the rig's 23:00, so recording
        // closes. A bedtime of 24.5 is half past midnight, counted on past 24.
        QTest::newRow("the evening starts later")
            << int(ComfortMode::automatic)
            << QByteArray(R"({"type":"setAutomaticSchedule","schedule":{"wake":7,"evening":23.5,"bedtime":24.5}})")
            << false;
    }
    void whatFollowsFromThePagesOwnEditIsSent()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, message);
        QFETCH(bool, recordingAvailable);
        PageBridgeRig rig{ComfortMode(mode), true};
        // Room light off, so that its status stays put and only the message's own pushes show.
        rig.state->setAmbientLightEnabled(false);
        // makeReady() leaves the sink empty, so whatever is found after post() was caused by the
        // message.
        rig.makeReady();
        rig.post(message);
        QVERIFY2(rig.sink.functions() == QStringList{"applyState"}, qPrintable(rig.sink.scripts.join(QStringLiteral("\n"))));
        const QJsonObject sent = rig.sink.last().payload;
        QCOMPARE(sent[QStringLiteral("learning")][QStringLiteral("recordingAvailable")], QJsonValue(recordingAvailable));
        QCOMPARE(sent[QStringLiteral("mode")].toString(),
                 rig.state->comfortSettings().mode == ComfortMode::automatic ? QStringLiteral("automatic")
                                                                             : QStringLiteral("manual"));
        // The record has to match the configuration after the edit. If it still held the older
        // text, the next comparison would send the same state again.
        QCOMPARE(rig.coordinator->lastConfigurationSignature(), rig.configurationText());

        rig.sink.clear();
        rig.settle();
        rig.scheduler.advance(5s);
        rig.settle();
        // Only another full state is ruled out here. An applyCurrent may still come, since a new
        // mode or schedule can move the level.
        QVERIFY2(!rig.sink.functions().contains(QStringLiteral("applyState")),
                 qPrintable(rig.sink.functions().join(QStringLiteral(","))));
    }

    // The evening arriving opens the recording of corrections on the page too.
    void theEveningReachesThePage()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        // The evening is set to 23:10, in minutes of the day (1390). At 23:00 it has not begun,
        // and the 15 minutes below take the clock to 23:15.
        QVERIFY(rig.state->setAutomaticSchedule(30, 7 * 60, 23 * 60 + 10));
        rig.makeReady();
        QVERIFY(rig.coordinator->lastConfigurationSignature()->contains(QStringLiteral(R"("recordingAvailable":false)")));
        rig.scheduler.advance(15min);
        rig.settle();
        const QList<PageCall> calls = rig.sink.calls();
        // The search runs backwards because level updates may surround the full state, and the
        // last one is what the page ends up showing.
        const auto state = std::find_if(calls.rbegin(), calls.rend(),
                                        [](const PageCall &call) { return call.function == QStringLiteral("applyState"); });
        QVERIFY(state != calls.rend());
        QCOMPARE(state->payload[QStringLiteral("learning")][QStringLiteral("recordingAvailable")], QJsonValue(true));
    }

    // A tray that appears after the window opened changes the page's hint at once; only a change sends.
    void aTrayThatAppearsReachesThePage()
    {
        PageBridgeRig rig;
        bool tray = false;
        // Set before makeReady(), so the first full state already says there is no tray. The first
        // notification then finds the same answer and sends nothing.
        rig.coordinator->setTrayAvailability([&tray] { return tray; });
        rig.makeReady();
        rig.coordinator->trayAvailabilityChanged();
        QVERIFY(rig.sink.scripts.isEmpty());
        tray = true;
        rig.coordinator->trayAvailabilityChanged();
        QCOMPARE(rig.sink.functions(), QStringList{"applyState"});
        QCOMPARE(rig.sink.last().payload[QStringLiteral("trayAvailable")], QJsonValue(true));
    }

    void roomLightAndPendingCorrectionForceTheWholeState()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        rig.makeReady();
        QVERIFY(rig.ambient->answer(AmbientLightProviderResult::unavailable()));
        rig.settle();
        QVERIFY(rig.sink.functions().contains(QStringLiteral("applyState")));

        rig.sink.clear();
        QVERIFY(rig.session.submit({0.2, 0.7}, true, false, LearningAdjustmentSource::direct));
        rig.settle();
        // The full state has to come first, so that the page knows of the pending correction
        // before any mere level update.
        QCOMPARE(rig.sink.functions().first(), QStringLiteral("applyState"));
        QCOMPARE(rig.sink.calls().first().payload[QStringLiteral("learning")][QStringLiteral("pending")], QJsonValue(true));
    }

    void committedCorrectionShowsItsConfirmationThenTheState()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        rig.makeReady();
        QVERIFY(rig.session.submit({0.2, 0.8}, true, false, LearningAdjustmentSource::direct));
        rig.settle();
        rig.sink.clear();
        rig.scheduler.advance(10s); // the commit deadline
        // The example is in the store before settle() runs, so the commit itself does not wait for
        // the page to be told.
        QCOMPARE(rig.state->learningExamples().size(), 1);
        rig.settle();
        const QStringList functions = rig.sink.functions();
        const qsizetype confirmation = functions.indexOf(QStringLiteral("showLearningConfirmation"));
        QVERIFY2(confirmation >= 0, qPrintable(functions.join(QStringLiteral(","))));
        QCOMPARE(functions.count(QStringLiteral("showLearningConfirmation")), 1);
        // The state must directly follow the card, with no level update between the two.
        QCOMPARE(functions.value(confirmation + 1), QStringLiteral("applyState"));
        const QJsonObject card = rig.sink.calls().at(confirmation).payload;
        // The card names the stored example by its id, in upper case and without braces.
        QCOMPARE(card[QStringLiteral("id")].toString(),
                 rig.state->learningExamples().first().id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(card[QStringLiteral("hour")].toDouble(), 23.0);
    }

    void correctionCommittedBeforeTheWindowOpenedShowsNoCard()
    {
        PageBridgeRig rig(ComfortMode::automatic, true);
        // With the coordinator gone, the correction is submitted and committed unseen, and
        // openPage() then makes a new one. A card belongs to a commit that happens while the
        // window is there, not to examples found in the store.
        rig.coordinator.reset();
        QVERIFY(rig.session.submit({0.2, 0.8}, true, false, LearningAdjustmentSource::direct));
        QVERIFY(rig.session.commitPending());
        rig.openPage();
        rig.coordinator->pageDidFinishLoading();
        rig.settle();
        QVERIFY(!rig.sink.functions().contains(QStringLiteral("showLearningConfirmation")));
    }

    void shutdownEndsEverythingOnce()
    {
        PageBridgeRig rig;
        rig.makeReady();
        rig.cycle.setPreviewLevel(ComfortLevel{0.3, 0.3}); // queued before the close
        rig.coordinator->shutdown();
        // Closing can be asked for more than once, but the sink may be detached a single time.
        rig.coordinator->shutdown();
        QCOMPARE(rig.sink.detachCount, 1);
        QVERIFY(rig.coordinator->isClosed() && !rig.coordinator->isReady());

        // Everything that could wake the coordinator is tried after the close: a late load, a
        // ready message, an edit and two ticks. The edit must not reach the store either, so the
        // mode stays manual.
        rig.coordinator->pageDidFinishLoading();
        rig.post(QByteArray(R"({"type":"ready"})"));
        rig.post(QByteArray(R"({"type":"setMode","mode":"automatic"})"));
        rig.scheduler.advance(10s);
        rig.settle();
        QVERIFY(rig.sink.scripts.isEmpty());
        QCOMPARE(rig.state->comfortSettings().mode, ComfortMode::manual);
        QVERIFY(!rig.coordinator->isReady());
    }

    void closingKeepsThePreviewOnlyForAPendingCorrection_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("pending correction") << true;
        QTest::newRow("a page preview") << false;
    }
    void closingKeepsThePreviewOnlyForAPendingCorrection()
    {
        QFETCH(bool, pending);
        PageBridgeRig rig(ComfortMode::automatic, true);
        rig.makeReady();
        if (pending)
            rig.post(QByteArray(R"({"type":"learningPreview","warmth":0.9,"dimming":0.2})"));
        else
            rig.post(QByteArray(R"({"type":"previewMax","enabled":true,"warmth":0.9,"dimming":0.2})"));
        // Both messages lead to the same preview, so only its origin can explain the different
        // outcome below. ComfortLevel takes dimming first, hence {0.2, 0.9}.
        QCOMPARE(rig.cycle.previewLevel(), std::optional(ComfortLevel{0.2, 0.9}));
        rig.coordinator->shutdown();
        QCOMPARE(rig.cycle.previewLevel().has_value(), pending);
        if (pending) { // the session can still commit it
            rig.scheduler.advance(10s);
            QCOMPARE(rig.state->learningExamples().size(), 1);
        }
    }

    void deliveriesAfterTheCoordinatorIsGoneDoNothing()
    {
        PageBridgeRig rig;
        rig.makeReady();
        rig.cycle.setPreviewLevel(ComfortLevel{0.3, 0.3});
        // Destroyed without shutdown() while the preview's delivery is still queued. settle() then
        // runs that delivery with no coordinator left to receive it.
        rig.coordinator.reset();
        rig.settle();
        QVERIFY(rig.sink.scripts.isEmpty());
    }
};

// A core application is enough, since scripts end in the rig's sink and no page is drawn.
QTEST_GUILESS_MAIN(TestDailyCycleWebViewCoordinator)
#include "tst_DailyCycleWebViewCoordinator.moc"
