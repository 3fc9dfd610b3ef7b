/*
 * Exercises the store that keeps a warmth and a dimming offset per display, from label text to the
 * saved JSON. Displays go in through reconcile(), which matches them to profiles by hardware
 * identity or by a temporary connection id; adjusted() then applies the matched offsets to a
 * comfort level. Results are read from the profile list, from the display ids passed to onChange
 * and from the value under kDefaultsKey. The longer tests keep a settings file unreadable at
 * first, change the store, then let the file be read and check how the two states are merged.
 */
#include "display/DisplayAdjustmentStore.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "support/UnreadableSettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace quenmira;

namespace {

// With vendor 7789 and model 100 fixed, the serial alone decides the profile: serial 55 gives the
// id "serial:7789:100:55". Two displays made with the same serial therefore share an identity,
// whatever their display ids.
QuenmiraDisplay external(uint32_t id, uint32_t serial, const QString &name = QStringLiteral("Studio"))
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = name;
    d.vendorNumber = 7789;
    d.modelNumber = 100;
    d.serialNumber = serial;
    d.pixelWidth = 2560;
    d.pixelHeight = 1440;
    return d;
}

// The defaults yield the profile id "built-in:1552:41216", made from vendor and model without a
// serial.
QuenmiraDisplay builtIn(uint32_t id, uint32_t vendor = 1552, uint32_t model = 41216)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = QStringLiteral("Built-in Panel");
    d.isBuiltIn = true;
    d.vendorNumber = vendor;
    d.modelNumber = model;
    return d;
}

// A display with no usable identity: it gets a connection profile.
QuenmiraDisplay anonymous(uint32_t id, const QString &name = QStringLiteral("Projector"))
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = name;
    return d;
}

// Both results are dereferenced unchecked, so the key must already hold a JSON object when this is
// called.
QJsonObject savedObject(UserDefaults &defaults)
{
    return *json::parseObject(*defaults.dataValue(DisplayAdjustmentStore::kDefaultsKey));
}

// Builds a profile in the saved form, without a connectionID. The default offsets are both
// non-zero, so a profile that was really read can be told from a freshly made one, whose offsets
// are 0.
QJsonObject profileJson(const QString &id, bool builtIn, double warmth = 0.1, double dimming = -0.2)
{
    return {{"id", id}, {"name", "N"}, {"isBuiltIn", builtIn}, {"adjustment", QJsonObject{{"warmth", warmth}, {"dimming", dimming}}}};
}

// Writes the key directly, without going through a store. A store takes its value at construction,
// so call this before building the one under test.
void save(UserDefaults &defaults, const QJsonObject &o)
{
    defaults.setData(DisplayAdjustmentStore::kDefaultsKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

using Offsets = QHash<QString, DisplayAdjustment>;

// Records each onChange call as its own entry, so tests can tell "called with an empty set" from
// "not called". The callback captures this object's address: it must stay in place for as long as
// the store may report.
struct Reports {
    std::vector<std::set<uint32_t>> calls;
    void attach(DisplayAdjustmentStore &s)
    {
        s.onChange = [this](const std::set<uint32_t> &ids) { calls.push_back(ids); };
    }
};

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Each test that needs
// settings builds its own UserDefaults, so no saved value passes from one test to the next.
class TestDisplayAdjustmentStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void adjustmentNormalisesAndLabels_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("label");
        // Percentages round half away from zero: 0.125 is 12.5%, shown as 13%. In the same way
        // 0.004 rounds to 0 and reads "Same", while 0.005 is the smallest offset here that shows
        // as 1%.
        QTest::newRow("0.125") << 0.125 << "13% more";
        QTest::newRow("-0.5") << -0.5 << "50% less";
        QTest::newRow("0.004") << 0.004 << "Same";
        QTest::newRow("-0.004") << -0.004 << "Same";
        QTest::newRow("0.005") << 0.005 << "1% more";
        QTest::newRow("-0.005") << -0.005 << "1% less";
        QTest::newRow("0") << 0.0 << "Same";
    }

    void adjustmentNormalisesAndLabels()
    {
        QFETCH(double, offset);
        QFETCH(QString, label);
        QCOMPARE(DisplayAdjustment::label(offset), label);
        // Offsets are limited to -0.5 to 0.5, so 0.7 becomes 0.5. Values that are not finite
        // become 0 instead of the nearest limit: minus infinity gives 0, not -0.5.
        QCOMPARE(DisplayAdjustment(0.7, std::nan("")), DisplayAdjustment(0.5, 0));
        QCOMPARE(DisplayAdjustment(-INFINITY, -0.9), DisplayAdjustment(0, -0.5));
    }

    void startsEmptyWithoutSavedValue()
    {
        UserDefaults defaults;
        DisplayAdjustmentStore store(&defaults);
        QVERIFY(!store.isEnabled());
        QVERIFY(store.profiles().empty());
        // With the switch off and no profile, the level comes back unchanged.
        QCOMPARE(store.adjusted({0.6, 0.4}, 1), (ComfortLevel{0.6, 0.4}));
    }

    void roundTripsVersionOne()
    {
        UserDefaults defaults;
        {
            // The block destroys this store before the second one is built, so what the second one
            // shows can only have come from the saved value.
            DisplayAdjustmentStore store(&defaults);
            store.reconcile({builtIn(1), external(2, 55)});
            // The switch has to be on before setAdjustment(), which ignores its call while the
            // feature is off.
            store.setEnabled(true);
            store.setAdjustment(DisplayAdjustment(0.25, -0.125), QStringLiteral("serial:7789:100:55"));
        }
        const QJsonObject saved = savedObject(defaults);
        QCOMPARE(saved.value("version").toInt(), 1);
        QCOMPARE(saved.value("ambiguousIdentities").toArray().size(), 0);
        // The connection id belongs to the running session and is left out of the JSON. For that
        // reason the reloaded profiles have none until reconcile() matches them to a display.
        QVERIFY(!saved.value("profiles").toArray().at(0).toObject().contains("connectionID"));

        DisplayAdjustmentStore reloaded(&defaults);
        QVERIFY(reloaded.isEnabled());
        QCOMPARE(reloaded.profiles().size(), size_t(2));
        QCOMPARE(reloaded.profiles()[0].id, QStringLiteral("built-in:1552:41216"));
        QCOMPARE(reloaded.profiles()[1].adjustment, DisplayAdjustment(0.25, -0.125));
        QVERIFY(!reloaded.profiles()[1].connectionID.has_value());
    }

    // A single fault makes the store refuse the whole value, not just the faulty profile. The rows
    // that hold isEnabled set it to true, so a value accepted by mistake would also show in the
    // switch.
    void ignoresSavedValuesItCannotTrust_data()
    {
        QTest::addColumn<QJsonObject>("saved");
        const QJsonArray one{profileJson("serial:1:2:3", false)};
        QTest::newRow("version 2") << QJsonObject{{"version", 2}, {"isEnabled", true}, {"profiles", one}};
        QTest::newRow("duplicate ids") << QJsonObject{{"version", 1}, {"isEnabled", true},
                                                      {"profiles", QJsonArray{one.at(0), one.at(0)}}};
        QTest::newRow("missing isEnabled") << QJsonObject{{"version", 1}, {"profiles", one}};
        // The warmth is the string "0.1": a number written as text is refused, not converted.
        QTest::newRow("mistyped adjustment")
            << QJsonObject{{"version", 1}, {"isEnabled", true},
                           {"profiles", QJsonArray{QJsonObject{{"id", "x"}, {"name", "N"}, {"isBuiltIn", false},
                                                               {"adjustment", QJsonObject{{"warmth", "0.1"}, {"dimming", 0}}}}}}};
        QTest::newRow("ambiguous identities not strings")
            << QJsonObject{{"version", 1}, {"isEnabled", true}, {"profiles", one}, {"ambiguousIdentities", QJsonArray{1}}};
    }

    void ignoresSavedValuesItCannotTrust()
    {
        QFETCH(QJsonObject, saved);
        UserDefaults defaults;
        save(defaults, saved);
        DisplayAdjustmentStore store(&defaults);
        QVERIFY(!store.isEnabled());
        QVERIFY(store.profiles().empty());
        // Nothing was rewritten: the stored value stays until something is saved.
        QCOMPARE(*json::parseObject(*defaults.dataValue(DisplayAdjustmentStore::kDefaultsKey)), saved);
    }

    // Loading tolerates an unknown key and a missing ambiguousIdentities list, but drops two kinds
    // of profile: a built-in one with vendor 0, and a "connection:" one, which is bound to a past
    // session. An id of unknown form is kept.
    void loadDropsUnsavableProfilesAndSavesAgain()
    {
        UserDefaults defaults;
        save(defaults, QJsonObject{{"version", 1},
                                   {"isEnabled", true},
                                   {"extra", "ignored"},
                                   {"profiles", QJsonArray{profileJson("built-in:0:1234", true),
                                                           profileJson("connection:ABC", false),
                                                           profileJson("whatever external", false)}}});
        DisplayAdjustmentStore store(&defaults);
        QCOMPARE(store.profiles().size(), size_t(1));
        QCOMPARE(store.profiles()[0].id, QStringLiteral("whatever external"));
        QVERIFY(store.ambiguousIdentities().isEmpty());
        // No setter was called, so the shorter list in the defaults shows that construction itself
        // saved again after dropping profiles.
        const QJsonArray saved = savedObject(defaults).value("profiles").toArray();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).toObject().value("id").toString(), QStringLiteral("whatever external"));
    }

    // Two connected displays with the same serial cannot be told apart by identity, so neither
    // gets the "serial:" profile. Each is given a random connection id instead, and the shared
    // identity is remembered as ambiguous.
    void ambiguousIdentitiesGetConnectionProfilesAndStayAmbiguous()
    {
        UserDefaults defaults;
        {
            DisplayAdjustmentStore store(&defaults);
            Reports reports;
            reports.attach(store);
            store.reconcile({external(3, 77), external(4, 77)});
            QCOMPARE(store.profiles().size(), size_t(2));
            for (const auto &p : store.profiles()) {
                QVERIFY(p.id.startsWith(QLatin1String("connection:")));
                // "connection:" has 11 characters and a UUID with hyphens but no braces has 36.
                QCOMPARE(p.id.size(), 11 + 36);
                // Uppercases the whole id and puts the prefix back in lower case; the result
                // equals the original only if the UUID part was already upper case.
                QCOMPARE(p.id, p.id.toUpper().replace(QLatin1String("CONNECTION:"), QLatin1String("connection:")));
                QCOMPARE(p.adjustment, DisplayAdjustment());
            }
            QVERIFY(store.profiles()[0].id != store.profiles()[1].id);
            QCOMPARE(reports.calls, (std::vector<std::set<uint32_t>>{{3, 4}}));
            // The same displays again: nothing changes, nothing is reported.
            store.reconcile({external(3, 77), external(4, 77)});
            QCOMPARE(reports.calls.size(), size_t(1));
        }
        // Only the ambiguity outlives the session. The connection profiles themselves are not
        // saved, so the profiles array is empty.
        QCOMPARE(savedObject(defaults).value("ambiguousIdentities").toArray(), QJsonArray{"serial:7789:100:77"});
        QVERIFY(savedObject(defaults).value("profiles").toArray().isEmpty());

        DisplayAdjustmentStore later(&defaults);
        // Only one of the twins is connected now, yet it still gets a connection profile: the
        // saved identity stays ambiguous, since the store cannot know which of the two this is.
        later.reconcile({external(3, 77)});
        QCOMPARE(later.profiles().size(), size_t(1));
        QVERIFY(later.profiles()[0].id.startsWith(QLatin1String("connection:")));
    }

    void connectionProfilesLastWhileConnectedUnderTheSameID()
    {
        // A store without defaults works in memory only, which is enough where nothing has to be
        // reloaded.
        DisplayAdjustmentStore store(nullptr);
        store.setEnabled(true);
        store.reconcile({anonymous(5)});
        const QString first = store.profiles()[0].id;
        store.setAdjustment(DisplayAdjustment(0, 0.5), first);
        store.reconcile({anonymous(5)});
        QCOMPARE(store.profiles().size(), size_t(1));
        // The second reconcile() kept the profile and its offset, as display 5 never went away. A
        // dimming of 0.5 takes strength 0.6 to 0.8.
        QCOMPARE(store.adjusted({0.6, 0}, 5).strength, 0.8);

        // Disconnecting clears the connection id but leaves the profile in the list. When display
        // 5 returns it may be other hardware, so it gets a new profile with zero offsets, and
        // strength stays at 0.6.
        store.reconcile({});
        QVERIFY(!store.profiles()[0].connectionID.has_value());
        store.reconcile({anonymous(5)});
        QCOMPARE(store.profiles().size(), size_t(2));
        QVERIFY(store.profiles()[0].id != first);
        QCOMPARE(store.profiles()[0].adjustment, DisplayAdjustment());
        QCOMPARE(store.profiles()[1].id, first);
        QCOMPARE(store.adjusted({0.6, 0}, 5).strength, 0.6);
    }

    void reconcileReportsWhichDisplaysChangedProfile()
    {
        DisplayAdjustmentStore store(nullptr);
        Reports reports;
        reports.attach(store);
        store.reconcile({builtIn(1)});
        store.reconcile({builtIn(1), external(2, 9)});
        QCOMPARE(reports.calls.back(), (std::set<uint32_t>{2}));
        store.reconcile({builtIn(1)});
        // Unplugging display 2 changes the list but gives no connected display another profile, so
        // the call comes with an empty set.
        QCOMPARE(reports.calls.back(), (std::set<uint32_t>{}));
        QCOMPARE(store.profiles().size(), size_t(2));
        QVERIFY(!store.profiles()[1].connectionID.has_value());
        // Only a name changed: still called, with nobody to rewrite.
        QuenmiraDisplay renamed = builtIn(1);
        renamed.localizedName = QStringLiteral("Renamed");
        store.reconcile({renamed});
        // One call for each of the four reconciles, as each changed something: a display added
        // twice, one removed, one renamed.
        QCOMPARE(reports.calls.size(), size_t(4));
        QCOMPARE(reports.calls.back(), (std::set<uint32_t>{}));
    }

    void profilesSortConnectedBuiltInThenNaturalName()
    {
        DisplayAdjustmentStore store(nullptr);
        store.reconcile({external(20, 1, QStringLiteral("Monitor 10")), external(21, 2, QStringLiteral("monitor 9")),
                         external(22, 3, QStringLiteral("Alpha")), builtIn(23)});
        // Leaving out "Alpha" disconnects it, so it sorts last despite its name. Among the
        // connected, the built-in panel leads, and "monitor 9" precedes "Monitor 10" because case
        // is ignored and the numbers compare by value.
        store.reconcile({external(20, 1, QStringLiteral("Monitor 10")), external(21, 2, QStringLiteral("monitor 9")),
                         builtIn(23)});
        QStringList names;
        for (const auto &p : store.profiles())
            names << p.name;
        QCOMPARE(names, (QStringList{"Built-in Panel", "monitor 9", "Monitor 10", "Alpha"}));
    }

    void adjustedScalesAndClamps()
    {
        DisplayAdjustmentStore store(nullptr);
        store.reconcile({external(1, 1), external(2, 2)});
        store.setEnabled(true);
        store.setAdjustment(DisplayAdjustment(-0.25, 0.5), QStringLiteral("serial:7789:100:1"));
        store.setAdjustment(DisplayAdjustment(0.5, -0.5), QStringLiteral("serial:7789:100:2"));
        // The orders differ: DisplayAdjustment takes warmth first, while the level starts with
        // strength, which dimming acts on. Strength 0.6 with +0.5 comes out as 0.8, not 0.9. The
        // second value is 0.4 * 0.75, which in double arithmetic is 0.30000000000000004.
        QCOMPARE(store.adjusted({0.6, 0.4}, 1), (ComfortLevel{0.8, 0.30000000000000004}));
        // Strength is halved from 0.8 to 0.4, while the second value is already 1.0 and cannot
        // rise further.
        QCOMPARE(store.adjusted({0.8, 1.0}, 2), (ComfortLevel{0.4, 1.0}));
        // Display 99 was never reconciled and has no profile, so its level passes through.
        QCOMPARE(store.adjusted({0.6, 0.4}, 99), (ComfortLevel{0.6, 0.4}));
        store.setEnabled(false);
        QCOMPARE(store.adjusted({0.6, 0.4}, 1), (ComfortLevel{0.6, 0.4}));
    }

    // A settings file the store could not read at start and reads later holds the adjustments in
    // use from then on: the profiles matched at start give way to the file's, the connected
    // displays are matched to them again, and a later edit keeps the other displays' offsets.
    void adjustmentsFollowASettingsFileReadLater()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QJsonObject inFile{{"version", 1},
                                 {"isEnabled", true},
                                 {"profiles", QJsonArray{profileJson("serial:7789:100:1", false, 0.1, -0.2),
                                                         profileJson("serial:7789:100:2", false, 0.3, 0.25),
                                                         profileJson("serial:7789:100:3", false, -0.1, 0.1)}},
                                 {"ambiguousIdentities", QJsonArray{}}};
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(UserDefaults::encode({{DisplayAdjustmentStore::kDefaultsKey, QJsonDocument(inFile).toJson(QJsonDocument::Compact)}}));
        }
        testing::UnreadableSettingsFile file;
        // The unread file is expected here, so critical messages of this category are muted until
        // the store has been set up.
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults d(path, file.open());
        DisplayAdjustmentStore store(&d);
        Reports reports;
        reports.attach(store);
        // Displays 1 and 2 have a profile in the file, display 4 can never have one, and the
        // file's third profile has no display connected.
        store.reconcile({external(1, 1), external(2, 2), anonymous(4)});
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!store.isEnabled());
        const QString anonymousID = store.profiles()[0].id; // "Projector" sorts first
        QVERIFY(anonymousID.startsWith(QLatin1String("connection:")));
        // From here on, only what the late read causes is counted.
        reports.calls.clear();
        QSignalSpy enabledSpy(&store, &DisplayAdjustmentStore::isEnabledChanged);
        QSignalSpy profilesSpy(&store, &DisplayAdjustmentStore::profilesChanged);

        file.closed = false;
        d.setBool(QStringLiteral("other"), true); // any save reads the file now
        QVERIFY(d.lastWriteSucceeded());
        QVERIFY(store.isEnabled());
        QCOMPARE(enabledSpy.size(), 1);
        QVERIFY(!profilesSpy.isEmpty());
        QCOMPARE(reports.calls.back(), (std::set<uint32_t>{1, 2, 4}));
        // The file's offsets for display 1 are in use: strength 0.5 * 0.8 = 0.4, and the second
        // value 0.5 * 1.1 = 0.55.
        QCOMPARE(store.adjusted({0.5, 0.5}, 1), (ComfortLevel{0.4, 0.55}));
        // Three profiles from the file, including the unconnected one, plus the connection profile
        // of display 4.
        QCOMPARE(store.profiles().size(), size_t(4));
        QCOMPARE(store.profiles()[0].id, anonymousID); // the unnamed display keeps its profile
        QCOMPARE(store.profiles()[0].connectionID, std::optional<uint32_t>(4));

        store.setAdjustment(DisplayAdjustment(0.2, 0.2), QStringLiteral("serial:7789:100:2"));
        // A second UserDefaults on the same path reads what is on disk, not what the first one
        // holds in memory.
        const UserDefaults reread(path);
        const QJsonArray saved =
            json::parseObject(*reread.dataValue(DisplayAdjustmentStore::kDefaultsKey))->value("profiles").toArray();
        QHash<QString, DisplayAdjustment> offsets;
        for (const QJsonValue &v : saved) {
            const QJsonObject a = v.toObject().value("adjustment").toObject();
            offsets.insert(v.toObject().value("id").toString(), DisplayAdjustment(a.value("warmth").toDouble(), a.value("dimming").toDouble()));
        }
        const QHash<QString, DisplayAdjustment> expected{{"serial:7789:100:1", DisplayAdjustment(0.1, -0.2)},
                                                         {"serial:7789:100:2", DisplayAdjustment(0.2, 0.2)},
                                                         {"serial:7789:100:3", DisplayAdjustment(-0.1, 0.1)}};
        // Display 4 is missing on purpose, as connection profiles are not saved. Comparing as a
        // hash leaves the order of profiles out of the check.
        QCOMPARE(offsets, expected);
    }

    // Profiles dropped at load are filled in, not a change of the user's: a value that came from
    // elsewhere while the settings file was unread (the earlier build's preferences) gives way to
    // the file's adjustments once the file is read.
    void profilesDroppedAtLoadGiveWayToTheFileReadLater()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QJsonArray inFileProfiles{profileJson("serial:7789:100:1", false, 0.1, -0.2),
                                        profileJson("serial:7789:100:3", false, -0.1, 0.1)};
        const QJsonObject inFile{{"version", 1}, {"isEnabled", true}, {"profiles", inFileProfiles}, {"ambiguousIdentities", QJsonArray{}}};
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(UserDefaults::encode({{DisplayAdjustmentStore::kDefaultsKey, QJsonDocument(inFile).toJson(QJsonDocument::Compact)}}));
        }
        testing::UnreadableSettingsFile file;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        // A failing QVERIFY returns from the test at once; the guard resets the global log rules
        // on that path too.
        const auto restoreLog = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        UserDefaults d(path, file.open());
        {
            // The marker ends with this block, before the store is built. The save the store makes
            // after dropping "connection:ABC" therefore falls outside it and has to count as
            // filled in by itself, or it would win over the file.
            const UserDefaults::FillIn copied(&d);
            save(d, QJsonObject{{"version", 1},
                                {"isEnabled", false},
                                {"profiles", QJsonArray{profileJson("connection:ABC", false), profileJson("serial:7789:100:9", false)}}});
        }
        DisplayAdjustmentStore store(&d);
        QCOMPARE(store.profiles().size(), size_t(1)); // the connection profile dropped

        file.closed = false;
        d.setBool(QStringLiteral("other"), true);
        QVERIFY(d.lastWriteSucceeded());
        // The copied value had the switch off and the file has it on, so this shows which of the
        // two won.
        QVERIFY(store.isEnabled());
        QCOMPARE(store.profiles().size(), size_t(2));
        QCOMPARE(*json::parseObject(*UserDefaults(path).dataValue(DisplayAdjustmentStore::kDefaultsKey)), inFile);
    }

    // The whole value is one key, but a change made while the settings file could not be read
    // wins over the file's value only where the user set something, also to what was shown: the
    // switch, or the one display adjusted or reset. Every other profile of the file stays,
    // connected or not, and the file holds the result also when no display is connected (nothing
    // else saves then).
    void changesWhileTheFileIsUnreadAreLaidOverIt_data()
    {
        QTest::addColumn<QString>("connected"); // the serials of the displays connected
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Offsets>("edited"); // the offsets that differ from the file's
        // The file holds a profile for the first id but none for the fourth.
        const QString first = QStringLiteral("serial:7789:100:1"), fourth = QStringLiteral("serial:7789:100:4");
        QTest::newRow("switched on, as the file holds it") << "1 4" << "on" << true << Offsets{};
        QTest::newRow("switched on and off") << "1 4" << "on off" << false << Offsets{};
        QTest::newRow("switched on and off, no display connected") << "" << "on off" << false << Offsets{};
        // The unread store already shows "off", so this call changes nothing visible. It is still
        // the user's choice and beats the file's "on".
        QTest::newRow("switched off as shown") << "1 4" << "off" << false << Offsets{};
        QTest::newRow("a display adjusted") << "1 4" << "on adjust-1" << true << Offsets{{first, DisplayAdjustment(0.2, 0.2)}};
        QTest::newRow("a display adjusted, then switched off")
            << "1 4" << "on adjust-1 off" << false << Offsets{{first, DisplayAdjustment(0.2, 0.2)}};
        // The offsets shown are already 0, yet the reset replaces the file's 0.1 and -0.2. The
        // switch was not touched, so the file's "on" stays.
        QTest::newRow("a display reset as shown") << "1 4" << "reset-1" << true << Offsets{{first, DisplayAdjustment()}};
        QTest::newRow("a display the file does not know, adjusted")
            << "1 4" << "on adjust-4" << true << Offsets{{fourth, DisplayAdjustment(0.2, 0.2)}};
        QTest::newRow("a display the file does not know, adjusted and unplugged")
            << "1 4" << "on adjust-4 unplug-4" << true << Offsets{{fourth, DisplayAdjustment(0.2, 0.2)}};
    }
    void changesWhileTheFileIsUnreadAreLaidOverIt()
    {
        QFETCH(QString, connected);
        QFETCH(QString, story);
        QFETCH(bool, enabled);
        QFETCH(Offsets, edited);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        Offsets expected{{QStringLiteral("serial:7789:100:1"), DisplayAdjustment(0.1, -0.2)},
                         {QStringLiteral("serial:7789:100:2"), DisplayAdjustment(0.3, 0.25)},
                         {QStringLiteral("serial:7789:100:3"), DisplayAdjustment(-0.1, 0.1)}};
        // In the store's order, so that matching no display to them changes nothing to save.
        QStringList ids = expected.keys();
        ids.sort();
        QJsonArray profiles;
        for (const QString &id : std::as_const(ids))
            profiles.append(profileJson(id, false, expected.value(id).warmth, expected.value(id).dimming));
        const QJsonObject inFile{{"version", 1}, {"isEnabled", true}, {"profiles", profiles}, {"ambiguousIdentities", QJsonArray{}}};
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(UserDefaults::encode({{DisplayAdjustmentStore::kDefaultsKey, QJsonDocument(inFile).toJson(QJsonDocument::Compact)}}));
        }
        testing::UnreadableSettingsFile file;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        const auto restoreLog = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        UserDefaults d(path, file.open());
        DisplayAdjustmentStore store(&d);
        std::vector<QuenmiraDisplay> displays; // display 2 and 3 are not connected
        // Each serial doubles as the display id. Skipping empty parts makes "" an empty list;
        // otherwise it would yield a display with serial 0.
        for (const QString &serial : connected.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            displays.push_back(external(serial.toUInt(), serial.toUInt()));
        store.reconcile(displays);
        // Plays the steps in order. The last character of an adjust or reset step is the serial,
        // so serials must have one digit; "unplug-4" leaves only display 1 connected.
        for (const QString &step : story.split(QLatin1Char(' '))) {
            if (step == QLatin1String("on") || step == QLatin1String("off"))
                store.setEnabled(step == QLatin1String("on"));
            else if (step.startsWith(QLatin1String("adjust-")))
                store.setAdjustment(DisplayAdjustment(0.2, 0.2), QStringLiteral("serial:7789:100:") + step.back());
            else if (step.startsWith(QLatin1String("reset-")))
                store.resetAdjustment(QStringLiteral("serial:7789:100:") + step.back());
            else if (step == QLatin1String("unplug-4"))
                store.reconcile({external(1, 1)});
        }
        // Confirms that the steps ran while the file was still unread, so the merge is yet to
        // come.
        QVERIFY(!d.lastWriteSucceeded());

        file.closed = false;
        d.setBool(QStringLiteral("other"), true); // any save reads the file now
        QVERIFY(d.lastWriteSucceeded());
        // The expected result is the file's profiles with the edits on top. For "on adjust-1",
        // display 1 has 0.2 and 0.2, displays 2 and 3 keep the file's offsets, and display 4 has
        // zeros.
        for (auto it = edited.cbegin(); it != edited.cend(); ++it)
            expected.insert(it.key(), *it);
        if (connected.contains(QLatin1Char('4')) && !edited.contains(QStringLiteral("serial:7789:100:4")))
            expected.insert(QStringLiteral("serial:7789:100:4"), DisplayAdjustment()); // matched, never adjusted

        QCOMPARE(store.isEnabled(), enabled);
        Offsets inUse;
        for (const auto &p : store.profiles())
            inUse.insert(p.id, p.adjustment);
        QCOMPARE(inUse, expected);
        // The same expectation is checked in the store above and on disk here, since a merge could
        // reach one and not the other.
        const QJsonObject saved = *json::parseObject(*UserDefaults(path).dataValue(DisplayAdjustmentStore::kDefaultsKey));
        QCOMPARE(saved.value("isEnabled").toBool(), enabled);
        Offsets inFileNow;
        for (const QJsonValue &v : saved.value("profiles").toArray()) {
            const QJsonObject a = v.toObject().value("adjustment").toObject();
            inFileNow.insert(v.toObject().value("id").toString(),
                             DisplayAdjustment(a.value("warmth").toDouble(), a.value("dimming").toDouble()));
        }
        QCOMPARE(inFileNow, expected);
    }

    void settersFollowTheSwitch()
    {
        UserDefaults defaults;
        DisplayAdjustmentStore store(&defaults);
        Reports reports;
        reports.attach(store);
        store.reconcile({builtIn(1), external(2, 1), external(3, 2)});
        reports.calls.clear();
        QSignalSpy enabledSpy(&store, &DisplayAdjustmentStore::isEnabledChanged);

        // This is the serial 1 display, whose display id is 2; reports name it by the latter.
        const QString id = QStringLiteral("serial:7789:100:1");
        store.setAdjustment(DisplayAdjustment(0.3, 0.3), id); // off: ignored
        QCOMPARE(store.profiles()[1].adjustment, DisplayAdjustment());
        QVERIFY(reports.calls.empty());

        store.setEnabled(true);
        QCOMPARE(enabledSpy.count(), 1);
        // Switching on reports every connected display, even though all offsets are still 0.
        QCOMPARE(reports.calls.back(), (std::set<uint32_t>{1, 2, 3}));
        store.setEnabled(true);
        QCOMPARE(enabledSpy.count(), 1);

        store.setAdjustment(DisplayAdjustment(0.3, 0.3), id);
        QCOMPARE(reports.calls.back(), (std::set<uint32_t>{2}));
        // Neither repeating the same offsets nor naming an unknown profile may add a call.
        const size_t calls = reports.calls.size();
        store.setAdjustment(DisplayAdjustment(0.3, 0.3), id); // unchanged
        store.setAdjustment(DisplayAdjustment(0.3, 0.3), QStringLiteral("unknown"));
        QCOMPARE(reports.calls.size(), calls);

        // Reset works with the feature off and for a display that is not connected.
        store.setEnabled(false);
        store.reconcile({builtIn(1), external(3, 2)});
        // Clears the calls made by the switch and the unplugging, so that only the reset can fill
        // the list.
        reports.calls.clear();
        store.resetAdjustment(id);
        QVERIFY(reports.calls.empty());
        // Reads through a second store on the same defaults, so the check covers what was saved,
        // not the first store's memory.
        QCOMPARE(DisplayAdjustmentStore(&defaults).profiles()[2].adjustment, DisplayAdjustment());
    }
};

// Nothing here opens a window, so a core application without a GUI platform is enough.
QTEST_GUILESS_MAIN(TestDisplayAdjustmentStore)
#include "tst_DisplayAdjustmentStore.moc"
