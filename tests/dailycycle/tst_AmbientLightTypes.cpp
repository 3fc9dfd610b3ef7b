/*
 * Checks the value types behind ambient light adaptation without a sensor, a timer or a
 * controller. Settings are clamped by normalize(), then darknessFactor() turns a lux value and
 * those settings into a number from 0 to 1. Readings, provider results and snapshots are built by
 * hand and asked for labels, equality and usability. Tables feed the numeric and label tests, with
 * NaN and infinities next to ordinary values. The tests share no fixture; the one global they
 * touch, the default locale, is put back before anything is compared.
 */
#include "core/AmbientLightSettings.h"
#include "dailycycle/AmbientLightProviding.h"
#include "dailycycle/AmbientLightSnapshot.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmira;

namespace {
// NaN compares false with every number, itself included, so a plain less-than or greater-than
// clamp would let it through; the rows using it show that it is handled separately.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The arguments are positional and all doubles, so a swapped pair still compiles: dimming, warmth,
// seconds, full-effect lux, start lux. The enabled flag and the sensor set keep their constructed
// values.
AmbientLightSettings settingsWith(double extraDimming, double extraWarmth, double interval,
                                  double fullLux, double startLux)
{
    AmbientLightSettings s;
    s.maximumExtraDimming = extraDimming;
    s.maximumExtraWarmth = extraWarmth;
    s.pollingIntervalSeconds = interval;
    s.fullEffectLux = fullLux;
    s.adaptationStartLux = startLux;
    return s;
}
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, and the column names must match the QFETCH variables.
class TestAmbientLightTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheDocumentedValuesAndNormalizeToThemselves()
    {
        const AmbientLightSettings d = AmbientLightSettings::defaults();
        QCOMPARE(d.isEnabled, true);
        QCOMPARE(d.maximumExtraDimming, 0.1);
        QCOMPARE(d.maximumExtraWarmth, 0.1);
        QCOMPARE(d.pollingIntervalSeconds, 5.0);
        QCOMPARE(d.fullEffectLux, 1.0);
        QCOMPARE(d.adaptationStartLux, 20.0);
        QVERIFY(d.disabledSensorIDs.isEmpty());
        // normalize() changes the object in place, so it works on a copy and the untouched
        // defaults remain to compare with.
        AmbientLightSettings n = d;
        n.normalize();
        QCOMPARE(n, d);
    }

    void normalizeClampsEveryNumber_data()
    {
        QTest::addColumn<AmbientLightSettings>("input");
        QTest::addColumn<AmbientLightSettings>("expected");
        // One row covers both ends of the range: dimming -0.2 rises to 0 and warmth 0.7 falls to
        // 0.5.
        QTest::newRow("extras below and above")
            << settingsWith(-0.2, 0.7, 5, 1, 20) << settingsWith(0, 0.5, 5, 1, 20);
        QTest::newRow("interval 1 s") << settingsWith(0.1, 0.1, 1, 1, 20) << settingsWith(0.1, 0.1, 2, 1, 20);
        QTest::newRow("interval 120 s") << settingsWith(0.1, 0.1, 120, 1, 20) << settingsWith(0.1, 0.1, 60, 1, 20);
        QTest::newRow("full-effect lux 0.01") << settingsWith(0.1, 0.1, 5, 0.01, 20) << settingsWith(0.1, 0.1, 5, 0.1, 20);
        // The start must lie at least 0.1 above the full-effect lux. A start of 30 under a full
        // effect of 50 is lifted to 50.1, and the full-effect value stays as it was.
        QTest::newRow("start lux below full") << settingsWith(0.1, 0.1, 5, 50, 30) << settingsWith(0.1, 0.1, 5, 50, 50.1);
        QTest::newRow("start lux equal to full") << settingsWith(0.1, 0.1, 5, 7, 7) << settingsWith(0.1, 0.1, 5, 7, 7.1);
        QTest::newRow("start lux less than 0.1 above full") << settingsWith(0.1, 0.1, 5, 1, 1.05) << settingsWith(0.1, 0.1, 5, 1, 1.1);
        QTest::newRow("start lux exactly 0.1 above full stays") << settingsWith(0.1, 0.1, 5, 0.2, 0.3) << settingsWith(0.1, 0.1, 5, 0.2, 0.3);
        QTest::newRow("full-effect lux 999.9") << settingsWith(0.1, 0.1, 5, 999.9, 999.95) << settingsWith(0.1, 0.1, 5, 999.9, 1000);
        // The full-effect lux has to be clamped before the start is derived from it: 2000 becomes
        // 999.9, and 20 is then raised to 999.9 + 0.1 = 1000, the upper limit for the start. That
        // limit is why full effect stops at 999.9.
        QTest::newRow("full-effect lux 2000") << settingsWith(0.1, 0.1, 5, 2000, 20) << settingsWith(0.1, 0.1, 5, 999.9, 1000);
        QTest::newRow("start lux above 1000") << settingsWith(0.1, 0.1, 5, 1, 5000) << settingsWith(0.1, 0.1, 5, 1, 1000);
        QTest::newRow("NaN everywhere takes the defaults")
            << settingsWith(kNaN, kNaN, kNaN, kNaN, kNaN) << AmbientLightSettings::defaults();
        // Infinities are replaced, not clamped: an infinite interval gives the default 5 and not
        // the maximum 60, and a warmth of minus infinity gives 0.1 and not 0.
        QTest::newRow("infinities take the defaults")
            << settingsWith(kInf, -kInf, kInf, -kInf, kInf) << AmbientLightSettings::defaults();
        // The default is filled in first and the 0.1 gap enforced afterwards: NaN becomes 20,
        // which is below 30, so the result is 30.1.
        QTest::newRow("NaN start lux below a high full-effect lux")
            << settingsWith(0.1, 0.1, 5, 30, kNaN) << settingsWith(0.1, 0.1, 5, 30, 30.1);
    }

    void normalizeClampsEveryNumber()
    {
        QFETCH(AmbientLightSettings, input);
        QFETCH(AmbientLightSettings, expected);
        // Both values differ from the defaults, so a normalize() that reset the whole object would
        // be caught here.
        input.isEnabled = false;
        input.disabledSensorIDs = {QStringLiteral("als:a"), QStringLiteral("als:b")};
        input.normalize();
        QCOMPARE(input.isEnabled, false);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        QCOMPARE(input.disabledSensorIDs, (QSet<QString>{QStringLiteral("als:a"), QStringLiteral("als:b")}));
        // Fields are compared one by one because the expected object doesn't carry the flag and
        // the sensor IDs set above.
        QCOMPARE(input.maximumExtraDimming, expected.maximumExtraDimming);
        QCOMPARE(input.maximumExtraWarmth, expected.maximumExtraWarmth);
        QCOMPARE(input.pollingIntervalSeconds, expected.pollingIntervalSeconds);
        QCOMPARE(input.fullEffectLux, expected.fullEffectLux);
        QCOMPARE(input.adaptationStartLux, expected.adaptationStartLux);
        // The small tolerance is needed because 0.2 + 0.1 in doubles is slightly more than 0.3,
        // which the row with exactly that gap would otherwise fail.
        QVERIFY(input.adaptationStartLux >= input.fullEffectLux + 0.1 - 1e-9);
    }

    void settingsCompareTheSensorSetAsASet()
    {
        AmbientLightSettings a, b;
        a.disabledSensorIDs = {QStringLiteral("x"), QStringLiteral("y")};
        b.disabledSensorIDs = {QStringLiteral("y"), QStringLiteral("x")};
        QCOMPARE(a, b);
        b.disabledSensorIDs.remove(QStringLiteral("x"));
        QVERIFY(a != b);
    }

    void darknessFactor_data()
    {
        QTest::addColumn<double>("lux");
        QTest::addColumn<double>("expected");
        QTest::newRow("at full-effect lux") << 1.0 << 1.0;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -5.0 << 1.0;
        QTest::newRow("at start lux") << 20.0 << 0.0;
        QTest::newRow("above start lux") << 500.0 << 0.0;
        QTest::newRow("NaN") << kNaN << 0.0;
        QTest::newRow("+inf") << kInf << 0.0;
        // A finite negative lux counts as full darkness, but minus infinity, like the other
        // non-finite values, gives no effect.
        QTest::newRow("-inf") << -kInf << 0.0;
        // The factor falls linearly in the logarithm of the lux, from 1 at 1 lux to 0 at 20 lux.
        // The square root of 20 is halfway on that scale, hence 0.5; for 10 lux it is 1 - ln 10 /
        // ln 20, about 0.2314.
        QTest::newRow("geometric mean") << std::sqrt(20.0) << 0.5;
        QTest::newRow("about 4.47 lux") << 4.47 << 0.5002;
        QTest::newRow("10 lux") << 10.0 << 0.2314;
    }

    void darknessFactor()
    {
        QFETCH(double, lux);
        QFETCH(double, expected);
        const double f = AmbientLightAdjustment::darknessFactor(lux, AmbientLightSettings::defaults());
        // The expected values are rounded to four decimals, so an exact comparison would fail:
        // 4.47 lux really gives about 0.50016.
        QVERIFY2(std::abs(f - expected) < 1e-4, qPrintable(QString::number(f, 'g', 10)));
    }

    void darknessFactorStaysInRangeForSettingsThatWereNeverNormalised()
    {
        const AmbientLightSettings inverted = settingsWith(0.1, 0.1, 5, 20, 1);
        const AmbientLightSettings broken = settingsWith(0.1, 0.1, 5, kNaN, kNaN);
        // The values lie below, at, between and above the swapped limits 1 and 20. A NaN factor
        // would fail too, since both comparisons below are false for it.
        for (double lux : {0.5, 1.0, 5.0, 19.0, 25.0}) {
            for (const AmbientLightSettings &s : {inverted, broken}) {
                const double f = AmbientLightAdjustment::darknessFactor(lux, s);
                QVERIFY(f >= 0 && f <= 1);
            }
        }
    }

    void labels_data()
    {
        QTest::addColumn<std::optional<double>>("lux");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << std::optional<double>() << QStringLiteral("No reading");
        QTest::newRow("negative") << std::optional<double>(-1) << QStringLiteral("No reading");
        QTest::newRow("NaN") << std::optional<double>(kNaN) << QStringLiteral("No reading");
        QTest::newRow("infinite") << std::optional<double>(kInf) << QStringLiteral("No reading");
        QTest::newRow("pi") << std::optional<double>(3.14159) << QStringLiteral("3.1 lux");
        QTest::newRow("zero") << std::optional<double>(0) << QStringLiteral("0.0 lux");
        QTest::newRow("9.54") << std::optional<double>(9.54) << QStringLiteral("9.5 lux");
        // The number of decimals is chosen from the value before rounding: 9.96 is below 10 and
        // keeps one decimal, while 10 itself is shown without any.
        QTest::newRow("9.96 rounds up to 10.0") << std::optional<double>(9.96) << QStringLiteral("10.0 lux");
        QTest::newRow("exactly 10") << std::optional<double>(10) << QStringLiteral("10 lux");
        QTest::newRow("123.6") << std::optional<double>(123.6) << QStringLiteral("124 lux");
        // 12.5 is exact in binary, so this is a true tie, and it goes to the even neighbour 12,
        // not up to 13.
        QTest::newRow("tie rounds like printf") << std::optional<double>(12.5) << QStringLiteral("12 lux");
    }

    void labels()
    {
        QFETCH(std::optional<double>, lux);
        QFETCH(QString, expected);
        // A default-constructed QLocale holds the current default, which makes this the value to
        // restore.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma locale
        const AmbientLightSensorReading reading{QStringLiteral("als:x"), QStringLiteral("X"), lux};
        const QString label = reading.readingLabel();
        // Restored before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave the German locale to later tests.
        QLocale::setDefault(previous);
        QCOMPARE(label, expected);
    }

    void environmentLabelShowsTheSmoothedLuxElseTheStatusText()
    {
        AmbientLightSnapshot s;
        QCOMPARE(s.environmentLabel(), QStringLiteral("Inactive"));
        s.status = AmbientLightStatus::stale;
        QCOMPARE(s.environmentLabel(), QStringLiteral("Last sensor reading is too old to use"));
        s.smoothedLux = 12.4;
        QCOMPARE(s.environmentLabel(), QStringLiteral("12 lux"));
        // A smoothed lux wins over the status text whatever the status says, even for unsupported.
        s.status = AmbientLightStatus::unsupported;
        QCOMPARE(s.environmentLabel(), QStringLiteral("12 lux"));
    }

    void statusRawValuesRoundTripAndUnknownStringsGiveNothing()
    {
        // The list is written by hand, so a new status must be added here and both counts of 8
        // below raised.
        const QList<AmbientLightStatus> all{
            AmbientLightStatus::inactive, AmbientLightStatus::waiting, AmbientLightStatus::available,
            AmbientLightStatus::holdingLastValue, AmbientLightStatus::stale,
            AmbientLightStatus::noEnabledSensors, AmbientLightStatus::unavailable,
            AmbientLightStatus::unsupported};
        QSet<QString> raws, texts;
        for (AmbientLightStatus s : all) {
            raws.insert(rawValue(s));
            texts.insert(environmentText(s));
            QCOMPARE(ambientLightStatusFromRawValue(rawValue(s)), std::optional<AmbientLightStatus>(s));
        }
        // Sets drop duplicates, so a size of 8 proves that no two statuses share a raw value or a
        // text.
        QCOMPARE(raws.size(), 8);
        QCOMPARE(texts.size(), 8);
        QCOMPARE(rawValue(AmbientLightStatus::holdingLastValue), QStringLiteral("holdingLastValue"));
        QCOMPARE(environmentText(AmbientLightStatus::waiting), QStringLiteral("Waiting for a reading"));
        // The lookup is case-sensitive; the stored form begins with a small letter.
        QCOMPARE(ambientLightStatusFromRawValue(u"Available"), std::nullopt);
        QCOMPARE(ambientLightStatusFromRawValue(u""), std::nullopt);
    }

    void providerResults()
    {
        using R = AmbientLightProviderResult;
        const AmbientLightSensorReading a{QStringLiteral("a"), QStringLiteral("A"), 3.0};
        const AmbientLightSensorReading noLux{QStringLiteral("b"), QStringLiteral("B"), std::nullopt};
        const AmbientLightSensorReading negative{QStringLiteral("c"), QStringLiteral("C"), -1.0};
        // An empty sensor list is the same result as unavailable, so callers needn't treat it as a
        // separate case.
        QCOMPARE(R::sensors({}), R::unavailable());
        QVERIFY(R::unavailable() != R::unsupported());
        // Equality depends on the order of the readings, unlike the set of disabled sensor IDs in
        // the settings.
        QVERIFY(R::sensors({a, noLux}) != R::sensors({noLux, a}));
        QCOMPARE(R::sensors({a}), R::sensors({a}));
        // One usable reading is enough, wherever it stands in the list.
        QVERIFY(R::sensors({noLux, a}).hasUsableReading());
        QVERIFY(!R::sensors({noLux, negative}).hasUsableReading());
        const AmbientLightSensorReading notANumber{QStringLiteral("d"), QStringLiteral("D"), kNaN};
        const AmbientLightSensorReading zero{QStringLiteral("z"), QStringLiteral("Z"), 0.0};
        QVERIFY(!R::sensors({notANumber}).hasUsableReading());
        // Zero lux is a real measurement of a dark room and must not be confused with a missing
        // one.
        QVERIFY(R::sensors({zero}).hasUsableReading());
        QVERIFY(!R::unavailable().hasUsableReading());
        QVERIFY(!R::unsupported().hasUsableReading());
    }

    void snapshotStartsInactiveAndEmpty()
    {
        const AmbientLightSnapshot s;
        QCOMPARE(s.status, AmbientLightStatus::inactive);
        // These test whether a value is present, not whether it is zero; a stored lux of 0.0 would
        // fail here.
        QVERIFY(!s.rawLux && !s.smoothedLux && !s.lastUpdatedAt && !s.sourceName && !s.selectedSensorID);
        QCOMPARE(s.darknessFactor, 0.0);
        QVERIFY(s.sensorReadings.isEmpty());
        QCOMPARE(s.baseLevel, ComfortLevel{});
        QCOMPARE(s.adjustedLevel, ComfortLevel{});
    }
};

// Starts a QCoreApplication without a GUI. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAmbientLightTypes)
#include "tst_AmbientLightTypes.moc"
