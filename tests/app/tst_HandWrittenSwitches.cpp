/*
 * Writes many spellings of a boolean into each listed switch of the settings store and checks that
 * the switch's real owner reads it as expected. everySwitch pairs a key and its default with a
 * reader that builds the owner (state, inbox, update controller or migrator) and turns what it
 * does into a bool. The data rows give the written value and the expected reading, or none where
 * the default must hold. Each row runs against the whole list, so a further switch is covered by
 * adding one entry there.
 */
#include "automation/AutomationCommandInbox.h"
#include "core/LegacyPreferencesMigrator.h"
#include "core/QuenmiraState.h"
#include "core/QuenmiraStateKeys.h"
#include "foundation/UserDefaults.h"
#include "support/UpdateControllerRig.h"
#include "support/VirtualTime.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

using namespace quenmira;

namespace {

// One switch of the settings file, read as its owner reads it.
struct Switch {
    QString key;
    // What read must return when the stored value cannot be understood as a boolean.
    bool byDefault;
    // Takes the store by non-const reference because a reader may write to it, as the migrator's
    // does.
    std::function<bool(UserDefaults &)> read;
};

std::vector<Switch> everySwitch()
{
    namespace K = StateKeys;
    // Wraps a getter so that a fresh QuenmiraState is built over the store at each read, after the
    // value under test was written. The returned closure copies the function pointer, so it stays
    // valid once this helper is gone.
    const auto state = [](bool (*get)(const QuenmiraState &)) {
        return [get](UserDefaults &d) { return get(QuenmiraState(&d)); };
    };
    return {
        {K::appIsEnabled, false, state([](const QuenmiraState &s) { return s.isEnabled(); })},
        {K::learningEnabled, false, state([](const QuenmiraState &s) { return s.isLearningEnabled(); })},
        {K::learningOnboardingCompleted, false,
         state([](const QuenmiraState &s) { return s.hasCompletedLearningOnboarding(); })},
        {K::ambientLightEnabled, true, state([](const QuenmiraState &s) { return s.ambientLightSettings().isEnabled; })},
        {K::solarRequestsEnabled, true, state([](const QuenmiraState &s) { return s.usesLocationForLocalSunlight(); })},
        {K::temporalDitheringDisabled, false,
         state([](const QuenmiraState &s) { return s.disablesTemporalDithering(); })},
        {QStringLiteral("automation.agentAccessEnabled"), false,
         [](UserDefaults &d) {
             QTemporaryDir dir;
             VirtualScheduler scheduler;
             return AutomationCommandInbox(nullptr, d, dir.path(), &scheduler, scheduler.clock()).isEnabled();
         }},
        {QStringLiteral("updates.automatic"), false,
         [](UserDefaults &d) {
             test::Rig rig;
             // The rig has a store of its own, so the raw value is carried over, unconverted,
             // before make builds the controller.
             rig.defaults.setObject(QStringLiteral("updates.automatic"), d.object(QStringLiteral("updates.automatic")));
             return rig.make().automaticallyChecks();
         }},
        {QStringLiteral("updates.permissionAnswered"), false,
         [](UserDefaults &d) {
             // Answered: the question is not asked at start.
             test::Rig rig;
             rig.defaults.setObject(QStringLiteral("updates.permissionAnswered"),
                                    d.object(QStringLiteral("updates.permissionAnswered")));
             UpdateController &c = rig.make();
             c.start();
             // The reading is inferred from behaviour: no prompt at all, or one of another kind,
             // counts as answered.
             return !(c.prompt() && c.prompt()->kind == UpdateController::Prompt::permission);
         }},
        {LegacyPreferencesMigrator::completedKey(), false,
         [](UserDefaults &d) {
             // Done: the earlier build's preferences are not copied again.
             LegacyPreferencesMigrator::migrateIfNeeded(d, QVariantMap{{QStringLiteral("copied"), true}});
             // The sample preference appears only if the migration ran, so its absence means the
             // switch was read as true.
             return !d.contains(QStringLiteral("copied"));
         }},
    };
}

} // namespace

// A switch written by hand reads alike wherever it is read.
class TestHandWrittenSwitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySwitchReadsEverySpellingAlike_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<std::optional<bool>>("reads"); // nothing: the switch keeps its default
        const auto row = [](const char *name, QVariant written, std::optional<bool> reads) {
            QTest::newRow(name) << written << reads;
        };
        row("true", true, true);
        row("false", false, false);
        row("1", qint64(1), true);
        row("0", qint64(0), false);
        row("2", qint64(2), true);
        row("0.0", 0.0, false);
        row("\"yes\"", QStringLiteral("yes"), true);
        row("\"no\"", QStringLiteral("no"), false);
        row("\"on\"", QStringLiteral("on"), true);
        row("\"off\"", QStringLiteral("off"), false);
        row("\"true\"", QStringLiteral("true"), true);
        row("\"false\"", QStringLiteral("false"), false);
        row("\" Yes \"", QStringLiteral(" Yes "), true);
        row("\"OFF\"", QStringLiteral("OFF"), false);
        row("\"1\"", QStringLiteral("1"), true);
        row("\"0\"", QStringLiteral("0"), false);
        // Unknown text falls back per switch: ambientLightEnabled must read true here and
        // appIsEnabled false, so a reader that took such text for false would fail.
        row("\"maybe\"", QStringLiteral("maybe"), std::nullopt);
        row("\"\"", QString(), std::nullopt);
        row("a list", QVariantList{true}, std::nullopt);
    }

    void everySwitchReadsEverySpellingAlike()
    {
        QFETCH(QVariant, written);
        QFETCH(std::optional<bool>, reads);
        QStringList misread;
        for (const Switch &s : everySwitch()) {
            // A new store per switch, so nothing an earlier reader wrote, such as a copied
            // preference, reaches the next.
            UserDefaults defaults;
            QVERIFY(defaults.setObject(s.key, written));
            // Misread keys are gathered instead of failing at the first, so the final comparison
            // names every switch that differs.
            if (s.read(defaults) != reads.value_or(s.byDefault))
                misread << s.key;
        }
        QCOMPARE(misread, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHandWrittenSwitches)
#include "tst_HandWrittenSwitches.moc"
