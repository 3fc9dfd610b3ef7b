/*
 * Checks what the application state makes of a settings store when it is constructed on it: which
 * value it publishes for a stored one, which older keys fill in for absent ones, and which
 * schedule keys it writes back. A large table reads one published value per row by a short name.
 * Other tests compare the complete stored contents, since loading may itself write. The tests near
 * the end use real files, some unreadable at first, to check that values loaded meanwhile do not
 * replace those in the file once it can be read.
 */
#include "StateTestSupport.h"
#include "support/UnreadableSettingsFile.h"

#include "core/DailyCycleSettingRows.h"
#include "core/LegacyPreferencesMigrator.h"
#include "core/QuenmiraStateKeys.h"

#include <QLoggingCategory>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace quenmira;
using quenmira::testing::StateFixture;

namespace {

// One published value, by a short name, as a comparable QVariant.
QVariant field(const QuenmiraState &s, const QString &name)
{
    const DailyCycleSettings &c = s.comfortSettings();
    const AmbientLightSettings &a = s.ambientLightSettings();
    const SolarLocationSettings &l = s.solarLocation();
    // The entries are closures, so just the value asked for is computed. They capture the
    // function's locals by reference, and the map therefore must not leave this function.
    const QHash<QString, std::function<QVariant()>> fields{
        {"isEnabled", [&] { return QVariant(s.isEnabled()); }},
        {"isLearningEnabled", [&] { return QVariant(s.isLearningEnabled()); }},
        {"onboarding", [&] { return QVariant(s.hasCompletedLearningOnboarding()); }},
        {"exampleCount", [&] { return QVariant(int(s.learningExamples().size())); }},
        {"excluded", [&] {
             // Joins the identifier and the name in list order, so one text shows both the order
             // and which of two duplicates was kept.
             QStringList ids;
             for (const auto &e : s.excludedApplications())
                 ids << e.bundleIdentifier() + QLatin1Char('/') + e.displayName();
             return QVariant(ids.join(u','));
         }},
        {"firstBaseRate", [&] { return QVariant(s.learningModelConfiguration().firstBaseRate); }},
        {"secondDifferenceThreshold", [&] { return QVariant(s.learningModelConfiguration().secondDifferenceThreshold); }},
        {"ambient.isEnabled", [&] { return QVariant(a.isEnabled); }},
        {"ambient.maximumExtraDimming", [&] { return QVariant(a.maximumExtraDimming); }},
        {"ambient.maximumExtraWarmth", [&] { return QVariant(a.maximumExtraWarmth); }},
        {"ambient.pollingIntervalSeconds", [&] { return QVariant(a.pollingIntervalSeconds); }},
        {"ambient.fullEffectLux", [&] { return QVariant(a.fullEffectLux); }},
        {"ambient.adaptationStartLux", [&] { return QVariant(a.adaptationStartLux); }},
        {"ambient.disabledSensorIDs", [&] {
             // Sorted, so that the expected text does not depend on the order in which the
             // container yields its elements.
             QStringList ids(a.disabledSensorIDs.begin(), a.disabledSensorIDs.end());
             ids.sort();
             return QVariant(ids.join(u','));
         }},
        {"range.green", [&] { return QVariant(s.effectRangeSettings().greenRemainingAtFullWarmth); }},
        {"range.blue", [&] { return QVariant(s.effectRangeSettings().blueRemainingAtFullWarmth); }},
        {"range.output", [&] { return QVariant(s.effectRangeSettings().outputRemainingAtFullDimming); }},
        {"protection.sensitivity", [&] { return QVariant(rawString(s.protectionSettings().activationSensitivity)); }},
        {"protection.opacity", [&] { return QVariant(s.protectionSettings().overlayOpacity); }},
        {"protection.warmth", [&] { return QVariant(s.protectionSettings().warmth); }},
        {"protection.speed", [&] { return QVariant(rawString(s.protectionSettings().activationSpeed)); }},
        {"mode", [&] { return QVariant(rawString(c.mode)); }},
        {"manual.strength", [&] { return QVariant(c.manual.strength); }},
        {"manual.warmth", [&] { return QVariant(c.manual.warmth); }},
        {"bedtime", [&] { return QVariant(c.bedtimeMinutes); }},
        {"wake", [&] { return QVariant(c.wakeTimeMinutes); }},
        {"evening", [&] {
             // Both evening starts always hold the same value; report a mismatch visibly.
             return c.dimming.eveningStartMinutes == c.warmth.eveningStartMinutes ? QVariant(c.dimming.eveningStartMinutes)
                                                                                  : QVariant(QStringLiteral("mismatch"));
         }},
        {"auto.bedtime", [&] { return QVariant(c.automaticBedtimeMinutes); }},
        {"auto.wake", [&] { return QVariant(c.automaticWakeTimeMinutes); }},
        {"auto.evening", [&] { return QVariant(c.automaticEveningStartMinutes); }},
        {"auto.cutoff", [&] { return QVariant(c.automaticMorningCutoffMinutes); }},
        {"auto.ramp", [&] { return QVariant(c.automaticRampUpDurationMinutes); }},
        {"auto.dimming", [&] { return QVariant(c.automaticDimmingNightStrength); }},
        {"auto.warmth", [&] { return QVariant(c.automaticWarmthNightStrength); }},
        {"dimming.ramp", [&] { return QVariant(c.dimming.rampUpDurationMinutes); }},
        {"dimming.night", [&] { return QVariant(c.dimming.nightStrength); }},
        {"warmth.ramp", [&] { return QVariant(c.warmth.rampUpDurationMinutes); }},
        {"warmth.night", [&] { return QVariant(c.warmth.nightStrength); }},
        {"solar", [&] {
             // A location without coordinates reads as "empty". A missing source or date gets a
             // visible mark of its own instead, so a half-filled location cannot look like a
             // complete or an empty one.
             if (!l.coordinates)
                 return QVariant(QStringLiteral("empty"));
             return QVariant(QStringLiteral("%1,%2,%3,%4")
                                 .arg(l.coordinates->latitude)
                                 .arg(l.coordinates->longitude)
                                 .arg(l.source ? rawValue(*l.source) : QStringLiteral("?"))
                                 .arg(l.updatedAt ? l.updatedAt->toString(Qt::ISODate) : QStringLiteral("no date")));
         }},
        {"usesLocation", [&] { return QVariant(s.usesLocationForLocalSunlight()); }},
        {"dithering", [&] { return QVariant(s.disablesTemporalDithering()); }},
        {"lut", [&] { return QVariant(rawString(s.displayLUTOwnershipMode())); }},
        {"suppressed", [&] { return QVariant(s.isEffectSuppressed()); }},
    };
    // A name not in the map yields a text that repeats it, so a typing error in a row can be seen
    // in the message of a failed comparison.
    const auto it = fields.find(name);
    return it == fields.end() ? QVariant(QStringLiteral("unknown field %1").arg(name)) : it.value()();
}

// Holds the members an example needs to decode and no optional ones. The id is the one part that
// varies between the elements of a list.
QByteArray exampleJson(const char *id)
{
    return QByteArray(R"({"id":")") + id + R"(","recordedAt":740000000,"minuteOfDay":1300,"warmth":0.5,"dimming":0.3})";
}

// Two elements with different ids, as the bytes that the store holds under the key for examples.
const QByteArray kExamples = "[" + exampleJson("11111111-1111-1111-1111-111111111111") + ","
                             + exampleJson("22222222-2222-2222-2222-222222222222") + "]";

using Preset = QVariantMap;
using Ll = qint64; // integers as the store keeps them

} // namespace

// The state loads in its constructor. A preset therefore has to be in the store before the state
// is built, and a later start is imitated by building another state on the stored values.
class TestQuenmiraStateLoading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKeyAbsentGivesTheDefaults()
    {
        // No preset at all, so the checks below are the reference for what an absent key means.
        // Many later rows expect these same values when a stored one cannot be read.
        StateFixture f;
        const QuenmiraState &s = *f.state;
        QCOMPARE(s.isEnabled(), false);
        QCOMPARE(s.isLearningEnabled(), false);
        QCOMPARE(s.hasCompletedLearningOnboarding(), false);
        QVERIFY(s.learningExamples().isEmpty());
        QCOMPARE(s.learningModelConfiguration(), LearningModelConfiguration::defaults());
        QCOMPARE(s.ambientLightSettings(), AmbientLightSettings::defaults());
        // The comma inside the braces would split the macro's arguments without the outer
        // parentheses.
        QCOMPARE(s.effectRangeSettings(), (DisplayEffectRangeSettings{0.3, 0.3, 0.5}));
        QCOMPARE(s.protectionSettings(), ContentProtectionSettings{});
        // With no protection warmth and no manual warmth stored, the manual warmth is 0 while the
        // warmth night strength is 0.4: exactly the defaults.
        QCOMPARE(s.comfortSettings(), DailyCycleSettings::defaults());
        QCOMPARE(s.solarLocation(), SolarLocationSettings::empty());
        // Unlike the other plain switches checked here, this one is on when nothing is stored.
        // Reading an absent key as false would be wrong for it.
        QCOMPARE(s.usesLocationForLocalSunlight(), true);
        QCOMPARE(s.disablesTemporalDithering(), false);
        QCOMPARE(s.displayLUTOwnershipMode(), DisplayLUTOwnershipMode::cooperative);
        QVERIFY(s.excludedApplications().isEmpty());
        QCOMPARE(s.isEffectSuppressed(), false);
    }

    void withoutASettingsStoreEverySetterOnlyPublishes()
    {
        // A null store is allowed. Loading gives the defaults, and each setter has to skip its
        // write yet still change the value in memory.
        QuenmiraState s(nullptr);
        QCOMPARE(s.comfortSettings(), DailyCycleSettings::defaults());
        s.setEnabled(true);
        // The setter reports whether it took the profile. The first member is the bedtime, 1320 or
        // 22:00, which is read back below.
        QVERIFY(s.setManualProfile({1320, 420, 1200, 120, 120, 0.4, 0.4}));
        s.setDimmingNightStrength(0.2);
        s.resetAmbientLightSettings();
        s.resetEffectRangeSettings();
        s.setSolarCoordinates(SolarCoordinates{1, 2}, SolarLocationSource::system, QDateTime::currentDateTimeUtc());
        // A default-constructed example is enough, because just the length of the list is checked.
        s.appendLearningExample(LearningExample{});
        QCOMPARE(s.isEnabled(), true);
        QCOMPARE(s.comfortSettings().bedtimeMinutes, 1320);
        QCOMPARE(s.comfortSettings().dimming.nightStrength, 0.2);
        QCOMPARE(s.learningExamples().size(), 1);
    }

    void loadingOneValue_data()
    {
        QTest::addColumn<Preset>("preset");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        // Keeps each case on one line: a name, what the store holds before loading, the short name
        // of the published value, and the value expected there.
        const auto row = [](const char *name, Preset p, const char *f, QVariant v) {
            QTest::newRow(name) << p << QString::fromLatin1(f) << v;
        };
        // Booleans: present, another type read converted, unreadable (the default applies).
        row("enabled true", {{"app.isEnabled", true}}, "isEnabled", true);
        // Settings are read more leniently than the JSON values: "yes" and 1 both read as true. A
        // word without such a meaning counts as unreadable and leaves the default.
        row("enabled as text", {{"app.isEnabled", "yes"}}, "isEnabled", true);
        row("enabled as a number", {{"app.isEnabled", Ll(1)}}, "isEnabled", true);
        row("enabled as a word of no meaning", {{"app.isEnabled", "maybe"}}, "isEnabled", false);
        row("learning on", {{"learning.enabled", true}}, "isLearningEnabled", true);
        row("onboarding done", {{"learning.onboardingCompleted", true}}, "onboarding", true);
        row("location requests off", {{"solar.location.requestsEnabled", false}}, "usesLocation", false);
        row("location requests as number", {{"solar.location.requestsEnabled", Ll(0)}}, "usesLocation", false);
        // A list is not converted, even if its one element is a Boolean. The default for this key
        // is on, so the result differs from the false inside the list.
        row("location requests as a list", {{"solar.location.requestsEnabled", QVariantList{false}}}, "usesLocation", true);
        row("dithering disabled", {{"display.temporalDithering.disabled", true}}, "dithering", true);
        row("lut force", {{"display.lutOwnership.mode", "forceReassertion"}}, "lut", "forceReassertion");
        // Named values are matched with their exact case, and a number is not taken as an index
        // into them. Both cases fall back to the default, cooperative.
        row("lut unknown keeps cooperative", {{"display.lutOwnership.mode", "ForceReassertion"}}, "lut", "cooperative");
        row("lut as number", {{"display.lutOwnership.mode", Ll(1)}}, "lut", "cooperative");

        // JSON values.
        row("examples", {{"learning.examples", kExamples}}, "exampleCount", 2);
        // One element that does not decode empties the whole list, so the user starts without
        // examples instead of with a part of them.
        row("examples that do not decode", {{"learning.examples", QByteArray("[{\"id\":1}]")}}, "exampleCount", 0);
        // The store has to hold the JSON as bytes. The same characters stored as text are not
        // decoded, although numbers and switches stored as text are.
        row("examples stored as text", {{"learning.examples", QString::fromLatin1(kExamples)}}, "exampleCount", 0);
        // Loading does not shorten the list: all 205 elements come back. The lambda builds the
        // JSON on the spot and gives each element a fresh id.
        row("examples beyond 200 are all loaded", {{"learning.examples", [] {
                QByteArray a = "[";
                for (int i = 0; i < 205; ++i)
                    a += (i ? "," : "") + exampleJson(qPrintable(QUuid::createUuid().toString(QUuid::WithoutBraces)));
                return a + "]";
            }()}}, "exampleCount", 205);
        // The stored configuration is normalised after decoding, so a base rate of 2 is used as 1.
        row("model configuration normalised", {{"learning.modelConfiguration", QByteArray(R"({"firstBaseRate":2})")}},
            "firstBaseRate", 1.0);
        // The second threshold, stored as 0.2, lies below the first and is raised to 0.5 + 0.01 =
        // 0.51. This shows that loading applies the whole cascade and not just the limits of
        // single fields.
        row("model configuration cascade", {{"learning.modelConfiguration",
                                             QByteArray(R"({"firstDifferenceThreshold":0.5,"secondDifferenceThreshold":0.2})")}},
            "secondDifferenceThreshold", 0.51);
        // A field of the wrong type discards the whole stored configuration, and the default 0.5
        // applies.
        row("model configuration that does not decode", {{"learning.modelConfiguration", QByteArray(R"({"firstBaseRate":"x"})")}},
            "firstBaseRate", 0.5);
        // Of the two entries for a.desktop the first, A1, is kept and A2 is dropped. The list is
        // not sorted: z.desktop stays ahead of a.desktop.
        row("excluded duplicates: first kept, order kept",
            {{"appExclusions.applications", QByteArray(R"([{"bundleIdentifier":"z.desktop","displayName":"Zed","applicationPath":"/z"},
                {"bundleIdentifier":"a.desktop","displayName":"A1","applicationPath":"/a"},
                {"bundleIdentifier":"a.desktop","displayName":"A2","applicationPath":"/a2"}])")}},
            "excluded", "z.desktop/Zed,a.desktop/A1");
        // The entry lacks the members displayName and applicationPath, so nothing of the list is
        // used.
        row("excluded that do not decode", {{"appExclusions.applications", QByteArray(R"([{"bundleIdentifier":"a"}])")}},
            "excluded", "");

        // Ambient light: each present field replaces the default, then the whole value is normalised.
        row("ambient off", {{"ambientLight.enabled", false}}, "ambient.isEnabled", false);
        row("ambient enabled as text", {{"ambientLight.enabled", "no"}}, "ambient.isEnabled", false);
        row("ambient extra dimming", {{"ambientLight.maximumExtraDimming", 0.3}}, "ambient.maximumExtraDimming", 0.3);
        row("ambient extra dimming clamped", {{"ambientLight.maximumExtraDimming", 0.9}}, "ambient.maximumExtraDimming", 0.5);
        // Text that reads as a number is used as that number. In the next row a word leaves this
        // field at its default 0.1.
        row("ambient extra warmth as text", {{"ambientLight.maximumExtraWarmth", "0.3"}}, "ambient.maximumExtraWarmth", 0.3);
        row("ambient extra warmth as a word", {{"ambientLight.maximumExtraWarmth", "much"}}, "ambient.maximumExtraWarmth", 0.1);
        row("ambient polling below range", {{"ambientLight.pollingIntervalSeconds", 1.0}}, "ambient.pollingIntervalSeconds", 2.0);
        row("ambient polling as integer", {{"ambientLight.pollingIntervalSeconds", Ll(30)}}, "ambient.pollingIntervalSeconds", 30.0);
        // The lux value where adaptation starts has to lie above the one for the full effect. With
        // the full effect at 50, the stored 20 is raised to 50.1.
        row("ambient start lux raised above full", {{"ambientLight.fullEffectLux", 50.0}, {"ambientLight.adaptationStartLux", 20.0}},
            "ambient.adaptationStartLux", 50.1);
        row("ambient sensors", {{"ambientLight.disabledSensorIDs", QStringList{"b", "a"}}}, "ambient.disabledSensorIDs", "a,b");
        // One element that is not text makes the whole list unreadable; the valid "a" beside it is
        // not kept.
        row("ambient sensors not all strings", {{"ambientLight.disabledSensorIDs", QVariantList{"a", 1}}},
            "ambient.disabledSensorIDs", "");

        // Effect range.
        row("green", {{"display.effectRange.greenRemaining", 0.5}}, "range.green", 0.5);
        row("green as integer", {{"display.effectRange.greenRemaining", Ll(1)}}, "range.green", 1.0);
        row("blue above 1", {{"display.effectRange.blueRemaining", 1.5}}, "range.blue", 1.0);
        // The output value has an upper limit of 0.5, whereas green and blue may go up to 1.
        row("output 0.9", {{"display.effectRange.outputRemaining", 0.9}}, "range.output", 0.5);
        row("output negative", {{"display.effectRange.outputRemaining", -1.0}}, "range.output", 0.0);
        row("output as text", {{"display.effectRange.outputRemaining", "0.2"}}, "range.output", 0.2);
        // A Boolean is read as a number as well: false gives 0, which lies within the range.
        row("green as a Boolean", {{"display.effectRange.greenRemaining", false}}, "range.green", 0.0);

        // Content protection, with the older "prototype." keys.
        row("sensitivity", {{"protection.activationSensitivity", "eager"}}, "protection.sensitivity", "eager");
        row("sensitivity unknown", {{"protection.activationSensitivity", "Eager"}}, "protection.sensitivity", "balanced");
        row("sensitivity from the older key", {{"prototype.activationSensitivity", "conservative"}}, "protection.sensitivity",
            "conservative");
        // The older key is consulted when the current one is absent, not when it is unreadable.
        // The bogus value therefore gives the default balanced and not the eager of the older key.
        row("a present current key hides the older one",
            {{"protection.activationSensitivity", "bogus"}, {"prototype.activationSensitivity", "eager"}},
            "protection.sensitivity", "balanced");
        // The opacity is limited to 0.8 while the warmth two rows on may reach 1.
        row("opacity clamped", {{"protection.overlayOpacity", 0.9}}, "protection.opacity", 0.8);
        row("opacity from the older key", {{"prototype.overlayOpacity", 0.2}}, "protection.opacity", 0.2);
        row("warmth clamped", {{"protection.warmth", 1.5}}, "protection.warmth", 1.0);
        row("speed", {{"protection.activationSpeed", "fast"}}, "protection.speed", "fast");
        row("speed from the older key", {{"prototype.activationSpeed", "deliberate"}}, "protection.speed", "deliberate");
        row("speed as number", {{"protection.activationSpeed", Ll(2)}}, "protection.speed", "balanced");

        // Mode and manual level.
        row("mode automatic", {{"comfort.mode", "automatic"}}, "mode", "automatic");
        row("mode capitalised keeps manual", {{"comfort.mode", "Automatic"}}, "mode", "manual");
        row("manual strength clamped", {{"comfort.manual.strength", 0.95}}, "manual.strength", 0.8);
        // A stored overlay opacity fills in for both the manual strength and the dimming night
        // strength when they have no key of their own. The older name of the opacity key works the
        // same way, as the 0.7 two rows on shows.
        row("manual strength from the overlay opacity", {{"protection.overlayOpacity", 0.6}}, "manual.strength", 0.6);
        row("dimming night strength from the overlay opacity", {{"protection.overlayOpacity", 0.6}}, "dimming.night", 0.6);
        row("dimming night strength from an older opacity", {{"prototype.overlayOpacity", 0.7}}, "dimming.night", 0.7);
        // Warmth has a similar chain: the protection warmth fills in for the manual warmth and for
        // the warmth night strength, and a stored manual warmth fills in for the night strength
        // too.
        row("manual warmth from the protection warmth", {{"protection.warmth", 0.3}}, "manual.warmth", 0.3);
        row("warmth night strength from the protection warmth", {{"protection.warmth", 0.3}}, "warmth.night", 0.3);
        row("warmth night strength from the manual warmth", {{"comfort.manual.warmth", 0.2}}, "warmth.night", 0.2);
        row("manual warmth clamped", {{"comfort.manual.warmth", 1.5}}, "manual.warmth", 1.0);
        // The borrowed value is limited as well, so 1.5 does not reach the night strength
        // unclamped.
        row("warmth night strength from a manual warmth above 1", {{"comfort.manual.warmth", 1.5}}, "warmth.night", 1.0);
        // With nothing to borrow, the two warmth values part: the manual one is 0 and the one for
        // the night is 0.4. Taking one from the other without checking for a stored key would
        // break one of these two rows.
        row("manual warmth 0 without either key", {}, "manual.warmth", 0.0);
        row("warmth night strength 0.4 without either key", {}, "warmth.night", 0.4);

        // Manual schedule: current keys, older keys, wrapping, validity.
        row("bedtime -60 wraps to 1380", {{"comfort.schedule.bedtimeMinutes", Ll(-60)}}, "bedtime", 1380);
        row("wake 1860 wraps to 420", {{"comfort.automatic.wakeTimeMinutes", Ll(1860)}}, "wake", 420);
        row("custom schedule", {{"comfort.schedule.bedtimeMinutes", Ll(1320)}, {"comfort.automatic.wakeTimeMinutes", Ll(390)},
                                {"comfort.schedule.eveningStartMinutes", Ll(1200)}}, "evening", 1200);
        row("wake from the older day start", {{"comfort.automatic.dayStartMinutes", Ll(480)}}, "wake", 480);
        // The wake time is stored as text but reads as 480, so the older key with 450 is not
        // consulted.
        row("wake as text", {{"comfort.automatic.wakeTimeMinutes", "480"}, {"comfort.automatic.dayStartMinutes", Ll(450)}},
            "wake", 480);
        // Here the text cannot be read, but its key is present. The older day start of 450 stays
        // hidden, and the default of 420 is used.
        row("an unreadable wake hides the older day start",
            {{"comfort.automatic.wakeTimeMinutes", "early"}, {"comfort.automatic.dayStartMinutes", Ll(450)}}, "wake", 420);
        row("evening from the dimming key", {{"comfort.automatic.dimming.eveningStartMinutes", Ll(1100)}}, "evening", 1100);
        row("evening from the warmth key", {{"comfort.automatic.warmth.eveningStartMinutes", Ll(1110)}}, "evening", 1110);
        // Should the two per-effect keys disagree, the one for dimming decides for both, because
        // the evening start is one shared value.
        row("evening: of both per-effect keys the dimming key wins",
            {{"comfort.automatic.dimming.eveningStartMinutes", Ll(1100)}, {"comfort.automatic.warmth.eveningStartMinutes", Ll(1110)}},
            "evening", 1100);
        row("evening from the older night start", {{"comfort.automatic.nightStartMinutes", Ll(1200)}}, "evening", 1200);
        // The current key comes ahead of the older night start, so 1000 wins over 1200.
        row("evening: current key first",
            {{"comfort.schedule.eveningStartMinutes", Ll(1000)}, {"comfort.automatic.nightStartMinutes", Ll(1200)}},
            "evening", 1000);
        // The fraction is cut off, not rounded, so 1150.9 gives 1150 and not 1151.
        row("minutes stored as a double are truncated", {{"comfort.schedule.eveningStartMinutes", 1150.9}}, "evening", 1150);
        // The three times are judged together. An evening start at 300 lies within the night from
        // 1320 to 400, so all three return to their defaults, even the bedtime that would be
        // acceptable on its own. The three rows below read one time each from the same preset.
        const Preset rejected{{"comfort.schedule.bedtimeMinutes", Ll(1320)}, {"comfort.automatic.wakeTimeMinutes", Ll(400)},
                              {"comfort.schedule.eveningStartMinutes", Ll(300)}};
        row("rejected schedule: bedtime default", rejected, "bedtime", 1380);
        row("rejected schedule: wake default", rejected, "wake", 420);
        row("rejected schedule: evening default", rejected, "evening", 1140);
        // From 1380 to midnight is 60 minutes, and up to 269 makes a night of 329 minutes, which
        // is rejected. One minute more, 330, is accepted in the row after.
        const Preset tooShort{{"comfort.schedule.bedtimeMinutes", Ll(1380)}, {"comfort.automatic.wakeTimeMinutes", Ll(269)}};
        row("329-minute night rejected", tooShort, "wake", 420);
        row("330-minute night accepted", {{"comfort.automatic.wakeTimeMinutes", Ll(270)}}, "wake", 270);

        // Manual ramps and night strengths.
        row("dimming ramp clamped", {{"comfort.automatic.dimming.rampUpDurationMinutes", Ll(200)}}, "dimming.ramp", 180);
        row("warmth ramp clamped", {{"comfort.automatic.warmth.rampUpDurationMinutes", Ll(-1)}}, "warmth.ramp", 0);
        // The one older transition length supplies both ramps, which have separate keys now.
        row("dimming ramp from the older transition", {{"comfort.automatic.transitionDurationMinutes", Ll(90)}}, "dimming.ramp", 90);
        row("warmth ramp from the older transition", {{"comfort.automatic.transitionDurationMinutes", Ll(90)}}, "warmth.ramp", 90);
        row("dimming night clamped", {{"comfort.automatic.dimming.nightStrength", 0.95}}, "dimming.night", 0.8);
        row("warmth night clamped", {{"comfort.automatic.warmth.nightStrength", 1.2}}, "warmth.night", 1.0);
        row("dimming night from the older key", {{"comfort.automatic.night.strength", 0.3}}, "dimming.night", 0.3);
        row("warmth night from the older key", {{"comfort.automatic.night.warmth", 0.7}}, "warmth.night", 0.7);
        // The value under the current key wins whenever both are stored.
        row("warmth night: current key first", {{"comfort.automatic.warmth.nightStrength", 0.5}, {"comfort.automatic.night.warmth", 0.7}},
            "warmth.night", 0.5);

        // Automatic schedule.
        row("automatic schedule", {{"comfort.dailyCycle.automatic.bedtimeMinutes", Ll(1320)},
                                   {"comfort.dailyCycle.automatic.wakeTimeMinutes", Ll(360)},
                                   {"comfort.dailyCycle.automatic.eveningStartMinutes", Ll(1080)}}, "auto.evening", 1080);
        // No wake time is stored, so the evening start of 420 coincides with the default wake time
        // of 420. The schedule is rejected as a whole, and the stored bedtime 1320 is given up
        // with it.
        const Preset autoRejected{{"comfort.dailyCycle.automatic.bedtimeMinutes", Ll(1320)},
                                  {"comfort.dailyCycle.automatic.eveningStartMinutes", Ll(420)}};
        row("automatic schedule rejected: bedtime", autoRejected, "auto.bedtime", 1380);
        row("automatic schedule rejected: evening", autoRejected, "auto.evening", 1140);
        row("automatic wake wraps", {{"comfort.dailyCycle.automatic.wakeTimeMinutes", Ll(-1020)}}, "auto.wake", 420);
        // The cutoff is limited to between 0 and 720 minutes and does not wrap: 900 gives 720, and
        // -5 gives 0 instead of 1435.
        row("cutoff 900", {{"comfort.dailyCycle.automatic.morningCutoffMinutes", Ll(900)}}, "auto.cutoff", 720);
        row("cutoff -5", {{"comfort.dailyCycle.automatic.morningCutoffMinutes", Ll(-5)}}, "auto.cutoff", 0);
        row("cutoff as text", {{"comfort.dailyCycle.automatic.morningCutoffMinutes", "300"}}, "auto.cutoff", 300);
        row("cutoff as a word", {{"comfort.dailyCycle.automatic.morningCutoffMinutes", "dawn"}}, "auto.cutoff", 360);
        row("automatic ramp 240", {{"comfort.dailyCycle.automatic.rampUpDurationMinutes", Ll(240)}}, "auto.ramp", 180);
        row("automatic dimming clamped", {{"comfort.dailyCycle.automatic.dimmingNightStrength", 0.9}}, "auto.dimming", 0.8);
        row("automatic warmth clamped", {{"comfort.dailyCycle.automatic.warmthNightStrength", -1.0}}, "auto.warmth", 0.0);
        row("automatic warmth", {{"comfort.dailyCycle.automatic.warmthNightStrength", 0.7}}, "auto.warmth", 0.7);

        // Solar location, all or nothing.
        const QDateTime when(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
        // A complete location. The rows below copy it and change one or a few members. Latitude,
        // longitude and source have to be present and valid or the whole location is dropped,
        // while the date may be missing.
        const Preset solar{{"solar.location.latitude", 52.5}, {"solar.location.longitude", 13.4},
                           {"solar.location.source", "system"}, {"solar.location.updatedAt", when}};
        row("solar complete", solar, "solar", "52.5,13.4,system,2024-03-01T12:00:00Z");
        Preset p = solar;
        p.remove("solar.location.source");
        row("solar without source", p, "solar", "empty");
        p = solar;
        p["solar.location.source"] = "gps";
        row("solar unknown source", p, "solar", "empty");
        p = solar;
        // Beyond 90 degrees, so the location is dropped and not moved to the nearest valid
        // latitude.
        p["solar.location.latitude"] = 95.0;
        row("solar latitude out of range", p, "solar", "empty");
        p = solar;
        p["solar.location.longitude"] = "13.4";
        row("solar longitude as text", p, "solar", "52.5,13.4,system,2024-03-01T12:00:00Z");
        // Replaces the longitude in the copy from the row before. Text is accepted if it reads as
        // a number, and "east" does not.
        p["solar.location.longitude"] = "east";
        row("solar longitude as a word", p, "solar", "empty");
        p = solar;
        p.remove("solar.location.latitude");
        row("solar without latitude", p, "solar", "empty");
        p = solar;
        // An unreadable date does not discard the location; it just leaves the date absent.
        p["solar.location.updatedAt"] = "yesterday";
        row("solar date not a date", p, "solar", "52.5,13.4,system,no date");
        p = solar;
        // An integer is accepted for a coordinate, and here the location is complete without any
        // date.
        p["solar.location.latitude"] = Ll(-33);
        p["solar.location.source"] = "manual";
        p.remove("solar.location.updatedAt");
        row("solar integer latitude, manual, no date", p, "solar", "-33,13.4,manual,no date");
    }

    void loadingOneValue()
    {
        QFETCH(Preset, preset);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        StateFixture f(preset);
        // QFETCH declares a local variable named field, which hides the function of that name; the
        // leading :: reaches the function.
        const QVariant actual = ::field(*f.state, field);
        // The comparison is relative and so does not work against 0, which is why two exact zeros
        // are accepted apart. Values other than doubles are compared as text, which lets Booleans,
        // integers and strings share one column.
        if (expected.typeId() == QMetaType::Double)
            QVERIFY2(qFuzzyCompare(actual.toDouble(), expected.toDouble()) || (actual.toDouble() == 0 && expected.toDouble() == 0),
                     qPrintable(QStringLiteral("%1 = %2").arg(field, actual.toString())));
        else
            QCOMPARE(actual.toString(), expected.toString());
    }

    // Each stored number of the automatic profile, walked from its list: a value stored under its key
    // is loaded at the next start and kept by the rewrite of the schedule keys, and Restore puts
    // back and writes its default. The value is one step from the default, so a schedule time keeps
    // the schedule valid.
    void everyAutomaticRowLoadsAndIsRestored_data()
    {
        QTest::addColumn<int>("row");
        // A row of the table describes either a time in minutes or a fraction, and just the
        // pointer that matches its kind is used for the name. Walking the table covers a row added
        // later.
        for (const DailyCycleRows::AutomaticProfileRow &row : DailyCycleRows::automaticRows)
            QTest::addRow("%s", qPrintable(row.kind == DailyCycleRows::ProfileRow::Kind::minutes ? row.minutes->key
                                                                                                   : row.fraction->key))
                << int(row.id);
    }
    void everyAutomaticRowLoadsAndIsRestored()
    {
        QFETCH(int, row);
        // The visitor receives the row with its real type, so the lambda is compiled once for int
        // and once for double. A failing QCOMPARE returns from the lambda alone, which is enough
        // because no statement follows the call.
        DailyCycleRows::automaticRow(DailyCycleRows::AutomaticRow(row)).visit([](const auto &r) {
            using T = decltype(r.defaultValue());
            const T step = std::is_same_v<T, int> ? T(15) : T(0.05);
            // Moves one step down, or one step up if that would fall below the minimum. The
            // morning cutoff, with the default 360, becomes 345.
            const T moved = r.defaultValue() - step >= r.minimum ? r.defaultValue() - step : r.defaultValue() + step;
            // The store keeps integers with 64 bits. Storing the value in that type lets the check
            // below compare the stored variant with the one put in.
            const QVariant stored = std::is_same_v<T, int> ? QVariant(Ll(moved)) : QVariant(double(moved));
            StateFixture f({{r.key, stored}});
            QCOMPARE(r.value(f.state->comfortSettings()), moved);
            // The preset lacks at least one of the keys that mark a schedule as current, so
            // loading writes the schedule back. The value under test must come through that
            // unchanged.
            QCOMPARE(f.defaults->object(r.key), stored);

            StateFixture again(f.stored()); // the next start, after the rewrite
            QCOMPARE(r.value(again.state->comfortSettings()), moved);

            // The restored value is checked in memory first. A further state built on the stored
            // contents must then agree in all its comfort settings, which shows that the default
            // was also written.
            again.state->resetAutomaticProfile();
            QCOMPARE(r.value(again.state->comfortSettings()), r.defaultValue());
            QCOMPARE(StateFixture(again.stored()).state->comfortSettings(), again.state->comfortSettings());
        });
    }

    void olderKeysLoadAndAreRewrittenUnderTheCurrentKeys()
    {
        // Two older keys stand for four values: the night start for both evening starts, and the
        // transition length for both ramps.
        StateFixture f({{"comfort.automatic.nightStartMinutes", Ll(1200)},
                        {"comfort.automatic.transitionDurationMinutes", Ll(90)}});
        const DailyCycleSettings &c = f.state->comfortSettings();
        QCOMPARE(c.dimming.eveningStartMinutes, 1200);
        QCOMPARE(c.warmth.eveningStartMinutes, 1200);
        QCOMPARE(c.dimming.rampUpDurationMinutes, 90);
        QCOMPARE(c.warmth.rampUpDurationMinutes, 90);
        const UserDefaults &d = *f.defaults;
        // The shared evening start is written under three keys, the common one and one per effect,
        // and they must agree.
        QCOMPARE(d.integerValue("comfort.schedule.eveningStartMinutes"), std::optional<qint64>(1200));
        QCOMPARE(d.integerValue("comfort.automatic.dimming.eveningStartMinutes"), std::optional<qint64>(1200));
        QCOMPARE(d.integerValue("comfort.automatic.warmth.eveningStartMinutes"), std::optional<qint64>(1200));
        QCOMPARE(d.integerValue("comfort.automatic.dimming.rampUpDurationMinutes"), std::optional<qint64>(90));
        QCOMPARE(d.integerValue("comfort.automatic.warmth.rampUpDurationMinutes"), std::optional<qint64>(90));
        // The older keys stay.
        QCOMPARE(d.integerValue("comfort.automatic.nightStartMinutes"), std::optional<qint64>(1200));
        QCOMPARE(d.integerValue("comfort.automatic.transitionDurationMinutes"), std::optional<qint64>(90));
    }

    void rewriteStoresTheSixteenScheduleKeys_data()
    {
        QTest::addColumn<Preset>("preset");
        QTest::addColumn<bool>("rewrites");

        // These two keys decide whether the store counts as current. With both present and no
        // older key, loading leaves the store alone, although most of the schedule keys are
        // missing.
        const Preset current{
            {"comfort.schedule.bedtimeMinutes", Ll(1380)}, {"comfort.schedule.eveningStartMinutes", Ll(1140)}};
        QTest::newRow("empty store") << Preset{} << true;
        QTest::newRow("both current keys present, no older key") << current << false;
        Preset p = current;
        p.remove("comfort.schedule.bedtimeMinutes");
        QTest::newRow("bedtime missing") << p << true;
        p = current;
        p.remove("comfort.schedule.eveningStartMinutes");
        QTest::newRow("evening start missing") << p << true;
        // Any one of these seven older keys is enough to cause the rewrite, even with both current
        // keys present.
        for (const char *older : {"comfort.automatic.dayStartMinutes", "comfort.automatic.nightStartMinutes",
                                  "comfort.automatic.transitionDurationMinutes", "comfort.automatic.day.strength",
                                  "comfort.automatic.day.warmth", "comfort.automatic.night.strength",
                                  "comfort.automatic.night.warmth"}) {
            p = current;
            p.insert(QString::fromLatin1(older), QVariant(0.25)); // the value does not matter, only presence
            QTest::addRow("older key %s present", older) << p << true;
        }
    }

    void rewriteStoresTheSixteenScheduleKeys()
    {
        QFETCH(Preset, preset);
        QFETCH(bool, rewrites);
        StateFixture f(preset);
        const QVariantMap stored = f.stored();
        // The complete set of keys that the rewrite has to leave behind: nine for the manual
        // schedule and seven for the automatic one.
        const QStringList scheduleKeys{
            "comfort.schedule.bedtimeMinutes", "comfort.automatic.wakeTimeMinutes", "comfort.schedule.eveningStartMinutes",
            "comfort.automatic.dimming.eveningStartMinutes", "comfort.automatic.dimming.rampUpDurationMinutes",
            "comfort.automatic.dimming.nightStrength", "comfort.automatic.warmth.eveningStartMinutes",
            "comfort.automatic.warmth.rampUpDurationMinutes", "comfort.automatic.warmth.nightStrength",
            "comfort.dailyCycle.automatic.bedtimeMinutes", "comfort.dailyCycle.automatic.wakeTimeMinutes",
            "comfort.dailyCycle.automatic.eveningStartMinutes", "comfort.dailyCycle.automatic.morningCutoffMinutes",
            "comfort.dailyCycle.automatic.rampUpDurationMinutes", "comfort.dailyCycle.automatic.dimmingNightStrength",
            "comfort.dailyCycle.automatic.warmthNightStrength"};
        // Without a reason to rewrite, loading must not write at all, so the store has to equal
        // the preset exactly.
        if (!rewrites) {
            QCOMPARE(stored, preset);
            return;
        }
        for (const QString &k : scheduleKeys)
            QVERIFY2(stored.contains(k), qPrintable(k));
        for (auto it = preset.begin(); it != preset.end(); ++it) // nothing else is touched, older keys stay
            if (!scheduleKeys.contains(it.key()))
                QCOMPARE(stored.value(it.key()), it.value());
        // The total has to be the size of the union of both key sets, so a key written beyond the
        // sixteen would be noticed. Two current keys and one older one, for instance, give 16 + 1
        // = 17.
        QCOMPARE(stored.size(), int(QSet<QString>(scheduleKeys.begin(), scheduleKeys.end()).unite(
                                        QSet<QString>(preset.keyBegin(), preset.keyEnd())).size()));
    }

    void emptyStoreRewriteHoldsTheDefaults()
    {
        StateFixture f;
        const UserDefaults &d = *f.defaults;
        // Twelve whole numbers here and four fractions below make up the sixteen keys.
        const QList<std::pair<const char *, qint64>> ints{
            {"comfort.schedule.bedtimeMinutes", 1380}, {"comfort.automatic.wakeTimeMinutes", 420},
            {"comfort.schedule.eveningStartMinutes", 1140}, {"comfort.automatic.dimming.eveningStartMinutes", 1140},
            {"comfort.automatic.warmth.eveningStartMinutes", 1140}, {"comfort.automatic.dimming.rampUpDurationMinutes", 120},
            {"comfort.automatic.warmth.rampUpDurationMinutes", 120}, {"comfort.dailyCycle.automatic.bedtimeMinutes", 1380},
            {"comfort.dailyCycle.automatic.wakeTimeMinutes", 420}, {"comfort.dailyCycle.automatic.eveningStartMinutes", 1140},
            {"comfort.dailyCycle.automatic.morningCutoffMinutes", 360}, {"comfort.dailyCycle.automatic.rampUpDurationMinutes", 180}};
        for (const auto &[key, value] : ints) {
            // The type is checked as well as the value, because a reader that converts would also
            // accept minutes saved as a double.
            QCOMPARE(d.object(key).typeId(), int(QMetaType::LongLong));
            QCOMPARE(d.integerValue(key), std::optional<qint64>(value));
        }
        const QList<std::pair<const char *, double>> doubles{
            {"comfort.automatic.dimming.nightStrength", 0.4}, {"comfort.automatic.warmth.nightStrength", 0.4},
            {"comfort.dailyCycle.automatic.dimmingNightStrength", 0.1},
            {"comfort.dailyCycle.automatic.warmthNightStrength", 0.55}};
        for (const auto &[key, value] : doubles) {
            // The strengths have to be stored as doubles, just as the minutes above have to be
            // integers.
            QCOMPARE(d.object(key).typeId(), int(QMetaType::Double));
            QCOMPARE(d.doubleValue(key), std::optional<double>(value));
        }
        QCOMPARE(d.keys().size(), 16);
    }

    void rejectedScheduleIsStoredAsItsDefaultsByTheRewrite()
    {
        // The evening start of 300 lies before the wake time of 420, so the schedule is rejected.
        // Both current keys are present, and it is the older day strength that causes the rewrite.
        StateFixture f({{"comfort.schedule.bedtimeMinutes", Ll(1380)}, {"comfort.automatic.wakeTimeMinutes", Ll(420)},
                        {"comfort.schedule.eveningStartMinutes", Ll(300)}, {"comfort.automatic.day.strength", 0.1}});
        // The rewrite stores the times in use, so the rejected 300 is replaced by 1140 and the
        // next start finds a valid schedule.
        QCOMPARE(f.defaults->integerValue("comfort.schedule.eveningStartMinutes"), std::optional<qint64>(1140));
        QCOMPARE(f.defaults->integerValue("comfort.automatic.warmth.eveningStartMinutes"), std::optional<qint64>(1140));
    }

    void aLaterLaunchLoadsTheSameValuesAndRewritesThemUnchanged()
    {
        // Kept on disk, so that the second state reads a file that was really written and read
        // back. Both keys are older ones, which means that the first load rewrites the schedule.
        StateFixture f({{"comfort.automatic.night.warmth", 0.65}, {"comfort.automatic.dayStartMinutes", Ll(450)}},
                       quenmira::testing::Storage::disk);
        const DailyCycleSettings first = f.state->comfortSettings();
        const QVariantMap storedFirst = f.stored();
        // The second state refers to its store without owning it. The store is declared first and
        // is therefore destroyed after the state.
        std::unique_ptr<UserDefaults> keep;
        const auto second = f.reloaded(&keep);
        QCOMPARE(second->comfortSettings(), first);
        QCOMPARE(first.warmth.nightStrength, 0.65);
        QCOMPARE(first.wakeTimeMinutes, 450);
        QVariantMap storedSecond;
        // Compares the raw contents of the store too. Equal settings alone would not show a value
        // that was stored again in another form.
        for (const QString &k : keep->keys())
            storedSecond.insert(k, keep->object(k));
        QCOMPARE(storedSecond, storedFirst);
    }

    // A settings file that could not be read at start keeps the user's values once it can be read
    // again: what loading filled in over the defaults (the copied earlier preferences, the schedule
    // under its current keys) is not laid over it; the one change the user made since is.
    void anUnreadableFileKeepsTheUsersValuesOnceItCanBeRead()
    {
        const auto dir = quenmira::testing::makeTemporaryDir();
        const QString path = dir->filePath(QStringLiteral("settings.json"));
        // Holds both keys that mark the schedule as current, and the completed flag. Neither the
        // copy of earlier preferences nor the rewrite would change this file, so anything added to
        // it later comes from the time when it could not be read.
        const QVariantMap users{
            {"app.isEnabled", false},
            {"migration.prototype0.completed", true},
            {"comfort.mode", "automatic"},
            {"comfort.schedule.bedtimeMinutes", Ll(1380)},
            {"comfort.schedule.eveningStartMinutes", Ll(1200)},
            {"comfort.automatic.dimming.nightStrength", 0.77},
            {"comfort.automatic.warmth.nightStrength", 0.66},
            {"comfort.dailyCycle.automatic.bedtimeMinutes", Ll(1410)},
            {"comfort.dailyCycle.automatic.dimmingNightStrength", 0.25},
        };
        {
            // The block closes the file, and so flushes it, before the store opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(UserDefaults::encode(users));
        }
        // Keeps the file unreadable for the store until closed is cleared. It is declared ahead of
        // the store, so it is destroyed after it.
        quenmira::testing::UnreadableSettingsFile file;
        // The failed read is expected here, so its critical messages are silenced. The rules apply
        // to the whole process and are reset below.
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults d(path, file.open());
        std::unique_ptr<QuenmiraState> state;
        {
            // As the application starts.
            const UserDefaults::Batch loading(&d);
            // Runs ahead of the state, which loads in its constructor and has to see the copied
            // values. The completed flag in the file is not visible yet, so "manual" really is
            // copied into the store, although the file says "automatic".
            LegacyPreferencesMigrator::migrateIfNeeded(d, QVariantMap{{"comfort.mode", "manual"}});
            state = std::make_unique<QuenmiraState>(&d);
        }
        QLoggingCategory::setFilterRules(QString());
        // With nothing read from the file, the state runs on the defaults for now.
        QCOMPARE(state->comfortSettings(), DailyCycleSettings::defaults());

        file.closed = false;
        // Connected before the change, because the signal is sent while the save inside setEnabled
        // reads the file.
        QSignalSpy comfort(state.get(), &QuenmiraState::comfortSettingsChanged);
        // The user's one change, and the save that reaches the file for the first time since it
        // became readable.
        state->setEnabled(true);
        QVERIFY(d.lastWriteSucceeded());
        // The file's own values plus that one change. Neither the copied "manual" nor a default
        // schedule key may appear in it.
        QVariantMap expected = users;
        expected.insert("app.isEnabled", true);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(UserDefaults::decode(written.readAll()), std::optional<QVariantMap>(expected));

        // The settings in use are the file's from then on, published once, as a start on the file
        // would load them; the switch stays as the user set it.
        UserDefaults readable(path);
        // A separate state started on the saved file is the reference for what the running one has
        // to show.
        const QuenmiraState startedOnTheFile(&readable);
        QCOMPARE(state->comfortSettings(), startedOnTheFile.comfortSettings());
        QCOMPARE(state->comfortSettings().mode, ComfortMode::automatic);
        QCOMPARE(state->comfortSettings().automaticBedtimeMinutes, 1410);
        QCOMPARE(state->comfortSettings().automaticDimmingNightStrength, 0.25);
        // Several comfort values change at once, but listeners get a single signal with the
        // finished settings and never a mixture of old and new ones.
        QCOMPARE(comfort.size(), 1);
        QCOMPARE(comfort.first().first().value<DailyCycleSettings>(), startedOnTheFile.comfortSettings());
        QVERIFY(state->isEnabled());
    }

    // A value the user chose while the file could not be read wins over the file once it is read,
    // also when it is the value shown then (the default): every setter that writes only on a
    // change writes it all the same while the file is unread.
    void aValueChosenAsShownWhileTheFileIsUnreadWinsOverTheFile_data()
    {
        QTest::addColumn<QVariantMap>("file");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("chosen");
        // The stored model has 0.4 as its first base rate, and the user chooses the default model
        // with 0.5.
        LearningModelConfiguration model = LearningModelConfiguration::defaults();
        model.firstBaseRate = 0.4;
        const auto row = [](const char *name, const QVariantMap &file, const char *shown, const QVariant &chosen) {
            QTest::newRow(name) << file << QString::fromLatin1(shown) << chosen;
        };
        // In these rows the file holds a value other than the default, and the choice is the
        // default that is already shown. A setter that stopped at an equal value would lose the
        // choice, and the file's value would come back.
        row("the switch", {{"app.isEnabled", true}}, "isEnabled", false);
        row("the mode", {{"comfort.mode", "automatic"}}, "mode", "manual");
        row("learning", {{"learning.enabled", true}}, "isLearningEnabled", false);
        row("learning onboarding", {{"learning.onboardingCompleted", true}}, "onboarding", false);
        row("the learning model", {{"learning.modelConfiguration", model.encode()}}, "firstBaseRate", 0.5);
        row("ambient light", {{"ambientLight.enabled", false}}, "ambient.isEnabled", true);
        row("an effect range", {{"display.effectRange.greenRemaining", 0.5}}, "range.green", 0.3);
        row("location requests", {{"solar.location.requestsEnabled", false}}, "usesLocation", true);
        row("dithering", {{"display.temporalDithering.disabled", true}}, "dithering", false);
        row("table ownership", {{"display.lutOwnership.mode", "forceReassertion"}}, "lut", "cooperative");
    }
    void aValueChosenAsShownWhileTheFileIsUnreadWinsOverTheFile()
    {
        QFETCH(QVariantMap, file);
        QFETCH(QString, shown);
        QFETCH(QVariant, chosen);
        // Keyed by the short names that field() knows, so one name selects both the setter and the
        // value to read. The two learning rows share a setter; the one for the onboarding passes a
        // value as the second argument, the other passes none.
        const QHash<QString, std::function<void(QuenmiraState &)>> choose{
            {"isEnabled", [](QuenmiraState &s) { s.setEnabled(false); }},
            {"mode", [](QuenmiraState &s) { s.setComfortMode(ComfortMode::manual); }},
            {"isLearningEnabled", [](QuenmiraState &s) { s.setLearningEnabled(false, std::nullopt, QDateTime()); }},
            {"onboarding", [](QuenmiraState &s) { s.setLearningEnabled(false, false, QDateTime()); }},
            {"firstBaseRate", [](QuenmiraState &s) { s.setLearningModelConfiguration(LearningModelConfiguration::defaults()); }},
            {"ambient.isEnabled", [](QuenmiraState &s) { s.setAmbientLightEnabled(true); }},
            {"range.green", [](QuenmiraState &s) { s.setEffectRangeGreenRemaining(0.3); }},
            {"usesLocation", [](QuenmiraState &s) { s.setUsesLocationForLocalSunlight(true); }},
            {"dithering", [](QuenmiraState &s) { s.setDisablesTemporalDithering(false); }},
            {"lut", [](QuenmiraState &s) { s.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::cooperative); }},
        };
        const auto dir = quenmira::testing::makeTemporaryDir();
        const QString path = dir->filePath(QStringLiteral("settings.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(UserDefaults::encode(file));
        }
        quenmira::testing::UnreadableSettingsFile access;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        // A failing check returns from the function early, so the logging rules are reset by a
        // guard and not by a statement at the end.
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        UserDefaults d(path, access.open());
        QuenmiraState state(&d);
        // Confirms the starting point: the choice equals what is shown already, so the setter
        // below sees no change of value.
        QCOMPARE(field(state, shown), chosen); // shown: the default
        // A name without an entry would give an empty std::function, and calling that throws. A
        // new row therefore needs an entry in the map as well.
        choose.value(shown)(state);
        QCOMPARE(field(state, shown), chosen);

        access.closed = false;
        // Writes an unrelated key, just to cause the save at which the store can read the file
        // again.
        d.setBool(QStringLiteral("other"), true);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(field(state, shown), chosen);
        // Checks the file too: a new start on it has to show the user's choice and not the value
        // the file held before.
        UserDefaults reread(path);
        QCOMPARE(field(QuenmiraState(&reread), shown), chosen);
    }

    // Read at a save of anything else, a file unreadable at start puts every value it holds in use,
    // each published, as a start on it would load them: the switch and the ambient light as much as
    // the daily cycle.
    void aFileReadLaterPutsEveryValueInUse()
    {
        const auto dir = quenmira::testing::makeTemporaryDir();
        const QString path = dir->filePath(QStringLiteral("settings.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each value here differs from its default, so a value that was not taken over from
            // the file can be noticed.
            f.write(UserDefaults::encode({
                {"app.isEnabled", true},
                {"learning.enabled", true},
                {"learning.onboardingCompleted", true},
                {"ambientLight.enabled", false},
                {"ambientLight.maximumExtraDimming", 0.05},
                {"ambientLight.disabledSensorIDs", QVariantList{"iio:device0"}},
                {"display.effectRange.greenRemaining", 0.5},
                {"solar.location.requestsEnabled", false},
                {"display.temporalDithering.disabled", true},
                {"display.lutOwnership.mode", "forceReassertion"},
                {"comfort.mode", "automatic"},
                {"comfort.dailyCycle.automatic.bedtimeMinutes", Ll(1410)},
            }));
        }
        quenmira::testing::UnreadableSettingsFile file;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults d(path, file.open());
        QuenmiraState state(&d);
        QLoggingCategory::setFilterRules(QString());
        // Before the file is read the switch shows the default, so the true expected later can
        // only have come from the file.
        QVERIFY(!state.isEnabled());
        QSignalSpy enabled(&state, &QuenmiraState::isEnabledChanged);
        QSignalSpy ambient(&state, &QuenmiraState::ambientLightSettingsChanged);

        file.closed = false;
        // An unrelated key, so none of the settings checked below was chosen by the user and the
        // file decides all of them.
        d.setBool(QStringLiteral("other"), true);
        QVERIFY(d.lastWriteSucceeded());
        UserDefaults readable(path);
        // Built from the saved file, this state gives the values that the running one is expected
        // to have taken over.
        const QuenmiraState onTheFile(&readable);
        QVERIFY(state.isEnabled());
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(state.isLearningEnabled(), onTheFile.isLearningEnabled());
        QCOMPARE(state.hasCompletedLearningOnboarding(), onTheFile.hasCompletedLearningOnboarding());
        QVERIFY(!state.ambientLightSettings().isEnabled);
        QVERIFY(state.ambientLightSettings() == onTheFile.ambientLightSettings());
        // Three ambient light keys are in the file, but they arrive together in one signal.
        QCOMPARE(ambient.size(), 1);
        QVERIFY(state.effectRangeSettings() == onTheFile.effectRangeSettings());
        QCOMPARE(state.usesLocationForLocalSunlight(), onTheFile.usesLocationForLocalSunlight());
        QCOMPARE(state.disablesTemporalDithering(), onTheFile.disablesTemporalDithering());
        QCOMPARE(state.displayLUTOwnershipMode(), onTheFile.displayLUTOwnershipMode());
        QVERIFY(state.comfortSettings() == onTheFile.comfortSettings());
        // Nothing of it was the default: each value came from the file.
        const QuenmiraState onDefaults(nullptr);
        // Equal states alone would prove little if both had stayed at the defaults, so these
        // values also have to differ from a state without a store.
        QVERIFY(state.isLearningEnabled() != onDefaults.isLearningEnabled());
        QVERIFY(state.usesLocationForLocalSunlight() != onDefaults.usesLocationForLocalSunlight());
        QVERIFY(state.disablesTemporalDithering() != onDefaults.disablesTemporalDithering());
        QVERIFY(state.displayLUTOwnershipMode() != onDefaults.displayLUTOwnershipMode());
        QVERIFY(!(state.effectRangeSettings() == onDefaults.effectRangeSettings()));
        QVERIFY(!(state.comfortSettings() == onDefaults.comfortSettings()));
    }

    void valuesOfAnotherTypeSurviveLoadingAsWritten()
    {
        // A hand-edited file: numbers as text, a Boolean as a number, and an older key that makes
        // loading rewrite the schedule.
        const QByteArray file = R"({
    "app.isEnabled": 1,
    "comfort.automatic.dimming.nightStrength": "0.2",
    "comfort.schedule.bedtimeMinutes": "1320",
    "comfort.automatic.wakeTimeMinutes": 390.0,
    "comfort.automatic.night.warmth": 0.5
})";
        const auto dir = quenmira::testing::makeTemporaryDir();
        const QString path = dir->filePath(QStringLiteral("settings.json"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closed before the store is built, so that the bytes have reached the file when it is
        // read.
        out.close();

        UserDefaults d(path);
        const QuenmiraState state(&d);
        // The number 1 reads as true here, and the texts "0.2" and "1320" below read as numbers.
        QCOMPARE(state.isEnabled(), true);
        QCOMPARE(state.comfortSettings().dimming.nightStrength, 0.2);
        QCOMPARE(state.comfortSettings().bedtimeMinutes, 1320);
        QCOMPARE(state.comfortSettings().wakeTimeMinutes, 390);
        // There is no warmth night strength under the current key, so the value comes from the
        // older one.
        QCOMPARE(state.comfortSettings().warmth.nightStrength, 0.5);

        // The rewrite added the missing keys in one save and left every written one as it was.
        QCOMPARE(d.saveCount(), 1);
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray after = in.readAll();
        // Looks at the text of the file, because parsed values read leniently would hide whether
        // "0.2" had turned into 0.2. The 390.0 comes back as 390, which is the same JSON number.
        for (const char *line : {"\"app.isEnabled\": 1,", "\"comfort.automatic.dimming.nightStrength\": \"0.2\"",
                                 "\"comfort.schedule.bedtimeMinutes\": \"1320\"", "\"comfort.automatic.wakeTimeMinutes\": 390",
                                 "\"comfort.automatic.night.warmth\": 0.5"})
            QVERIFY2(after.contains(line), after.constData());
        // A key that was missing is added with the value in use, here the 0.5 taken from the older
        // key.
        QVERIFY2(after.contains("\"comfort.automatic.warmth.nightStrength\": 0.5"), after.constData());
        QVERIFY2(after.contains("\"comfort.schedule.eveningStartMinutes\": 1140"), after.constData());

        // The next launch finds the same values and writes nothing it already holds.
        UserDefaults again(path);
        const QuenmiraState reloaded(&again);
        QCOMPARE(reloaded.comfortSettings(), state.comfortSettings());
        // The older key is still in the file, so the rewrite is due at each start. It finds the
        // values it would store already there and must not cause a save.
        QCOMPARE(again.saveCount(), 0);
    }

    void protectionKeysAreNeverWritten()
    {
        // The stored opacity is beyond the limit and the speed is known under its older key alone.
        // Both are good reasons to write, yet these settings are just read.
        StateFixture f({{"protection.overlayOpacity", 0.95}, {"prototype.activationSpeed", "fast"}});
        QCOMPARE(f.state->protectionSettings().overlayOpacity, 0.8);
        // The limit of 0.8 applies to the value in use; the stored 0.95 stays as it was.
        QCOMPARE(f.defaults->doubleValue("protection.overlayOpacity"), std::optional(0.95));
        // The speed read from the older key is not copied to the current one, unlike the schedule
        // values.
        QVERIFY(!f.defaults->contains("protection.activationSpeed"));
        QVERIFY(!f.defaults->contains("protection.warmth"));
        QVERIFY(!f.defaults->contains("protection.activationSensitivity"));
    }
};

QTEST_GUILESS_MAIN(TestQuenmiraStateLoading)
#include "tst_QuenmiraStateLoading.moc"
