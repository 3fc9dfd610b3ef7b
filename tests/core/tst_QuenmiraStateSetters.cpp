/*
 * Runs the QuenmiraState setters against a StateFixture and checks what they publish, what they
 * store and what they hold in memory. The usual path is a lambda passed to the fixture's run,
 * whose Effect tells whether defaults were written and which keys changed, while a QSignalSpy
 * counts publications of the matching signal. Some setters stay silent when nothing changes and
 * others publish and write on every call, so the tests pin down both habits, along with clamping,
 * refusal and fallback for bad numbers. Several tests also reload a second state from the same
 * storage to show that the written form can be read back. Each test builds its own fixture, so no
 * test relies on values left by another.
 */
#include "StateTestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace quenmira;
using quenmira::testing::StateFixture;
using quenmira::testing::Storage;
using Effect = StateFixture::Effect;

// QFETCH and addColumn carry these two structs inside a QVariant, which needs the metatype
// declared. The macro has to stand at global scope and ahead of its first use, hence the position
// before the unnamed namespace.
Q_DECLARE_METATYPE(quenmira::QuenmiraState::ManualProfile)
Q_DECLARE_METATYPE(quenmira::EveningSchedule)

namespace {

// Builds an example n minutes after 20:00 UTC on a fixed day, so a larger n is a later example.
// The identifier is random on every call: two calls with the same n give two distinct examples,
// and a test must keep the returned value if it wants to find it again.
LearningExample example(int n)
{
    LearningExample e;
    e.id = QUuid::createUuid();
    e.recordedAt = QDateTime(QDate(2024, 6, 1), QTime(20, 0), QTimeZone::utc()).addSecs(n * 60);
    // Agrees with recordedAt: 20:00 is minute 1200, and the remainder carries past midnight. For n
    // = 500 this gives 1700 % 1440 = 260, which is 04:20 on the next day.
    e.minuteOfDay = (1200 + n) % 1440;
    e.warmth = 0.5;
    e.dimming = 0.2;
    return e;
}

// Returns the full path of the written entry, or an empty string if the file can't be opened. The
// id may contain a subdirectory, such as "kde/org.alpha.desktop". The local QFile closes on
// return, so the text is on disk before the caller hands the path to a setter.
QString writeDesktopEntry(const QTemporaryDir &dir, const QString &id, const QString &name)
{
    const QString path = dir.filePath(QStringLiteral("applications/") + id);
    // Opening a QFile for writing doesn't create parent directories. The directory is taken from
    // the finished path rather than fixed as "applications", so that an id with its own
    // subdirectory works too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n").arg(name).toUtf8());
    return path;
}

// The "ApplicationState" log lines written while it is alive.
struct StateLogCapture {
    // Static because a Qt message handler is a plain function without an object to point at. The
    // list is therefore shared by every capture, and a second one created while the first is alive
    // would clear it.
    static inline QStringList lines;
    QtMessageHandler previous;
    // The handler is installed in the initialiser list and the list cleared in the body, so each
    // capture starts empty whatever an earlier one collected.
    StateLogCapture() : previous(qInstallMessageHandler(handler)) { lines.clear(); }
    // Puts back the handler that was active before. QTest::ignoreMessage, used by a later test,
    // works through Qt Test's own handler and would never see its message if this one stayed
    // installed.
    ~StateLogCapture() { qInstallMessageHandler(previous); }
    // Messages aren't passed on to the previous handler, so while a capture is alive nothing
    // reaches the test output, including messages of other categories, which are dropped.
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category may be null, so that is checked first. Wrapping it in a QByteArray compares
        // the text; comparing the two char pointers directly would compare addresses.
        if (context.category && QByteArray(context.category) == "ApplicationState")
            lines << message;
    }
};

// Builds an expected key list in sorted order, so that call sites can name the keys in whatever
// order reads best. It is compared with Effect::changedKeys as a list, which relies on that list
// being sorted in the same way.
QStringList keys(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *k : list)
        out << QString::fromLatin1(k);
    out.sort();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data isn't a test itself: it
// fills the table for the slot of the same name, which then runs once per row with a fresh
// fixture. Q_OBJECT in a .cpp file also needs the moc include at the end.
class TestQuenmiraStateSetters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the on-change-only setters by the same pattern: a call that repeats the current value
    // must not write, and one that differs must write exactly its own key. Where the first call is
    // expected not to write, its argument is the value a fresh state starts with.
    void booleanSettersPublishAndWriteOnChangeOnly()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;

        QSignalSpy enabled(&s, &QuenmiraState::isEnabledChanged);
        {
            // The capture lives only in this block, so normal message output returns before the
            // other setters are tested.
            StateLogCapture log;
            Effect e = f.run([&] { s.setEnabled(true); });
            QCOMPARE(e.changedKeys, keys({"app.isEnabled"}));
            e = f.run([&] { s.setEnabled(true); });
            QVERIFY(!e.wrote);
            s.setEnabled(false);
            // Three calls give two lines: the repeated setEnabled(true) is dropped before it logs,
            // just as it is dropped before it writes.
            QCOMPARE(log.lines, (QStringList{"Quenmira changed state to On", "Quenmira changed state to Off"}));
        }
        QCOMPARE(enabled.count(), 2);
        QCOMPARE(enabled.first().first().toBool(), true);
        // Turning the switch off stores false explicitly; the key isn't removed.
        QCOMPARE(f.defaults->boolValue("app.isEnabled"), std::optional(false));

        QSignalSpy location(&s, &QuenmiraState::usesLocationForLocalSunlightChanged);
        // Using the location is on in a fresh state, so passing true is the no-change case here
        // and false is the change.
        QVERIFY(!f.run([&] { s.setUsesLocationForLocalSunlight(true); }).wrote);
        QCOMPARE(f.run([&] { s.setUsesLocationForLocalSunlight(false); }).changedKeys, keys({"solar.location.requestsEnabled"}));
        QCOMPARE(location.count(), 1);

        QSignalSpy dithering(&s, &QuenmiraState::disablesTemporalDitheringChanged);
        QCOMPARE(f.run([&] { s.setDisablesTemporalDithering(true); }).changedKeys, keys({"display.temporalDithering.disabled"}));
        QVERIFY(!f.run([&] { s.setDisablesTemporalDithering(true); }).wrote);
        QCOMPARE(dithering.count(), 1);

        QSignalSpy lut(&s, &QuenmiraState::displayLUTOwnershipModeChanged);
        QVERIFY(!f.run([&] { s.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::cooperative); }).wrote);
        QCOMPARE(f.run([&] { s.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion); }).changedKeys,
                 keys({"display.lutOwnership.mode"}));
        // The mode is stored as its name rather than as a number, so the text is part of the
        // stored format and renaming it would orphan existing values.
        QCOMPARE(f.defaults->stringValue("display.lutOwnership.mode"), std::optional(QStringLiteral("forceReassertion")));
        QCOMPARE(lut.count(), 1);

        QSignalSpy comfort(&s, &QuenmiraState::comfortSettingsChanged);
        QVERIFY(!f.run([&] { s.setComfortMode(ComfortMode::manual); }).wrote);
        QCOMPARE(f.run([&] { s.setComfortMode(ComfortMode::automatic); }).changedKeys, keys({"comfort.mode"}));
        QCOMPARE(f.defaults->stringValue("comfort.mode"), std::optional(QStringLiteral("automatic")));
        QCOMPARE(comfort.count(), 1);

        QSignalSpy suppressed(&s, &QuenmiraState::isEffectSuppressedChanged);
        QVERIFY(!f.run([&] { s.setEffectSuppressed(true); }).wrote); // published, never stored
        // The second identical call must not publish again, which leaves the count at one. The
        // switch thus follows the on-change rule even though it has no key.
        s.setEffectSuppressed(true);
        QCOMPARE(suppressed.count(), 1);
        QVERIFY(s.isEffectSuppressed());
    }

    // One setter covers two values that are compared separately. Each call below changes at most
    // one of them, so a single key shows up although both could be passed.
    void learningSwitchAndOnboardingChangeEachByThemselves()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy learning(&s, &QuenmiraState::isLearningEnabledChanged);
        QSignalSpy onboarding(&s, &QuenmiraState::hasCompletedLearningOnboardingChanged);

        QCOMPARE(f.run([&] { s.setLearningEnabled(true); }).changedKeys, keys({"learning.enabled"}));
        // Learning is already on, so only the onboarding flag is new. The date passed along adds
        // no further changed key.
        QCOMPARE(f.run([&] { s.setLearningEnabled(true, true, QDateTime::currentDateTimeUtc()); }).changedKeys,
                 keys({"learning.onboardingCompleted"}));
        QVERIFY(!f.run([&] { s.setLearningEnabled(true, true); }).wrote);
        // With std::nullopt the onboarding flag is left as it is. Switching learning off therefore
        // doesn't undo a completed onboarding, which the last check of this test confirms.
        QCOMPARE(f.run([&] { s.setLearningEnabled(false, std::nullopt); }).changedKeys, keys({"learning.enabled"}));
        QCOMPARE(learning.count(), 2);
        QCOMPARE(onboarding.count(), 1);
        QVERIFY(s.hasCompletedLearningOnboarding());
    }

    // Fills the list to exactly its limit and then adds one more, so that the trimming happens in
    // a single observed call.
    void learningExamplesAreCappedAtTwoHundred()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QList<LearningExample> all;
        for (int i = 0; i < 200; ++i) {
            // The example is kept before it is appended, because its random identifier is what
            // later proves which entry was dropped.
            all << example(i);
            s.appendLearningExample(all.last());
        }
        QCOMPARE(s.learningExamples().size(), 200);

        // Created after the fill, so the 200 earlier publications aren't counted.
        QSignalSpy spy(&s, &QuenmiraState::learningExamplesChanged);
        const LearningExample newest = example(500);
        QCOMPARE(f.run([&] { s.appendLearningExample(newest); }).changedKeys, keys({"learning.examples"}));
        // Published once, already trimmed to the newest 200.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).first().value<QList<LearningExample>>(), s.learningExamples());
        QCOMPARE(s.learningExamples().size(), 200);
        // 200 stored plus one new makes 201, so the oldest, index 0, goes and index 1 becomes the
        // first. The cap drops from the front and never refuses the new example.
        QCOMPARE(s.learningExamples().first().id, all.at(1).id);
        QCOMPARE(s.learningExamples().last(), newest);
        // The stored bytes are decoded and compared with the list in memory, which shows that the
        // trimmed list was saved and not the one with 201 entries.
        const auto stored = LearningExample::decodeList(*f.defaults->dataValue("learning.examples"));
        QCOMPARE(stored, std::optional(s.learningExamples()));
    }

    // Takes the list through undo, reset, importance and removal. The operations differ when there
    // is nothing to do: undo still publishes, while reset, an unchanged importance and an unknown
    // identifier stay silent. A QCOMPARE inside a lambda returns only from that lambda; the
    // failure is recorded by Qt Test all the same.
    void learningExampleEdits()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::learningExamplesChanged);

        // Undo and reset on an empty list.
        Effect e = f.run([&] { QCOMPARE(s.undoLastLearningExample(), std::nullopt); });
        QVERIFY(!e.wrote);
        QCOMPARE(spy.count(), 1); // announced even when nothing was removed
        QVERIFY(!f.run([&] { s.resetLearningExamples(); }).wrote);
        // Still one: unlike undo, a reset of an empty list returns without publishing.
        QCOMPARE(spy.count(), 1);

        const LearningExample a = example(1), b = example(2), c = example(3);
        s.appendLearningExample(a);
        s.appendLearningExample(b);
        s.appendLearningExample(c);
        // Drops the announcements of the undo and the three appends, so the counts below cover the
        // edits alone.
        spy.clear();

        // Importance: on change only; an unknown identifier (an example no longer stored) is ignored.
        QCOMPARE(f.run([&] { s.setLearningExampleImportance(b.id, LearningImportance::important); }).changedKeys,
                 keys({"learning.examples"}));
        QVERIFY(!f.run([&] { s.setLearningExampleImportance(b.id, LearningImportance::important); }).wrote);
        QVERIFY(!f.run([&] { s.setLearningExampleImportance(QUuid::createUuid(), LearningImportance::oneTime); }).wrote);
        // Three calls, one publication: the repeated importance and the unknown identifier add
        // none.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(s.learningExamples().at(1).importance, LearningImportance::important);

        // Remove by identifier.
        QCOMPARE(f.run([&] { QCOMPARE(s.removeLearningExample(a.id)->id, a.id); }).changedKeys, keys({"learning.examples"}));
        // The same identifier a second time finds nothing, returns std::nullopt and leaves both
        // the key and the signal alone.
        QVERIFY(!f.run([&] { QCOMPARE(s.removeLearningExample(a.id), std::nullopt); }).wrote);
        // One publication for the importance and one for the successful removal.
        QCOMPARE(spy.count(), 2);

        // Undo removes the newest.
        QCOMPARE(f.run([&] { QCOMPARE(s.undoLastLearningExample()->id, c.id); }).changedKeys, keys({"learning.examples"}));
        // The list was a, b, c. Removing a by identifier and undoing c, the last one, leaves b.
        QCOMPARE(s.learningExamples().size(), 1);
        QCOMPARE(s.learningExamples().first().id, b.id);

        // Reset keeps the key as an empty array.
        QCOMPARE(f.run([&] { s.resetLearningExamples(); }).changedKeys, keys({"learning.examples"}));
        QCOMPARE(f.defaults->dataValue("learning.examples"), std::optional(QByteArray("[]")));
        QVERIFY(s.learningExamples().isEmpty());
    }

    // The setter normalises its argument before comparing it with the current configuration.
    // Comparing the raw argument instead would make a caller that repeats an out-of-range value
    // write and publish each time.
    void modelConfigurationIsNormalisedAndWrittenOnChange()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::learningModelConfigurationChanged);
        QVERIFY(!f.run([&] { s.setLearningModelConfiguration(LearningModelConfiguration::defaults()); }).wrote);
        LearningModelConfiguration c = LearningModelConfiguration::defaults();
        c.firstDifferenceThreshold = 2;
        QCOMPARE(f.run([&] { s.setLearningModelConfiguration(c); }).changedKeys, keys({"learning.modelConfiguration"}));
        // The thresholds are normalised together: after a first threshold of 2, the fourth is
        // expected at 0.99.
        QCOMPARE(s.learningModelConfiguration().fourthDifferenceThreshold, 0.99);
        // The same configuration before normalisation is no change.
        QVERIFY(!f.run([&] { s.setLearningModelConfiguration(c); }).wrote);
        QCOMPARE(spy.count(), 1);
        // The stored form is the normalised one, so decoding it gives the configuration in memory
        // and not the 2 that was passed in.
        QCOMPARE(LearningModelConfiguration::decode(*f.defaults->dataValue("learning.modelConfiguration")),
                 std::optional(s.learningModelConfiguration()));
    }

    // Goes through the ambient light values in sequence on one state, so later steps depend on
    // what earlier ones left behind: the switch stays off and the interval ends at 5 s, which the
    // calibration check further down takes into account.
    void ambientLightSetters()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::ambientLightSettingsChanged);

        QCOMPARE(f.run([&] { s.setAmbientLightEnabled(false); }).changedKeys, keys({"ambientLight.enabled"}));
        QVERIFY(!f.run([&] { s.setAmbientLightEnabled(false); }).wrote);

        QCOMPARE(f.run([&] { s.setAmbientLightMaximumExtraDimming(0.9); }).changedKeys, keys({"ambientLight.maximumExtraDimming"}));
        // 0.9 is over the limit and is stored as 0.5. The limit is applied before saving, so
        // defaults never hold the raw argument.
        QCOMPARE(f.defaults->doubleValue("ambientLight.maximumExtraDimming"), std::optional(0.5));
        QVERIFY(!f.run([&] { s.setAmbientLightMaximumExtraDimming(0.7); }).wrote); // normalises to the same 0.5
        QCOMPARE(f.run([&] { s.setAmbientLightMaximumExtraWarmth(0.2); }).changedKeys, keys({"ambientLight.maximumExtraWarmth"}));
        QCOMPARE(f.run([&] { s.setAmbientLightPollingIntervalSeconds(1); }).changedKeys,
                 keys({"ambientLight.pollingIntervalSeconds"}));
        // One second is below the shortest interval and is raised to two.
        QCOMPARE(s.ambientLightSettings().pollingIntervalSeconds, 2.0);
        // NaN takes the default (5 s), a change from 2 s.
        QCOMPARE(f.run([&] { s.setAmbientLightPollingIntervalSeconds(qQNaN()); }).changedKeys,
                 keys({"ambientLight.pollingIntervalSeconds"}));
        QCOMPARE(s.ambientLightSettings().pollingIntervalSeconds, 5.0);

        // Lux: each end kept 0.1 away from the other; both keys written.
        QCOMPARE(f.run([&] { s.setAmbientLightFullEffectLux(25); }).changedKeys,
                 keys({"ambientLight.adaptationStartLux", "ambientLight.fullEffectLux"}));
        // The start threshold is at 20, so a full-effect value of 25 would cross it and is pulled
        // back to 20 - 0.1 = 19.9. The value being set gives way; the other end stays where it is.
        QCOMPARE(s.ambientLightSettings().fullEffectLux, 19.9);
        QCOMPARE(s.ambientLightSettings().adaptationStartLux, 20.0);
        s.setAmbientLightFullEffectLux(1);
        s.setAmbientLightAdaptationStartLux(0.5);
        // The same rule from the other side: full effect is now at 1, so a start of 0.5 is lifted
        // to 1 + 0.1 = 1.1.
        QCOMPARE(s.ambientLightSettings().adaptationStartLux, 1.1);
        QCOMPARE(f.defaults->doubleValue("ambientLight.adaptationStartLux"), std::optional(1.1));

        // Calibration reset: the two thresholds and the two extras back in one change, their four
        // keys written; the switch and the interval stay; again, it finds nothing to change.
        s.setAmbientLightFullEffectLux(0.5);
        spy.clear();
        const Effect calibration = f.run([&] { s.resetAmbientLightCalibration(); });
        QCOMPARE(spy.count(), 1);
        QCOMPARE(calibration.changedKeys, keys({"ambientLight.adaptationStartLux", "ambientLight.fullEffectLux",
                                                "ambientLight.maximumExtraDimming", "ambientLight.maximumExtraWarmth"}));
        AmbientLightSettings calibrated = AmbientLightSettings::defaults();
        // The expected value is the defaults with the switch off, as the first step of this test
        // left it. The interval needs no such line because the NaN step already brought it back to
        // its default of 5 s.
        calibrated.isEnabled = false;
        QCOMPARE(s.ambientLightSettings(), calibrated);
        QVERIFY(!f.run([&] { s.resetAmbientLightCalibration(); }).wrote);
        QCOMPARE(spy.count(), 1);

        // Sensors: stored sorted; enabling one that is not disabled changes nothing.
        s.setAmbientLightSensorEnabled("B", false);
        QCOMPARE(f.run([&] { s.setAmbientLightSensorEnabled("A", false); }).changedKeys, keys({"ambientLight.disabledSensorIDs"}));
        QCOMPARE(f.defaults->stringArrayValue("ambientLight.disabledSensorIDs"), std::optional(QStringList{"A", "B"}));
        QVERIFY(!f.run([&] { s.setAmbientLightSensorEnabled("C", true); }).wrote);
        s.setAmbientLightSensorEnabled("A", true);
        QCOMPARE(f.defaults->stringArrayValue("ambientLight.disabledSensorIDs"), std::optional(QStringList{"B"}));

        // Reset: every call, removes the seven keys; a new store loads the defaults.
        spy.clear();
        const Effect reset = f.run([&] { s.resetAmbientLightSettings(); });
        QCOMPARE(reset.changedKeys, keys({"ambientLight.enabled", "ambientLight.maximumExtraDimming", "ambientLight.maximumExtraWarmth",
                                          "ambientLight.pollingIntervalSeconds", "ambientLight.fullEffectLux",
                                          "ambientLight.adaptationStartLux", "ambientLight.disabledSensorIDs"}));
        // The second reset has nothing left to remove but publishes again, which makes two in
        // total. The calibration reset above differs: it stays silent when nothing changes.
        s.resetAmbientLightSettings();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(s.ambientLightSettings(), AmbientLightSettings::defaults());
        // Looks for the prefix instead of the seven names, so an ambient light key that the reset
        // doesn't remove would be caught as well.
        for (const QString &k : f.defaults->keys())
            QVERIFY2(!k.startsWith("ambientLight."), qPrintable(k));
        // Holds the second UserDefaults that the reloaded state works with, so that it stays alive
        // for as long as that state is used.
        std::unique_ptr<UserDefaults> keep;
        QCOMPARE(f.reloaded(&keep)->ambientLightSettings(), AmbientLightSettings::defaults());
    }

    // Three setters share one settings value and one signal. They write the three keys as a group
    // on a change, clamp to their range, and skip values that clamp to the current one.
    void effectRangeSetters()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::effectRangeSettingsChanged);
        const QStringList all = keys({"display.effectRange.blueRemaining", "display.effectRange.greenRemaining",
                                      "display.effectRange.outputRemaining"});

        // Only green was set, yet all three keys appear, because a change to one saves the whole
        // group into the still empty store.
        QCOMPARE(f.run([&] { s.setEffectRangeGreenRemaining(1.5); }).changedKeys, all);
        QCOMPARE(s.effectRangeSettings().greenRemainingAtFullWarmth, 1.0);
        QVERIFY(!f.run([&] { s.setEffectRangeGreenRemaining(1.5); }).wrote);
        // Checks only that something was written: green and output are saved again with the values
        // they already had, so they don't count as changed keys.
        QCOMPARE(f.run([&] { s.setEffectRangeBlueRemaining(-0.5); }).wrote, true);
        QCOMPARE(s.effectRangeSettings().blueRemainingAtFullWarmth, 0.0);
        s.setEffectRangeOutputRemaining(0.9);
        QCOMPARE(s.effectRangeSettings().outputRemainingAtFullDimming, 0.5);
        // The two publications come from green going to 1.0 and blue going to 0.0.
        QCOMPARE(spy.count(), 2); // 0.9 clamps to 0.5, the value already published
        // NaN can't be clamped by comparison, so it needs its own fallback; here the result is 0.5
        // again.
        s.setEffectRangeOutputRemaining(qQNaN());
        QCOMPARE(s.effectRangeSettings().outputRemainingAtFullDimming, 0.5);
        QCOMPARE(f.defaults->doubleValue("display.effectRange.greenRemaining"), std::optional(1.0));
        QCOMPARE(f.defaults->doubleValue("display.effectRange.blueRemaining"), std::optional(0.0));
        QCOMPARE(f.defaults->doubleValue("display.effectRange.outputRemaining"), std::optional(0.5));

        spy.clear();
        QCOMPARE(f.run([&] { s.resetEffectRangeSettings(); }).changedKeys, all);
        s.resetEffectRangeSettings();
        // Both resets publish, although the second finds the keys already gone.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(s.effectRangeSettings(), (DisplayEffectRangeSettings{0.3, 0.3, 0.5}));
        // The reset removes the keys rather than storing the default numbers.
        for (const QString &k : all)
            QVERIFY(!f.defaults->contains(k));
    }

    // Rows for both schedule setters. Times are minutes of the day, passed as qint64 so that
    // values outside 0 to 1439 reach the setter unwrapped. For a refused row the last column lists
    // what a fresh state already holds, 1380, 420 and 1140.
    void schedules_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<qint64>("bedtime");
        QTest::addColumn<qint64>("wake");
        QTest::addColumn<qint64>("evening");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<int>>("stored"); // bedtime, wake, evening as published afterwards

        QTest::newRow("manual 1380/420/1320") << false << qint64(1380) << qint64(420) << qint64(1320) << true << QList<int>{1380, 420, 1320};
        // An evening that starts at bedtime has no length and is refused.
        QTest::newRow("manual evening at bedtime") << false << qint64(1380) << qint64(420) << qint64(1380) << false << QList<int>{1380, 420, 1140};
        // Times wrap into the day before they are judged: -60 + 1440 = 1380, so the row is
        // accepted with the same result as the first.
        QTest::newRow("manual bedtime -60") << false << qint64(-60) << qint64(420) << qint64(1320) << true << QList<int>{1380, 420, 1320};
        // The night runs from bedtime to wake across midnight: (1440 - 1380) + 269 = 329 minutes,
        // which is too short. The next two rows mark the upper end: waking at 660 gives 720
        // minutes and is accepted, waking at 661 gives 721 and is refused.
        QTest::newRow("manual 329-minute night") << false << qint64(1380) << qint64(269) << qint64(1140) << false << QList<int>{1380, 420, 1140};
        QTest::newRow("manual 720-minute night") << false << qint64(1380) << qint64(660) << qint64(1140) << true << QList<int>{1380, 660, 1140};
        QTest::newRow("manual 721-minute night") << false << qint64(1380) << qint64(661) << qint64(1140) << false << QList<int>{1380, 420, 1140};
        // Bedtime may fall after midnight while the evening starts before it. Comparing 1320 with
        // 60 as plain numbers would refuse this valid schedule, so the order has to be judged
        // around the clock.
        QTest::newRow("manual bedtime after midnight") << false << qint64(60) << qint64(480) << qint64(1320) << true << QList<int>{60, 480, 1320};
        QTest::newRow("automatic valid") << true << qint64(1320) << qint64(360) << qint64(1080) << true << QList<int>{1320, 360, 1080};
        // One day too many and one day too few: 2760 wraps to 1320 and -1080 wraps to 360.
        QTest::newRow("automatic wrapped") << true << qint64(1320 + 1440) << qint64(360 - 1440) << qint64(1080) << true << QList<int>{1320, 360, 1080};
        // The evening must not start at the minute of waking either.
        QTest::newRow("automatic evening at wake") << true << qint64(1380) << qint64(420) << qint64(420) << false << QList<int>{1380, 420, 1140};
    }

    // Runs one row through the automatic or the manual setter. An edit is taken whole or not at
    // all: a refused one returns false and leaves signal, memory and store as they were.
    void schedules()
    {
        QFETCH(bool, automatic);
        QFETCH(qint64, bedtime);
        QFETCH(qint64, wake);
        QFETCH(qint64, evening);
        QFETCH(bool, accepted);
        QFETCH(QList<int>, stored);
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::comfortSettingsChanged);
        // Taken before the edit, so that a refusal can be checked against the complete settings
        // and not only the three times.
        const DailyCycleSettings before = s.comfortSettings();
        bool result = false;
        const Effect e = f.run([&] {
            // The ramps and strengths for the manual profile are ordinary values within range, so
            // acceptance depends on the times alone.
            result = automatic ? s.setAutomaticSchedule(bedtime, wake, evening)
                               : s.setManualProfile({bedtime, wake, evening, 120, 120, 0.4, 0.4});
        });
        QCOMPARE(result, accepted);
        QCOMPARE(spy.count(), accepted ? 1 : 0); // a refused edit publishes nothing
        const DailyCycleSettings &c = s.comfortSettings();
        if (!accepted) {
            QCOMPARE(c, before);
            QVERIFY(!e.wrote);
            return;
        }
        if (automatic) {
            QCOMPARE((QList<int>{c.automaticBedtimeMinutes, c.automaticWakeTimeMinutes, c.automaticEveningStartMinutes}), stored);
            QCOMPARE(e.changedKeys.size() <= 3, true);
            // The three keys have to exist after an accepted edit, whichever of them counted as
            // changed.
            for (const char *k : {"comfort.dailyCycle.automatic.bedtimeMinutes", "comfort.dailyCycle.automatic.wakeTimeMinutes",
                                  "comfort.dailyCycle.automatic.eveningStartMinutes"})
                QVERIFY(f.defaults->contains(k));
            QCOMPARE(f.defaults->integerValue("comfort.dailyCycle.automatic.eveningStartMinutes"), std::optional<qint64>(stored[2]));
            // An edit of the automatic times must not touch the strengths, whose keys don't
            // contain "Minutes".
            for (const QString &k : e.changedKeys)
                QVERIFY2(k.contains("Minutes"), qPrintable(k));
        } else {
            // A manual profile has a single evening start, but it is held in both the dimming and
            // the warmth schedule and saved under three keys. They have to stay equal, so every
            // copy is compared with the same number.
            QCOMPARE((QList<int>{c.bedtimeMinutes, c.wakeTimeMinutes, c.dimming.eveningStartMinutes}), stored);
            QCOMPARE(c.warmth.eveningStartMinutes, stored[2]);
            QCOMPARE(f.defaults->integerValue("comfort.schedule.bedtimeMinutes"), std::optional<qint64>(stored[0]));
            QCOMPARE(f.defaults->integerValue("comfort.automatic.wakeTimeMinutes"), std::optional<qint64>(stored[1]));
            for (const char *k : {"comfort.schedule.eveningStartMinutes", "comfort.automatic.dimming.eveningStartMinutes",
                                  "comfort.automatic.warmth.eveningStartMinutes"})
                QCOMPARE(f.defaults->integerValue(k), std::optional<qint64>(stored[2]));
        }
    }

    // The columns show how a flat profile is split. After the three times come the warmth ramp,
    // the dimming ramp, the warmth strength and the dimming strength. In the first row 45 and 0.7
    // go to warmth, 60 and 0.3 to dimming, and both get the evening start 1100.
    void manualProfile_data()
    {
        QTest::addColumn<QuenmiraState::ManualProfile>("given");
        QTest::addColumn<EveningSchedule>("warmth");
        QTest::addColumn<EveningSchedule>("dimming");
        const double nan = qQNaN();
        QTest::newRow("as given") << QuenmiraState::ManualProfile{1320, 400, 1100, 45, 60, 0.7, 0.3}
                                  << EveningSchedule{1100, 45, 0.7} << EveningSchedule{1100, 60, 0.3};
        // The evening -340 wraps to 1100, the ramps -5 and 200 end at 0 and 180, and the strengths
        // meet different limits: 1.4 becomes 1.0 for warmth, 0.95 becomes 0.8 for dimming. None of
        // this makes the setter refuse the profile.
        QTest::newRow("ramps and strengths clamped") << QuenmiraState::ManualProfile{1320, 400, 1100 - 1440, -5, 200, 1.4, 0.95}
                                                     << EveningSchedule{1100, 0, 1.0} << EveningSchedule{1100, 180, 0.8};
        // NaN and infinity both give 0.4. Infinity isn't treated as a very large number, or
        // dimming would end at 0.8. The ramps 0 and 180 are the ends of the range and pass
        // unchanged.
        QTest::newRow("strengths not finite") << QuenmiraState::ManualProfile{1320, 400, 1100, 0, 180, nan, qInf()}
                                              << EveningSchedule{1100, 0, 0.4} << EveningSchedule{1100, 180, 0.4};
    }
    // The whole profile of the page in one publication and one batch of its nine keys, on every call.
    void manualProfile()
    {
        QFETCH(QuenmiraState::ManualProfile, given);
        QFETCH(EveningSchedule, warmth);
        QFETCH(EveningSchedule, dimming);
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::comfortSettingsChanged);
        // Read before the call so that the difference shows one save for the whole profile. Saving
        // key by key could leave a half-written profile behind if the process stopped in between.
        const int saves = f.defaults->saveCount();
        bool accepted = false;
        f.run([&] { accepted = s.setManualProfile(given); });
        QVERIFY(accepted);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.defaults->saveCount(), saves + 1);
        const DailyCycleSettings &c = s.comfortSettings();
        QCOMPARE(c.bedtimeMinutes, 1320);
        QCOMPARE(c.wakeTimeMinutes, 400);
        QCOMPARE(c.warmth, warmth);
        QCOMPARE(c.dimming, dimming);
        QCOMPARE(f.defaults->integerValue("comfort.automatic.warmth.rampUpDurationMinutes"),
                 std::optional<qint64>(warmth.rampUpDurationMinutes));
        QCOMPARE(f.defaults->integerValue("comfort.automatic.dimming.rampUpDurationMinutes"),
                 std::optional<qint64>(dimming.rampUpDurationMinutes));
        QCOMPARE(f.defaults->doubleValue("comfort.automatic.warmth.nightStrength"), std::optional(warmth.nightStrength));
        QCOMPARE(f.defaults->doubleValue("comfort.automatic.dimming.nightStrength"), std::optional(dimming.nightStrength));
        std::unique_ptr<UserDefaults> keep;
        // A reloaded state must arrive at the same settings, so the stored values are already
        // clamped and wrapped.
        QCOMPARE(f.reloaded(&keep)->comfortSettings(), c);

        // Every call publishes, also with nothing new.
        QVERIFY(s.setManualProfile(given));
        QCOMPARE(spy.count(), 2);
    }

    // Each row names a setter, its argument, the key it owns and the value expected there. Minutes
    // travel as doubles too, so that one table serves both kinds; they are whole numbers and
    // convert exactly.
    void singleFieldDailyCycleSetters_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<double>("argument");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");

        QTest::newRow("cutoff 800") << "cutoff" << 800.0 << "comfort.dailyCycle.automatic.morningCutoffMinutes" << 720.0;
        QTest::newRow("cutoff -1") << "cutoff" << -1.0 << "comfort.dailyCycle.automatic.morningCutoffMinutes" << 0.0;
        QTest::newRow("automatic ramp -10") << "autoRamp" << -10.0 << "comfort.dailyCycle.automatic.rampUpDurationMinutes" << 0.0;
        QTest::newRow("automatic ramp 90") << "autoRamp" << 90.0 << "comfort.dailyCycle.automatic.rampUpDurationMinutes" << 90.0;
        QTest::newRow("automatic dimming 0.95") << "autoDimming" << 0.95 << "comfort.dailyCycle.automatic.dimmingNightStrength" << 0.8;
        // A value that isn't finite falls back to a number of its own: NaN gives 0.1 here and
        // -infinity gives 0.55 for warmth. Clamping alone would have turned -infinity into 0.
        QTest::newRow("automatic dimming NaN") << "autoDimming" << qQNaN() << "comfort.dailyCycle.automatic.dimmingNightStrength" << 0.1;
        QTest::newRow("automatic warmth 1.2") << "autoWarmth" << 1.2 << "comfort.dailyCycle.automatic.warmthNightStrength" << 1.0;
        QTest::newRow("automatic warmth -inf") << "autoWarmth" << -qInf() << "comfort.dailyCycle.automatic.warmthNightStrength" << 0.55;
        QTest::newRow("dimming night 0.95") << "dimmingNight" << 0.95 << "comfort.automatic.dimming.nightStrength" << 0.8;
        QTest::newRow("dimming night -0.1") << "dimmingNight" << -0.1 << "comfort.automatic.dimming.nightStrength" << 0.0;
        QTest::newRow("warmth night 1.2") << "warmthNight" << 1.2 << "comfort.automatic.warmth.nightStrength" << 1.0;
        QTest::newRow("warmth night 0.33") << "warmthNight" << 0.33 << "comfort.automatic.warmth.nightStrength" << 0.33;
    }

    // Every call publishes and writes, also when the value stays the same.
    void singleFieldDailyCycleSetters()
    {
        QFETCH(QString, setter);
        QFETCH(double, argument);
        QFETCH(QString, key);
        QFETCH(double, stored);
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        // Maps the name in the row to the call. The lambdas refer to argument and s in this scope,
        // so the map must not outlive the function. A row with a name missing here would get an
        // empty std::function, so both lists have to be extended together.
        const QHash<QString, std::function<void()>> call{
            {"cutoff", [&] { s.setAutomaticMorningCutoffMinutes(qint64(argument)); }},
            {"autoRamp", [&] { s.setAutomaticRampUpDurationMinutes(qint64(argument)); }},
            {"autoDimming", [&] { s.setAutomaticDimmingNightStrength(argument); }},
            {"autoWarmth", [&] { s.setAutomaticWarmthNightStrength(argument); }},
            {"dimmingNight", [&] { s.setDimmingNightStrength(argument); }},
            {"warmthNight", [&] { s.setWarmthNightStrength(argument); }},
        };
        QSignalSpy spy(&s, &QuenmiraState::comfortSettingsChanged);
        const Effect first = f.run(call.value(setter));
        QVERIFY(first.wrote);
        // At most the setter's own key may change. An empty list is allowed too, since a write
        // that stores the value already there changes no key.
        QVERIFY(first.changedKeys.isEmpty() || first.changedKeys == QStringList{key});
        QCOMPARE(f.defaults->doubleValue(key), std::optional(stored));
        const Effect second = f.run(call.value(setter));
        // The second call writes the same value, so wrote is true while changedKeys is empty. This
        // pair of checks separates "saved again" from "skipped".
        QVERIFY(second.wrote);
        QVERIFY(second.changedKeys.isEmpty());
        QCOMPARE(spy.count(), 2);
        // The settings carried by the signal are the ones the state now holds, so a listener can
        // use the argument without asking the state again.
        QCOMPARE(spy.last().first().value<DailyCycleSettings>(), s.comfortSettings());
    }

    // First moves the seven automatic values, the mode and the manual profile away from where they
    // started, then resets. Without that, a value already at its default wouldn't show up among
    // the changed keys.
    void resetAutomaticProfileRestoresTheSevenDefaults()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QVERIFY(s.setAutomaticSchedule(1320, 360, 1080));
        s.setAutomaticMorningCutoffMinutes(100);
        s.setAutomaticRampUpDurationMinutes(30);
        s.setAutomaticDimmingNightStrength(0.5);
        s.setAutomaticWarmthNightStrength(0.9);
        s.setComfortMode(ComfortMode::automatic);
        // Gives the manual side distinctive values, so that a reset reaching too far would be
        // noticed.
        QVERIFY(s.setManualProfile({1320, 400, 1100, 120, 120, 0.4, 0.2}));
        const DailyCycleSettings before = s.comfortSettings();

        QSignalSpy spy(&s, &QuenmiraState::comfortSettingsChanged);
        const Effect e = f.run([&] { s.resetAutomaticProfile(); });
        QCOMPARE(spy.count(), 1);
        QCOMPARE(e.changedKeys, keys({"comfort.dailyCycle.automatic.bedtimeMinutes", "comfort.dailyCycle.automatic.wakeTimeMinutes",
                                      "comfort.dailyCycle.automatic.eveningStartMinutes",
                                      "comfort.dailyCycle.automatic.morningCutoffMinutes",
                                      "comfort.dailyCycle.automatic.rampUpDurationMinutes",
                                      "comfort.dailyCycle.automatic.dimmingNightStrength",
                                      "comfort.dailyCycle.automatic.warmthNightStrength"}));
        // Starts from the settings before the reset and replaces just the seven automatic fields.
        // Comparing the whole struct then also proves that the other fields kept their values.
        DailyCycleSettings expected = before;
        const DailyCycleSettings &d = DailyCycleSettings::defaults();
        expected.automaticBedtimeMinutes = d.automaticBedtimeMinutes;
        expected.automaticWakeTimeMinutes = d.automaticWakeTimeMinutes;
        expected.automaticEveningStartMinutes = d.automaticEveningStartMinutes;
        expected.automaticMorningCutoffMinutes = d.automaticMorningCutoffMinutes;
        expected.automaticRampUpDurationMinutes = d.automaticRampUpDurationMinutes;
        expected.automaticDimmingNightStrength = d.automaticDimmingNightStrength;
        expected.automaticWarmthNightStrength = d.automaticWarmthNightStrength;
        QCOMPARE(s.comfortSettings(), expected); // manual profile and mode untouched
        // Every call writes the seven keys again.
        QVERIFY(f.run([&] { s.resetAutomaticProfile(); }).wrote);
    }

    // Coordinates, source and time are replaced together, without a check for equality: passing
    // the same location again still writes and publishes.
    void solarCoordinatesAreReplacedOnEveryCall()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QSignalSpy spy(&s, &QuenmiraState::solarLocationChanged);
        // The 250 ms are there to show that the stored date keeps fractions of a second.
        const QDateTime when(QDate(2024, 5, 2), QTime(18, 30, 0, 250), QTimeZone::utc());
        const Effect e = f.run([&] { s.setSolarCoordinates(SolarCoordinates{48.1, 11.6}, SolarLocationSource::system, when); });
        QCOMPARE(e.changedKeys, keys({"solar.location.latitude", "solar.location.longitude", "solar.location.source",
                                      "solar.location.updatedAt"}));
        QCOMPARE(f.defaults->stringValue("solar.location.source"), std::optional(QStringLiteral("system")));
        QCOMPARE(f.defaults->dateValue("solar.location.updatedAt"), std::optional(when));
        QVERIFY(f.run([&] { s.setSolarCoordinates(SolarCoordinates{48.1, 11.6}, SolarLocationSource::system, when); }).wrote);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(s.solarLocation(), (SolarLocationSettings{SolarCoordinates{48.1, 11.6}, SolarLocationSource::system, when}));
    }

    // Follows the exclusion list through adding, replacing and removing. Entries are built from
    // desktop files, identified by the id derived from their path, and kept sorted by name.
    void excludedApplicationsAreMergedAndSorted()
    {
        StateFixture f({}, Storage::disk);
        QuenmiraState &s = *f.state;
        QTemporaryDir apps;
        const QString beta = writeDesktopEntry(apps, "org.beta.desktop", "beta");
        const QString alpha = writeDesktopEntry(apps, "org.alpha.desktop", "Alpha");
        const QString alphaRenamed = writeDesktopEntry(apps, "kde/org.alpha.desktop", "Zulu"); // different id: kde-org.alpha.desktop
        const QString self = writeDesktopEntry(apps, QuenmiraState::ownApplicationIdentifier(), "Quenmira");
        QSignalSpy spy(&s, &QuenmiraState::excludedApplicationsChanged);

        // Of the four paths two remain: the missing file yields no entry, and the application's
        // own entry is never added to its own exclusion list. The paths are given with beta first
        // to show the sorting.
        Effect e = f.run([&] { s.addExcludedApplications({beta, alpha, apps.filePath("applications/missing.desktop"), self}); });
        QCOMPARE(e.changedKeys, keys({"appExclusions.applications"}));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(s.excludedApplications().size(), 2);
        QCOMPARE(s.excludedApplications().at(0).displayName(), QStringLiteral("Alpha"));
        QCOMPARE(s.excludedApplications().at(1).displayName(), QStringLiteral("beta"));
        QCOMPARE(ExcludedApplication::decodeList(*f.defaults->dataValue("appExclusions.applications")),
                 std::optional(s.excludedApplications()));

        // Adding only the application itself, or the same entries again, changes nothing.
        QVERIFY(!f.run([&] { s.addExcludedApplications({self}); }).wrote);
        QVERIFY(!f.run([&] { s.addExcludedApplications({alpha, beta}); }).wrote);
        QCOMPARE(spy.count(), 1);

        // The same application twice in one call: the later replaces the earlier in place.
        {
            // Rewrites the file under the same path, so the id stays and only the name changes.
            // The block closes the file, and so flushes it, before the setter reads it.
            QFile file(alpha);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=Alpha 2\n");
        }
        // The first path has an id that is already listed, so "Alpha 2" takes the place of
        // "Alpha". The second lies in a subdirectory, which makes its id a different one, so
        // "Zulu" is added as a third entry.
        s.addExcludedApplications({alpha, alphaRenamed});
        QStringList names;
        for (const auto &a : s.excludedApplications())
            names << a.displayName();
        QCOMPARE(names, (QStringList{"Alpha 2", "beta", "Zulu"}));

        // Removing: announced on every call, written only when the list got shorter.
        spy.clear();
        QVERIFY(!f.run([&] { s.removeExcludedApplication("not.there.desktop"); }).wrote);
        QCOMPARE(f.run([&] { s.removeExcludedApplication("org.beta.desktop"); }).changedKeys, keys({"appExclusions.applications"}));
        // Both removals publish, although the first one matched nothing. The list went from three
        // entries to two.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(s.excludedApplications().size(), 2);
    }

    // Sorting ignores case and must be stable. "viewer" (1) and "Viewer" (3) count as equal and
    // keep the loaded order, behind Apple (2) and banana (4), giving 2, 4, 1, 3. A case-sensitive
    // sort would put 3 before 4.
    void caseInsensitiveSortKeepsEqualNamesInOrder()
    {
        // The list is seeded straight into defaults, because entries added through the setter
        // would already be sorted on arrival.
        StateFixture f({{"appExclusions.applications", QByteArray(R"([
            {"bundleIdentifier":"1","displayName":"viewer","applicationPath":"/1"},
            {"bundleIdentifier":"2","displayName":"Apple","applicationPath":"/2"},
            {"bundleIdentifier":"3","displayName":"Viewer","applicationPath":"/3"},
            {"bundleIdentifier":"4","displayName":"banana","applicationPath":"/4"}])")}});
        QuenmiraState &s = *f.state;
        s.addExcludedApplications({}); // nothing new: the loaded list is sorted
        QStringList ids;
        for (const auto &a : s.excludedApplications())
            ids << a.bundleIdentifier();
        QCOMPARE(ids, (QStringList{"2", "4", "1", "3"}));
    }

    // What the setters wrote is what the next launch loads; the protection keys are never written.
    void aFreshStoreLoadsWhatTheSettersWrote()
    {
        // Seeds one protection key, as if saved earlier. It gives the reloaded state something to
        // derive the manual level from, and it is the one key of that group allowed to exist at
        // the end.
        StateFixture f({{"protection.overlayOpacity", 0.3}}, Storage::disk);
        QuenmiraState &s = *f.state;
        QTemporaryDir apps;
        // Has to come before the setter that logs. It keeps the line out of the output and also
        // makes the test fail if the message never appears.
        QTest::ignoreMessage(QtInfoMsg, "Quenmira changed state to On");
        s.setEnabled(true);
        s.setComfortMode(ComfortMode::automatic);
        s.setLearningEnabled(true, true);
        s.appendLearningExample(example(1));
        s.appendLearningExample(example(2));
        s.setLearningExampleImportance(s.learningExamples().first().id, LearningImportance::oneTime);
        LearningModelConfiguration c = LearningModelConfiguration::defaults();
        c.importantMultiplier = 2;
        s.setLearningModelConfiguration(c);
        s.setAmbientLightEnabled(false);
        s.setAmbientLightMaximumExtraDimming(0.25);
        s.setAmbientLightMaximumExtraWarmth(0.05);
        s.setAmbientLightPollingIntervalSeconds(12);
        // With the start threshold still at 20, 3 is taken as it is, and 40 is then well above 3.
        // Neither value is adjusted to keep the 0.1 distance.
        s.setAmbientLightFullEffectLux(3);
        s.setAmbientLightAdaptationStartLux(40);
        s.setAmbientLightSensorEnabled("iio:device0", false);
        s.setEffectRangeGreenRemaining(0.4);
        s.setEffectRangeBlueRemaining(0.2);
        s.setEffectRangeOutputRemaining(0.45);
        // Bedtime 1350 to wake 450 is a night of 90 + 450 = 540 minutes, inside the accepted
        // range. A refused profile would leave the old values on both sides and weaken the
        // comparison below, hence the check of the result.
        QVERIFY(s.setManualProfile({1350, 450, 1200, 75, 60, 0.45, 0.35}));
        QVERIFY(s.setAutomaticSchedule(1320, 360, 1080));
        s.setAutomaticMorningCutoffMinutes(300);
        s.setAutomaticRampUpDurationMinutes(150);
        s.setAutomaticDimmingNightStrength(0.2);
        s.setAutomaticWarmthNightStrength(0.6);
        s.setSolarCoordinates(SolarCoordinates{-33.9, 151.2}, SolarLocationSource::manual,
                              QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()));
        s.setUsesLocationForLocalSunlight(false);
        s.setDisablesTemporalDithering(true);
        s.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        s.addExcludedApplications({writeDesktopEntry(apps, "b.desktop", "B"), writeDesktopEntry(apps, "a.desktop", "A")});

        std::unique_ptr<UserDefaults> keep;
        // Loads a second state from what was stored while the first is still alive, so that the
        // two can be compared value by value. A setter that changed memory but not the store shows
        // up as a difference.
        const auto fresh = f.reloaded(&keep);
        QCOMPARE(fresh->isEnabled(), s.isEnabled());
        QCOMPARE(fresh->isLearningEnabled(), s.isLearningEnabled());
        QCOMPARE(fresh->hasCompletedLearningOnboarding(), s.hasCompletedLearningOnboarding());
        QCOMPARE(fresh->learningExamples(), s.learningExamples());
        QCOMPARE(fresh->learningModelConfiguration(), s.learningModelConfiguration());
        QCOMPARE(fresh->ambientLightSettings(), s.ambientLightSettings());
        QCOMPARE(fresh->effectRangeSettings(), s.effectRangeSettings());
        QCOMPARE(fresh->protectionSettings(), s.protectionSettings());
        QCOMPARE(fresh->comfortSettings(), s.comfortSettings());
        QCOMPARE(fresh->solarLocation(), s.solarLocation());
        QCOMPARE(fresh->usesLocationForLocalSunlight(), s.usesLocationForLocalSunlight());
        QCOMPARE(fresh->disablesTemporalDithering(), s.disablesTemporalDithering());
        QCOMPARE(fresh->displayLUTOwnershipMode(), s.displayLUTOwnershipMode());
        QCOMPARE(fresh->excludedApplications(), s.excludedApplications());

        // The manual level came from the protection opacity and stays only in memory.
        QCOMPARE(fresh->comfortSettings().manual.strength, 0.3);
        // The derived level must not be saved under its own key. The next launch works it out
        // again from the opacity, as this one did.
        QVERIFY(!keep->contains("comfort.manual.strength"));
        QCOMPARE(keep->doubleValue("protection.overlayOpacity"), std::optional(0.3));
        // Checks the whole key list, so a protection key written by one of the setters above would
        // be found whatever its name.
        for (const QString &k : keep->keys())
            QVERIFY2(!k.startsWith("protection.") || k == "protection.overlayOpacity", qPrintable(k));
    }
};

// Starts the tests with a QCoreApplication instead of a GUI application, so they run without a
// display.
QTEST_GUILESS_MAIN(TestQuenmiraStateSetters)
#include "tst_QuenmiraStateSetters.moc"
