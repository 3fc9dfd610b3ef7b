/*
 * Pins the default values, the normalisation and the JSON form of the learning model
 * configuration. Fields are mostly reached through the class's own table of names and member
 * pointers, so the tests depend on the order of that table. Decoding also normalises, which is why
 * the threshold rows feed in JSON text. The rows for single fields set a member directly and
 * normalise by hand, and so can use NaN and infinity, which JSON cannot express.
 */
#include "core/LearningModelConfiguration.h"

#include <QJsonDocument>
#include <QTest>

using namespace quenmira;

namespace {

using C = LearningModelConfiguration;

// Returns a copy of the defaults with one member replaced. The value is stored as given, without
// normalising, so the caller has to call normalize itself.
C withField(double C::*member, double value)
{
    C c = C::defaults();
    c.*member = value;
    return c;
}

} // namespace

class TestLearningModelConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheDocumentedValues()
    {
        const C &d = C::defaults();
        // Listed in the order of C::fields(), since the loop pairs them by index. A field added to
        // or moved in that table needs the same change here.
        const double expected[25] = {0.03, 0.08, 0.15, 0.25, 0.5, 0.6, 0.7, 0.8, 0.9, 0.15, 0.10, 0.0, -0.10, -0.20,
                                     1.2,  0.8,  0.35, 0.70, 0.85, 1.25, 0.90, 0.02, 0.10, 0.15, 0.20};
        for (size_t i = 0; i < C::fields().size(); ++i)
            QCOMPARE(d.*(C::fields()[i].member), expected[i]);
        // Normalising the defaults must not change them, or decoding an empty object would give
        // something other than the defaults.
        C copy = d;
        copy.normalize();
        QCOMPARE(copy, d);
    }

    // Each threshold is normalised against the already normalised one before it.
    void normalisationCascade_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<double>>("differenceThresholds");
        QTest::addColumn<QList<double>>("confidenceThresholds");

        QTest::newRow("empty object: defaults") << QByteArray("{}") << QList<double>{0.03, 0.08, 0.15, 0.25}
                                                << QList<double>{0.35, 0.70, 0.85};
        // Each threshold has to be at least 0.01 above the one before. With the first at 0.5, the
        // second rises from 0.2 to 0.51, and the untouched defaults 0.15 and 0.25 rise to 0.52 and
        // 0.53.
        QTest::newRow("second below first is raised")
            << QByteArray(R"({"firstDifferenceThreshold":0.5,"secondDifferenceThreshold":0.2})")
            << QList<double>{0.5, 0.51, 0.52, 0.53} << QList<double>{0.35, 0.70, 0.85};
        // The first threshold stops at 0.96, which leaves room for three steps of 0.01 up to the
        // cap of 0.99 on the fourth.
        QTest::newRow("first above range") << QByteArray(R"({"firstDifferenceThreshold":2})")
                                           << QList<double>{0.96, 0.97, 0.98, 0.99} << QList<double>{0.35, 0.70, 0.85};
        // The lower limit is 0.001 and not 0. The other three already lie far enough above it and
        // keep their defaults.
        QTest::newRow("first below range") << QByteArray(R"({"firstDifferenceThreshold":-1})")
                                           << QList<double>{0.001, 0.08, 0.15, 0.25} << QList<double>{0.35, 0.70, 0.85};
        QTest::newRow("fourth capped") << QByteArray(R"({"fourthDifferenceThreshold":5})")
                                       << QList<double>{0.03, 0.08, 0.15, 0.99} << QList<double>{0.35, 0.70, 0.85};
        QTest::newRow("all equal become 0.01 apart")
            << QByteArray(R"({"firstDifferenceThreshold":0.1,"secondDifferenceThreshold":0.1,"thirdDifferenceThreshold":0.1,"fourthDifferenceThreshold":0.1})")
            << QList<double>{0.1, 0.11, 0.12, 0.13} << QList<double>{0.35, 0.70, 0.85};
        // Three thresholds share this range, so the first of them stops at 0.97, followed by 0.98
        // and 0.99.
        QTest::newRow("medium above range") << QByteArray(R"({"mediumConfidenceThreshold":1})")
                                            << QList<double>{0.03, 0.08, 0.15, 0.25} << QList<double>{0.97, 0.98, 0.99};
        // Medium rises from 0 to its lower limit 0.01, and high from 0 to 0.02. The third, at 0.5,
        // is already far enough above and stays.
        QTest::newRow("medium below range, high below medium")
            << QByteArray(R"({"mediumConfidenceThreshold":0,"highConfidenceThreshold":0,"veryHighConfidenceThreshold":0.5})")
            << QList<double>{0.03, 0.08, 0.15, 0.25} << QList<double>{0.01, 0.02, 0.5};
        // Null counts as absent here, while a value of another type fails the whole decoding, as
        // the failure rows show.
        QTest::newRow("null values take defaults")
            << QByteArray(R"({"firstDifferenceThreshold":null,"highConfidenceThreshold":null})")
            << QList<double>{0.03, 0.08, 0.15, 0.25} << QList<double>{0.35, 0.70, 0.85};
    }

    void normalisationCascade()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<double>, differenceThresholds);
        QFETCH(QList<double>, confidenceThresholds);
        const auto c = C::decode(json);
        QVERIFY(c);
        const QList<double> diff{c->firstDifferenceThreshold, c->secondDifferenceThreshold, c->thirdDifferenceThreshold,
                                 c->fourthDifferenceThreshold};
        const QList<double> conf{c->mediumConfidenceThreshold, c->highConfidenceThreshold, c->veryHighConfidenceThreshold};
        // The steps of 0.01 are added up in binary floating point, so a sum may miss the literal
        // by a rounding error; hence the relative comparison. The message names the index and the
        // value found.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qFuzzyCompare(diff[i], differenceThresholds[i]), qPrintable(QStringLiteral("difference %1: %2").arg(i).arg(diff[i])));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qFuzzyCompare(conf[i], confidenceThresholds[i]), qPrintable(QStringLiteral("confidence %1: %2").arg(i).arg(conf[i])));
    }

    void plainFieldsAreClamped_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");

        // Turns a member pointer into its index in the field table, so that the column can be a
        // plain int. It gives -1 for a member that is not in the table, and the test checks for
        // that before it uses the index.
        const auto index = [](double C::*m) {
            for (size_t i = 0; i < C::fields().size(); ++i)
                if (C::fields()[i].member == m)
                    return int(i);
            return -1;
        };
        // Limits differ by kind of field: base rates go from 0 to 1, confidence changes from -1 to
        // 1, the two confidence multipliers up to 2 and the important multiplier up to 3.
        QTest::newRow("base rate above 1") << index(&C::thirdBaseRate) << 1.5 << 1.0;
        QTest::newRow("base rate below 0") << index(&C::fifthBaseRate) << -0.1 << 0.0;
        QTest::newRow("confidence change below -1") << index(&C::fifthConfidenceChange) << -3.0 << -1.0;
        QTest::newRow("confidence change above 1") << index(&C::firstConfidenceChange) << 1.01 << 1.0;
        QTest::newRow("multiplier at zero above 2") << index(&C::confidenceMultiplierAtZero) << 2.5 << 2.0;
        QTest::newRow("multiplier at full below 0") << index(&C::confidenceMultiplierAtFull) << -1.0 << 0.0;
        QTest::newRow("important multiplier above 3") << index(&C::importantMultiplier) << 4.0 << 3.0;
        QTest::newRow("important multiplier in range") << index(&C::importantMultiplier) << 2.5 << 2.5;
        QTest::newRow("important minimum rate above 1") << index(&C::importantMinimumRate) << 1.1 << 1.0;
        QTest::newRow("directional difference below 0") << index(&C::directionalMinimumDifference) << -0.5 << 0.0;
        QTest::newRow("further penalty above 1") << index(&C::directionalFurtherPenalty) << 7.0 << 1.0;
        // A value that is not finite falls back to the field's own default instead of a limit.
        // Infinity in the second threshold therefore gives 0.08, not the upper end of the range.
        QTest::newRow("NaN takes the default") << index(&C::secondBaseRate) << qQNaN() << 0.6;
        QTest::newRow("infinity takes the default") << index(&C::secondDifferenceThreshold) << qInf() << 0.08;
    }

    void plainFieldsAreClamped()
    {
        QFETCH(int, field);
        QFETCH(double, input);
        QFETCH(double, expected);
        QVERIFY(field >= 0);
        C c = withField(C::fields()[field].member, input);
        c.normalize();
        QCOMPARE(c.*(C::fields()[field].member), expected);
    }

    void encodesAllFieldsUnderTheirNamesAndRoundTrips()
    {
        C c = C::defaults();
        // Two values away from the defaults, so the round trip below could not succeed by simply
        // returning the defaults.
        c.thirdBaseRate = 0.42;
        c.fifthConfidenceChange = -0.5;
        const QJsonObject o = c.toJson();
        QCOMPARE(o.size(), 25);
        // Together with the count of 25 this shows that each field is written as a number under
        // its table name, with no further key.
        for (const auto &f : C::fields())
            QVERIFY2(o.value(QString::fromLatin1(f.name)).isDouble(), f.name);
        QCOMPARE(o.value("thirdBaseRate").toDouble(), 0.42);
        QVERIFY(!c.encode().contains('\n'));
        QCOMPARE(C::decode(c.encode()), std::optional(c));
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // One field of the wrong type fails the whole configuration; it is not replaced by its
        // default while the rest is kept.
        QTest::newRow("a field as text") << QByteArray(R"({"firstBaseRate":"0.5"})");
        QTest::newRow("a field as bool") << QByteArray(R"({"importantMultiplier":true})");
        QTest::newRow("a field as object") << QByteArray(R"({"directionalThirdPenalty":{}})");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("{");
    }

    void decodingFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!C::decode(json));
    }

    void unknownKeysIgnored()
    {
        // The unknown key holds text, which would be a failure in a known field. Its type is of no
        // interest, and the known field beside it is still read.
        QCOMPARE(C::decode(R"({"somethingElse":"x","firstBaseRate":0.25})")->firstBaseRate, 0.25);
    }
};

QTEST_GUILESS_MAIN(TestLearningModelConfiguration)
#include "tst_LearningModelConfiguration.moc"
