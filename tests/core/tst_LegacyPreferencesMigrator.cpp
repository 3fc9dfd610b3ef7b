/*
 * Pins the one-time copy of earlier preferences into the current settings. Keys the current
 * settings lack are copied with value and type unchanged, keys they already hold win, and a
 * completion flag then stops later calls. Most tests use a store without a file and pass the
 * source as a map; the last one goes through files on disk, so it also covers where the source is
 * found and that the result is saved.
 */
#include "core/LegacyPreferencesMigrator.h"

#include "foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quenmira;

namespace {

// This text is the key found in stored settings. Under another name the flag already set there
// would not be seen, and the copy would run again.
const QString kFlag = QStringLiteral("migration.prototype0.completed");

} // namespace

class TestLegacyPreferencesMigrator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesOnlyAbsentKeysUnchangedThenSetsTheFlag()
    {
        UserDefaults current;
        // Present before the copy, so the 0.2 has to survive although the source holds 0.7 for the
        // same key.
        current.setDouble(QStringLiteral("comfort.manual.strength"), 0.2);
        const QDateTime date(QDate(2023, 5, 1), QTime(8, 0), QTimeZone::utc());
        // The source mixes a double, text, a 64-bit integer, bytes, a date, a Boolean and a list,
        // because the copy has to keep each type and not just a readable value.
        const QVariantMap source{
            {QStringLiteral("comfort.manual.strength"), 0.7},
            {QStringLiteral("comfort.mode"), QStringLiteral("automatic")},
            {QStringLiteral("comfort.schedule.bedtimeMinutes"), qint64(1320)},
            {QStringLiteral("learning.examples"), QByteArray("[]")},
            {QStringLiteral("solar.location.updatedAt"), date},
            {QStringLiteral("app.isEnabled"), true},
            {QStringLiteral("never.read.by.the.app"), QVariantList{1, QStringLiteral("x")}},
        };
        LegacyPreferencesMigrator::migrateIfNeeded(current, source);

        QCOMPARE(current.doubleValue(QStringLiteral("comfort.manual.strength")), std::optional(0.2));
        QCOMPARE(current.stringValue(QStringLiteral("comfort.mode")), std::optional(QStringLiteral("automatic")));
        // The type is checked apart from the value, since an integer that had turned into a double
        // could still read as 1320.
        QCOMPARE(current.object(QStringLiteral("comfort.schedule.bedtimeMinutes")).metaType().id(), int(QMetaType::LongLong));
        QCOMPARE(current.integerValue(QStringLiteral("comfort.schedule.bedtimeMinutes")), std::optional<qint64>(1320));
        QCOMPARE(current.dataValue(QStringLiteral("learning.examples")), std::optional(QByteArray("[]")));
        QCOMPARE(current.dateValue(QStringLiteral("solar.location.updatedAt")), std::optional(date));
        QCOMPARE(current.boolValue(QStringLiteral("app.isEnabled")), std::optional(true));
        // Copying does not depend on a list of known keys; a key of no known use comes along as
        // well.
        QVERIFY(current.contains(QStringLiteral("never.read.by.the.app")));
        QCOMPARE(current.boolValue(kFlag), std::optional(true));
        // The source has seven keys, one of which was already present, and the flag makes eight.
        QCOMPARE(current.keys().size(), 8);
    }

    void runsOnlyOnce()
    {
        UserDefaults current;
        LegacyPreferencesMigrator::migrateIfNeeded(current, QVariantMap{{QStringLiteral("a"), 1}});
        // The second source has a different key, so the absence of "b" shows that the flag stopped
        // the call and not that the values were already there.
        LegacyPreferencesMigrator::migrateIfNeeded(current, QVariantMap{{QStringLiteral("b"), 2}});
        QVERIFY(current.contains(QStringLiteral("a")));
        QVERIFY(!current.contains(QStringLiteral("b")));
    }

    void withTheFlagAlreadySetNothingIsCopied()
    {
        UserDefaults current;
        current.setBool(kFlag, true);
        LegacyPreferencesMigrator::migrateIfNeeded(current, QVariantMap{{QStringLiteral("a"), 1}});
        // Compares the complete key list, so it would also notice any other key written by a call
        // that should do nothing.
        QCOMPARE(current.keys(), QStringList{kFlag});
    }

    void withoutOrWithAnEmptySourceOnlyTheFlagIsSet_data()
    {
        QTest::addColumn<bool>("hasDomain");
        QTest::newRow("no domain") << false;
        QTest::newRow("empty domain") << true;
    }

    void withoutOrWithAnEmptySourceOnlyTheFlagIsSet()
    {
        QFETCH(bool, hasDomain);
        UserDefaults current;
        current.setString(QStringLiteral("comfort.mode"), QStringLiteral("manual"));
        // A missing domain is std::nullopt and an empty one is an empty map. Both end with the
        // flag set, so earlier preferences that turn up later are not laid over settings in use.
        LegacyPreferencesMigrator::migrateIfNeeded(current, hasDomain ? std::optional(QVariantMap{}) : std::nullopt);
        QCOMPARE(current.keys(), (QStringList{QStringLiteral("comfort.mode"), kFlag}));
        QCOMPARE(current.boolValue(kFlag), std::optional(true));
    }

    // Read as every switch is: "yes" is done, a word that is no switch's is not.
    void aFlagThatReadsAsNoSwitchCountsAsNotDone()
    {
        UserDefaults current;
        // The key is present but cannot be read as true or false. Presence alone must not count as
        // done: the copy runs, and the flag is then overwritten with a readable true.
        current.setString(kFlag, QStringLiteral("maybe"));
        LegacyPreferencesMigrator::migrateIfNeeded(current, QVariantMap{{QStringLiteral("a"), 1}});
        QVERIFY(current.contains(QStringLiteral("a")));
        QCOMPARE(current.boolValue(kFlag), std::optional(true));
    }

    // The composition root reads the earlier build's domain from the file beside the settings.
    void readsTheSiblingDomainFileAndPersists()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings.json"));
        {
            // The file is named after the source domain and lies in the same directory as the
            // settings file. The inner scopes end the life of each store before the next one reads
            // from the disk.
            UserDefaults legacy(dir.filePath(QStringLiteral("com.quenmira.prototype0.json")));
            legacy.setDouble(QStringLiteral("protection.overlayOpacity"), 0.6);
        }
        {
            UserDefaults current(settings);
            LegacyPreferencesMigrator::migrateIfNeeded(current, current.persistentDomain(LegacyPreferencesMigrator::sourceDomainName()));
        }
        // A new store on the same path, so the values checked come from the file and not from the
        // memory of the store that did the copy.
        UserDefaults reloaded(settings);
        QCOMPARE(reloaded.doubleValue(QStringLiteral("protection.overlayOpacity")), std::optional(0.6));
        QCOMPARE(reloaded.boolValue(kFlag), std::optional(true));
    }
};

QTEST_GUILESS_MAIN(TestLegacyPreferencesMigrator)
#include "tst_LegacyPreferencesMigrator.moc"
