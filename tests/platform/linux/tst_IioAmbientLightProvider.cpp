/*
 * Checks the IIO light-sensor provider end to end against a made-up sysfs tree, with no real
 * hardware involved. Test bodies build a FakeSysfs, hand its root to a new
 * IioAmbientLightProvider, and compare what comes back with readings spelled out by hand. Most
 * reads go through readOnce, which turns the asynchronous answer into a return value by running
 * the event loop. Several tests change the tree between reads of the same provider, because the
 * provider carries state from read to read: a count of unusable reads in a row, and whether the
 * sensor system could be opened. The order of writes, removals and reads in those tests is
 * therefore part of what they check.
 */
#include "platform/linux/IioAmbientLightProvider.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace quenmira;

using Files = QMap<QString, QString>;

namespace {

// A sysfs tree in a temporary folder. Devices live under devices/<parent>/iio:deviceN and are
// reached through symlinks in bus/iio/devices, as on a real system.
class FakeSysfs
{
public:
    // An existing but empty bus folder is the starting point: IIO is present with no devices.
    // Tests for a system without IIO have to call removeBus.
    FakeSysfs() { QDir(root()).mkpath(QStringLiteral("bus/iio/devices")); }

    QString root() const { return m_dir.path(); }
    // With no entry this gives the bus folder itself, otherwise a path below it. The entry may
    // contain slashes, so "iio:device0/in_illuminance_input" reaches a channel file through the
    // device link.
    QString busPath(const QString &entry = {}) const
    {
        return root() + QStringLiteral("/bus/iio/devices") + (entry.isEmpty() ? QString() : QLatin1Char('/') + entry);
    }

    // The parent decides the location part of the sensor's id, so devices added with the same
    // parent and product get alike ids. An entry can be added once only, since the link cannot be
    // created over an existing one. A failed QVERIFY leaves just this helper; the calling test
    // runs on with the failure recorded.
    void addDevice(const QString &entry, const Files &files, const QString &parent = QStringLiteral("platform/als"))
    {
        const QString target = root() + QStringLiteral("/devices/") + parent + QLatin1Char('/') + entry;
        QVERIFY(QDir().mkpath(target));
        // The link has to exist before the files are written, because write() reaches the device
        // folder through the bus path.
        QVERIFY(QFile::link(target, busPath(entry)));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            write(entry, it.key(), it.value());
    }

    // Creates the file or replaces its whole content, so a test can call it again to change a
    // value between reads. The newline mimics sysfs attributes; empty content therefore gives a
    // file holding a lone newline, not one of zero length.
    void write(const QString &entry, const QString &file, const QString &content)
    {
        QFile f(busPath(entry) + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content.toUtf8() + '\n');
    }

    // Deletes the bus-side name itself. If that name is a symlink, the link goes and its target is
    // left alone, which lets a test clear away a dangling channel link.
    void remove(const QString &entry, const QString &file) { QVERIFY(QFile::remove(busPath(entry) + QLatin1Char('/') + file)); }

    // Panels sit under class/drm, apart from the IIO bus, so they survive removeBus. Calling this
    // again for the same connector overwrites its state.
    void setPanel(const QString &connector, const QString &enabled)
    {
        const QString dir = root() + QStringLiteral("/class/drm/") + connector;
        QVERIFY(QDir().mkpath(dir));
        QFile f(dir + QStringLiteral("/enabled"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(enabled.toUtf8() + '\n');
    }

    // Takes the links away but leaves the device folders under devices/ in place, because
    // recursive removal deletes symlinks without following them.
    void removeBus() { QVERIFY(QDir(root() + QStringLiteral("/bus")).removeRecursively()); }

private:
    QTemporaryDir m_dir;
};

// Asks for one read and waits for the worker thread's answer to come back through the event loop.
AmbientLightProviderResult readOnce(AmbientLightProviding &provider)
{
    // The callback writes this local by reference. That holds because the function returns only
    // after the callback has run; on a timeout qFatal ends the process, so a late answer cannot
    // write to a dead variable.
    std::optional<AmbientLightProviderResult> result;
    QObject receiver;
    provider.readAmbientLight(&receiver, [&](const AmbientLightProviderResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, quenmira::testing::kStepTimeoutMs))
        qFatal("no ambient-light result");
    return *result;
}

// Builds an expected reading; std::nullopt stands for a sensor that is listed but has no usable
// level.
AmbientLightSensorReading reading(const QString &id, const QString &name, std::optional<double> lux)
{
    return {id, name, lux};
}

// The id of a sensor with no label-based built-in flag, no serial or USB numbers.
QString externalId(const QString &product, const QString &location = QStringLiteral("devices/platform/als"))
{
    // Three empty fields lie between product and location, hence the four bars: "tsl2563" gives
    // "als:external|tsl2563||||devices/platform/als". The location is the folder above
    // iio:deviceN, so the device number is not part of the id.
    return QStringLiteral("als:external|") + product + QStringLiteral("||||") + location;
}

} // namespace

class TestIioAmbientLightProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneSensorReadsInLux()
    {
        FakeSysfs sys;
        // Two hints agree here, the driver name acpi-als and the ACPI0008 node in the path. Other
        // tests below take them one at a time.
        sys.addDevice(QStringLiteral("iio:device0"),
                      {{QStringLiteral("name"), QStringLiteral("acpi-als")}, {QStringLiteral("in_illuminance_input"), QStringLiteral("123.5")}},
                      QStringLiteral("LNXSYSTM:00/ACPI0008:00"));
        IioAmbientLightProvider provider(sys.root());
        // A laptop's own light sensor: labelled and identified as built in.
        QCOMPARE(readOnce(provider),
                 AmbientLightProviderResult::sensors({reading(QStringLiteral("als:built-in|acpi-als||||devices/LNXSYSTM:00/ACPI0008:00"),
                                                              QStringLiteral("Built-in display sensor \u00b7 acpi-als"), 123.5)}));
    }

    // Rows pair a device's channel files with the expected level. The formula they pin down is
    // (raw + offset) * scale, with a missing offset counting as 0 and a missing scale as 1: (100 +
    // 5) * 0.5 = 52.5. An empty optional means the sensor is still listed, without a level.
    void levelFromTheChannelFiles_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<std::optional<double>>("lux");
        // Row values must have exactly the column's type, so a bare double has to be wrapped
        // before it is streamed in.
        const auto some = [](double v) { return std::optional<double>(v); };
        QTest::newRow("input") << Files{{"in_illuminance_input", "42"}} << some(42);
        QTest::newRow("input beats raw") << Files{{"in_illuminance_input", "42"}, {"in_illuminance_raw", "7"}, {"in_illuminance_scale", "10"}} << some(42);
        QTest::newRow("raw, offset, scale") << Files{{"in_illuminance_raw", "100"}, {"in_illuminance_offset", "5"}, {"in_illuminance_scale", "0.500000"}} << some(52.5);
        QTest::newRow("raw alone") << Files{{"in_illuminance_raw", "100"}} << some(100);
        // An indexed channel borrows the shared scale when it has none of its own: 10 * 2 = 20. In
        // the next row its own scale takes precedence: 10 * 3 = 30.
        QTest::newRow("indexed raw, shared scale") << Files{{"in_illuminance0_raw", "10"}, {"in_illuminance_scale", "2"}} << some(20);
        QTest::newRow("indexed raw, own scale wins") << Files{{"in_illuminance0_raw", "10"}, {"in_illuminance0_scale", "3"}, {"in_illuminance_scale", "2"}} << some(30);
        QTest::newRow("indexed input") << Files{{"in_illuminance0_input", "8.25"}} << some(8.25);
        QTest::newRow("lowest index first") << Files{{"in_illuminance1_input", "1"}, {"in_illuminance0_input", "2"}} << some(2);
        // The clear channel stands in when there is no plain one, while infrared is ignored: the
        // result is 7, not 99.
        QTest::newRow("clear channel") << Files{{"in_illuminance_clear_raw", "7"}, {"in_illuminance_ir_raw", "99"}} << some(7);
        QTest::newRow("indexed clear with scale") << Files{{"in_illuminance0_clear_raw", "7"}, {"in_illuminance0_clear_scale", "2"}} << some(14);
        QTest::newRow("plain beats clear") << Files{{"in_illuminance_clear_raw", "7"}, {"in_illuminance_raw", "3"}} << some(3);
        // An input file that does not parse is passed over in favour of raw. With no raw file to
        // turn to, as in the next row, there is no level; a comma is not accepted as the decimal
        // point.
        QTest::newRow("garbage input falls back to raw") << Files{{"in_illuminance_input", "abc"}, {"in_illuminance_raw", "9"}} << some(9);
        QTest::newRow("garbage") << Files{{"in_illuminance_input", "12,5"}} << std::optional<double>();
        QTest::newRow("empty") << Files{{"in_illuminance_input", ""}} << std::optional<double>();
        // A scale that is present but unparsable voids the level. It is not treated like a missing
        // scale, which would have given 10.
        QTest::newRow("unreadable scale") << Files{{"in_illuminance_raw", "10"}, {"in_illuminance_scale", "x"}} << std::optional<double>();
        QTest::newRow("negative") << Files{{"in_illuminance_input", "-3"}} << std::optional<double>();
        // The sign is judged after the offset: 3 + (-10) = -7, although the raw value itself is
        // positive.
        QTest::newRow("negative after offset") << Files{{"in_illuminance_raw", "3"}, {"in_illuminance_offset", "-10"}} << std::optional<double>();
        QTest::newRow("nan text") << Files{{"in_illuminance_input", "nan"}} << std::optional<double>();
        QTest::newRow("inf text") << Files{{"in_illuminance_input", "inf"}} << std::optional<double>();
        // Both factors are valid doubles, but their product of 1e600 is beyond the range of
        // double, so the result must be checked as well as the inputs.
        QTest::newRow("overflow") << Files{{"in_illuminance_raw", "1e300"}, {"in_illuminance_scale", "1e300"}} << std::optional<double>();
        // This tree has no class/drm entries at all, so a zero level is not accepted.
        QTest::newRow("zero without a built-in panel") << Files{{"in_illuminance_input", "0"}} << std::optional<double>();
    }

    void levelFromTheChannelFiles()
    {
        QFETCH(Files, files);
        QFETCH(std::optional<double>, lux);
        FakeSysfs sys;
        // QFETCH made a local copy, so adding the name leaves the table row unchanged. The rows
        // can then list channel files alone.
        files.insert(QStringLiteral("name"), QStringLiteral("als"));
        sys.addDevice(QStringLiteral("iio:device0"), files);
        IioAmbientLightProvider provider(sys.root());
        const AmbientLightProviderResult result = readOnce(provider);
        // Even the rows without a level must yield one listed sensor; a bad level does not turn
        // the result into unavailable.
        QCOMPARE(result.kind, AmbientLightProviderResult::Kind::sensors);
        QCOMPARE(result.readings.size(), 1);
        QCOMPARE(result.readings.first().lux, lux);
    }

    void zeroLuxCountsOnlyWhileABuiltInPanelIsEnabled()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("name"), QStringLiteral("als")}, {QStringLiteral("in_illuminance_raw"), QStringLiteral("0")}});
        // The enabled HDMI connector is there to show that an external screen does not count. Only
        // the eDP state changes between the two reads, so it alone turns the missing level into 0.
        sys.setPanel(QStringLiteral("card0-HDMI-A-1"), QStringLiteral("enabled"));
        sys.setPanel(QStringLiteral("card0-eDP-1"), QStringLiteral("disabled"));
        IioAmbientLightProvider provider(sys.root());
        QCOMPARE(readOnce(provider).readings.first().lux, std::nullopt);
        // The same provider is asked again, so the panel state must be looked up afresh and not
        // kept from the first read.
        sys.setPanel(QStringLiteral("card0-eDP-1"), QStringLiteral("enabled"));
        QCOMPARE(readOnce(provider).readings.first().lux, std::optional<double>(0));
        QVERIFY(IioLightSensorSystem::builtInDisplayIsOnline(sys.root()));
    }

    void severalSensorsAreSortedByNameNaturally()
    {
        FakeSysfs sys;
        const auto add = [&](const QString &entry, const QString &label, const QString &lux) {
            // entry.mid(4) drops "iio:", so iio:device1 lands in
            // devices/platform/device1/iio:device1. Separate parents give the sensors different
            // locations, which the id check at the end relies on.
            sys.addDevice(entry, {{QStringLiteral("name"), QStringLiteral("tsl2563")}, {QStringLiteral("label"), label},
                                  {QStringLiteral("in_illuminance_input"), lux}},
                          QStringLiteral("platform/") + entry.mid(4));
        };
        // Labels are added out of order, and the levels tell the devices apart afterwards. Plain
        // text order would put "Sensor 10" before "Sensor 2" and the lower-case "sensor 1" last;
        // the expected order ignores case and compares digits as numbers.
        add(QStringLiteral("iio:device0"), QStringLiteral("Sensor 10"), QStringLiteral("10"));
        add(QStringLiteral("iio:device1"), QStringLiteral("Sensor 2"), QStringLiteral("2"));
        add(QStringLiteral("iio:device2"), QStringLiteral("sensor 1"), QStringLiteral("1"));
        add(QStringLiteral("iio:device3"), QStringLiteral("Sensor 02"), QStringLiteral("2.5"));
        // Not light sensors: no illuminance channel, or only infrared.
        sys.addDevice(QStringLiteral("iio:device4"), {{QStringLiteral("name"), QStringLiteral("accel")}, {QStringLiteral("in_accel_x_raw"), QStringLiteral("1")}});
        sys.addDevice(QStringLiteral("iio:device5"), {{QStringLiteral("name"), QStringLiteral("ir")}, {QStringLiteral("in_illuminance_ir_raw"), QStringLiteral("1")}});
        IioAmbientLightProvider provider(sys.root());
        const AmbientLightProviderResult result = readOnce(provider);
        QStringList names;
        QList<std::optional<double>> luxes;
        for (const AmbientLightSensorReading &r : result.readings) {
            names << r.name;
            luxes << r.lux;
        }
        // "Sensor 2" and "Sensor 02" are equal by value: they keep device order.
        QCOMPARE(names, (QStringList{"sensor 1", "Sensor 2", "Sensor 02", "Sensor 10"}));
        QCOMPARE(luxes, (QList<std::optional<double>>{1.0, 2.0, 2.5, 10.0}));
        // The label, not the driver name tsl2563, is the product part of the id.
        QCOMPARE(result.readings.at(1).id, externalId(QStringLiteral("Sensor 2"), QStringLiteral("devices/platform/device1")));
    }

    // Sensors whose ids would be identical get "#2", "#3" and so on, while the first keeps the
    // bare id. The count is kept per id, so the sensor under "other" has no suffix although it is
    // listed between device2 and device10.
    void alikeSensorsAreNumberedInDeviceOrder()
    {
        FakeSysfs sys;
        const Files alike{{QStringLiteral("name"), QStringLiteral("tsl2563")}, {QStringLiteral("in_illuminance_input"), QStringLiteral("5")}};
        // Device order is natural: device2, device10, device11.
        sys.addDevice(QStringLiteral("iio:device10"), alike, QStringLiteral("hub"));
        sys.addDevice(QStringLiteral("iio:device2"), alike, QStringLiteral("hub"));
        sys.addDevice(QStringLiteral("iio:device11"), alike, QStringLiteral("hub"));
        // Distinct levels show which device got which suffix: device2 keeps 5, device10 reads 10
        // and device11 reads 11. Without them a wrong numbering would go unnoticed.
        sys.write(QStringLiteral("iio:device10"), QStringLiteral("in_illuminance_input"), QStringLiteral("10"));
        sys.write(QStringLiteral("iio:device11"), QStringLiteral("in_illuminance_input"), QStringLiteral("11"));
        // The same product elsewhere in the device tree is another sensor.
        sys.addDevice(QStringLiteral("iio:device3"), alike, QStringLiteral("other"));
        IioAmbientLightProvider provider(sys.root());
        const QString x = externalId(QStringLiteral("tsl2563"), QStringLiteral("devices/hub"));
        const QString name = QStringLiteral("tsl2563");
        QCOMPARE(readOnce(provider),
                 AmbientLightProviderResult::sensors({reading(x, name, 5), reading(externalId(name, QStringLiteral("devices/other")), name, 5),
                                                      reading(x + QStringLiteral("#2"), name, 10), reading(x + QStringLiteral("#3"), name, 11)}));
    }

    // Rows give the name files, the expected display name and the start of the id. The built-in
    // mark can come from the label or from the driver name, and a label does not hide the driver:
    // cros-ec-light stays built in when labelled "Lid light". Driver names must match whole, so
    // als31300 is external.
    void namesAndIdentities_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idPrefix");
        QTest::newRow("label wins over name") << Files{{"name", "tsl2563"}, {"label", "lid"}} << "lid" << "als:external|lid|";
        QTest::newRow("empty label falls back to name") << Files{{"name", "tsl2563"}, {"label", ""}} << "tsl2563" << "als:external|tsl2563|";
        QTest::newRow("internal is built in") << Files{{"label", "Internal ALS"}} << "Built-in display sensor · Internal ALS" << "als:built-in|Internal ALS|";
        QTest::newRow("laptop sensor driver acpi-als") << Files{{"name", "acpi-als"}} << "Built-in display sensor · acpi-als" << "als:built-in|acpi-als|";
        QTest::newRow("laptop sensor driver als") << Files{{"name", "als"}} << "Built-in display sensor · als" << "als:built-in|als|";
        QTest::newRow("Chromebook sensor, labelled") << Files{{"name", "cros-ec-light"}, {"label", "Lid light"}} << "Built-in display sensor · Lid light" << "als:built-in|Lid light|";
        QTest::newRow("a driver name that only contains als") << Files{{"name", "als31300"}} << "als31300" << "als:external|als31300|";
        // An empty name file and a missing one share the display name but not the id. The empty
        // one leaves the product field blank, giving five bars in a row; the missing one puts
        // ambient-light-sensor there.
        QTest::newRow("empty name") << Files{{"name", ""}} << "Ambient light sensor" << "als:external|||||";
        QTest::newRow("no name at all") << Files{} << "Ambient light sensor" << "als:external|ambient-light-sensor||||";
    }

    void namesAndIdentities()
    {
        QFETCH(Files, files);
        QFETCH(QString, name);
        QFETCH(QString, idPrefix);
        FakeSysfs sys;
        files.insert(QStringLiteral("in_illuminance_input"), QStringLiteral("3"));
        sys.addDevice(QStringLiteral("iio:device0"), files);
        IioAmbientLightProvider provider(sys.root());
        // value(0) gives a default-constructed reading if the list is empty, so the comparisons
        // below fail normally where first() would assert.
        const AmbientLightSensorReading r = readOnce(provider).readings.value(0);
        QCOMPARE(r.name, name);
        QVERIFY2(r.id.startsWith(idPrefix), qPrintable(r.id));
        // The prefix and the location are checked separately, leaving the fields between them to
        // the tests that compare whole ids.
        QVERIFY(r.id.endsWith(QStringLiteral("|devices/platform/als")));
    }

    void aSensorUnderTheAcpiLightSensorNodeIsBuiltIn()
    {
        FakeSysfs sys;
        // Both devices have the same driver name, which is not one of the built-in ones. Only the
        // ACPI0008 node in the first one's path can make the difference.
        sys.addDevice(QStringLiteral("iio:device0"), {{"name", "vendor-light"}, {"in_illuminance_input", "3"}},
                      QStringLiteral("LNXSYSTM:00/LNXSYBUS:00/ACPI0008:00"));
        sys.addDevice(QStringLiteral("iio:device1"), {{"name", "vendor-light"}, {"in_illuminance_input", "4"}},
                      QStringLiteral("pci0000:00/usb1/1-2"));
        IioAmbientLightProvider provider(sys.root());
        const QList<AmbientLightSensorReading> readings = readOnce(provider).readings;
        QCOMPARE(readings.size(), 2);
        QCOMPARE(readings.at(0).name, QStringLiteral("Built-in display sensor · vendor-light"));
        QVERIFY(readings.at(0).id.startsWith(QStringLiteral("als:built-in|")));
        QCOMPARE(readings.at(1).name, QStringLiteral("vendor-light"));
        QVERIFY(readings.at(1).id.startsWith(QStringLiteral("als:external|")));
    }

    void withoutIioEveryReadIsUnsupported()
    {
        FakeSysfs sys;
        // The bus must be gone before the provider is created, so that its opening finds nothing.
        sys.removeBus();
        IioAmbientLightProvider provider(sys.root());
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unsupported());
        // Opening is not retried later.
        QDir(sys.root()).mkpath(QStringLiteral("bus/iio/devices"));
        // A readable sensor now exists, so the unsupported results that follow can come only from
        // the remembered failure. The bus folder is recreated first because the device link needs
        // it.
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("in_illuminance_input"), QStringLiteral("3")}});
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unsupported());
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unsupported());
    }

    void withoutLightSensorsTheReadIsUnavailable()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("name"), QStringLiteral("accel")}, {QStringLiteral("in_accel_x_raw"), QStringLiteral("1")}});
        // A bus entry that is not an iio:device must be skipped and not reported as a sensor.
        QVERIFY(QDir(sys.busPath()).mkpath(QStringLiteral("trigger0")));
        IioAmbientLightProvider provider(sys.root());
        // Three reads carry the test past the reopening that the second unusable read causes. The
        // bus folder is still there, so reopening succeeds and the answer stays unavailable;
        // unsupported would mean that opening had failed.
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unavailable());
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unavailable());
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unavailable());
    }

    void secondUnusableReadInARowReopensTheSensorSystem()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("name"), QStringLiteral("tsl2563")}, {QStringLiteral("in_illuminance_input"), QStringLiteral("junk")}});
        IioAmbientLightProvider provider(sys.root());
        // tsl2563 is not a built-in driver name, so externalId gives the expected id. The result
        // lists one sensor but has no usable reading, which is what the count goes by.
        const AmbientLightProviderResult noLux = AmbientLightProviderResult::sensors({reading(externalId(QStringLiteral("tsl2563")), QStringLiteral("tsl2563"), std::nullopt)});
        QCOMPARE(readOnce(provider), noLux); // first unusable read: as it is
        QCOMPARE(readOnce(provider), noLux); // second: the reopened system's read, and the count starts again
        // With the bus gone a reopening must fail, which makes it visible when one is tried. The
        // next read still says unavailable, proving that the count restarted at zero: had the
        // reopened read counted as one, this read would be the second and give unsupported.
        sys.removeBus();
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unavailable()); // first again
        // Second unusable read in a row: the system cannot be reopened, and never will be.
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unsupported());
        // A good sensor appears too late: after a failed reopening the provider stays unsupported.
        QDir(sys.root()).mkpath(QStringLiteral("bus/iio/devices"));
        sys.addDevice(QStringLiteral("iio:device1"), {{QStringLiteral("in_illuminance_input"), QStringLiteral("3")}});
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unsupported());
    }

    // Unusable, usable, unusable, unusable. Without the reset by the usable read, the third read
    // would be the second on the count, try to reopen without a bus and give unsupported instead
    // of unavailable.
    void aUsableReadResetsTheCount()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("name"), QStringLiteral("als")}, {QStringLiteral("in_illuminance_input"), QStringLiteral("junk")}});
        IioAmbientLightProvider provider(sys.root());
        QCOMPARE(readOnce(provider).hasUsableReading(), false);
        sys.write(QStringLiteral("iio:device0"), QStringLiteral("in_illuminance_input"), QStringLiteral("4"));
        QCOMPARE(readOnce(provider).hasUsableReading(), true);
        sys.removeBus();
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unavailable()); // count 1, not reopened
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unsupported()); // count 2: reopen fails
    }

    void filesThatVanishOrBreakGiveNoLuxAndNoCrash()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("name"), QStringLiteral("als")}, {QStringLiteral("in_illuminance_input"), QStringLiteral("4")}});
        sys.addDevice(QStringLiteral("iio:device1"), {{QStringLiteral("name"), QStringLiteral("bls")}, {QStringLiteral("in_illuminance_raw"), QStringLiteral("4")},
                                                      {QStringLiteral("in_illuminance_scale"), QStringLiteral("2")}},
                      QStringLiteral("platform/bls"));
        IioAmbientLightProvider provider(sys.root());
        QCOMPARE(readOnce(provider).readings.size(), 2);

        // The channel of the first becomes a dangling link (read fails); the second's scale vanishes
        // mid-flight and comes back as garbage.
        sys.remove(QStringLiteral("iio:device0"), QStringLiteral("in_illuminance_input"));
        // The channel name is still listed in the folder, but opening it fails because "nowhere"
        // does not exist. This is a different case from a channel that is absent.
        QVERIFY(QFile::link(sys.root() + QStringLiteral("/nowhere"), sys.busPath(QStringLiteral("iio:device0/in_illuminance_input"))));
        sys.write(QStringLiteral("iio:device1"), QStringLiteral("in_illuminance_scale"), QStringLiteral("\x01\x02"));
        AmbientLightProviderResult result = readOnce(provider);
        // Both sensors stay listed. Neither has a level, so the checks below do not depend on
        // which of them is sorted first.
        QCOMPARE(result.readings.size(), 2);
        QCOMPARE(result.readings.at(0).lux, std::nullopt);
        QCOMPARE(result.readings.at(1).lux, std::nullopt);

        // The devices vanish: the first leaves its folder without channels, the second goes entirely.
        sys.remove(QStringLiteral("iio:device0"), QStringLiteral("in_illuminance_input"));
        // Deleting the target folder leaves the bus link iio:device1 pointing at nothing, so the
        // scan has to cope with a dangling device link.
        QVERIFY(QDir(sys.root() + QStringLiteral("/devices/platform/bls")).removeRecursively());
        // This is the second unusable read in a row, so the sensor system is reopened. The bus
        // folder still exists, hence unavailable and not unsupported.
        QCOMPARE(readOnce(provider), AmbientLightProviderResult::unavailable());
    }

    // Queues three reads before the event loop runs and destroys the second one's receiver while
    // its answer is still outstanding.
    void resultsArriveOnTheMainThreadInOrderAndOnlyForLiveReceivers()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("name"), QStringLiteral("als")}, {QStringLiteral("in_illuminance_input"), QStringLiteral("4")}});
        IioAmbientLightProvider provider(sys.root());
        QList<int> order;
        QList<QThread *> threads;
        QObject receiver;
        auto gone = std::make_unique<QObject>();
        bool goneCalled = false;
        provider.readAmbientLight(&receiver, [&](const AmbientLightProviderResult &) { order << 1; threads << QThread::currentThread(); });
        provider.readAmbientLight(gone.get(), [&](const AmbientLightProviderResult &) { goneCalled = true; });
        provider.readAmbientLight(&receiver, [&](const AmbientLightProviderResult &) { order << 3; threads << QThread::currentThread(); });
        QVERIFY(order.isEmpty()); // never answered from inside the call
        // The receiver dies before events are processed, so its callback must be dropped even if
        // the worker has already finished that read.
        gone.reset();
        QTRY_COMPARE(order, (QList<int>{1, 3}));
        QCOMPARE(threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
        // Conclusive at this point because answers keep request order: the third has arrived, so
        // the second would have been delivered before it.
        QVERIFY(!goneCalled);
    }

    void destroyingTheProviderWithReadsPendingDropsTheirResults()
    {
        FakeSysfs sys;
        sys.addDevice(QStringLiteral("iio:device0"), {{QStringLiteral("in_illuminance_input"), QStringLiteral("4")}});
        // The counter and the receiver outlive the provider's block. A callback that slipped
        // through would thus be counted, and dropping the results is down to the provider's
        // destruction, not the receiver's.
        int calls = 0;
        QObject receiver;
        {
            IioAmbientLightProvider provider(sys.root());
            for (int i = 0; i < 5; ++i)
                provider.readAmbientLight(&receiver, [&](const AmbientLightProviderResult &) { ++calls; });
        }
        // Runs whatever is still queued for this thread; without it the count would be zero even
        // if results had been left behind.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }
};

// Provides a QCoreApplication without a GUI, which the event-loop waits above need and which lets
// the test run without a display.
QTEST_GUILESS_MAIN(TestIioAmbientLightProvider)
#include "tst_IioAmbientLightProvider.moc"
