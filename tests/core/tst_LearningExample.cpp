/*
 * Pins the stored JSON form of one learning example and of a list of them, and the labels and
 * texts of the confidence value. The decoding rows start from one small valid element and change
 * or remove members of it, so a failing row points at one rule. The encoding tests start from an
 * example with its optional values filled in and then blank out parts of it. Literal keys and
 * numbers are compared as well as round trips, because a round trip alone would still pass if both
 * directions changed together. The tests share no mutable state, so they can run in any order.
 */
#include "core/LearningConfidence.h"
#include "core/LearningExample.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace quenmira;

namespace {

// Lower case and without braces, because the stored id is compared with this text character by
// character. The rows with braces and with upper-case letters are derived from it.
const char *kId = "6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b";

// A complete, valid element; rows override or remove members of it.
QJsonObject baseElement()
{
    // These five members are the required ones: the loop over missing and null members below
    // expects a failure for each of them. The minute 1260 is 21:00, and the half second in
    // recordedAt shows that a fractional number is accepted there.
    return QJsonObject{
        {"id", QString::fromLatin1(kId)},
        {"recordedAt", 740000000.5},
        {"minuteOfDay", 1260},
        {"warmth", 0.5},
        {"dimming", 0.2},
    };
}

// Takes the object by value, so the caller's base element stays as it is for the next row.
// Removals come before changes; a key named in both therefore ends up present with its new value.
QJsonObject with(QJsonObject o, const QJsonObject &changes, const QStringList &removed = {})
{
    for (const QString &k : removed)
        o.remove(k);
    // An inserted null stays in the object as a member whose value is null, which is a different
    // input from a removed member. The rows for required members test both.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// An example with its optional values filled in, each number inside the range that decoding clamps
// to, so a round trip returns an equal value. The flag changedDimming is false and the importance
// is not normal, because an element without these members reads as true and normal; a member lost
// on the way therefore shows up.
LearningExample fullExample()
{
    LearningExample e;
    e.id = QUuid::fromString(QLatin1String(kId));
    // The time 21:15 agrees with minute 1275 below (21 × 60 + 15). A fraction of 125 ms is 0.125
    // s, which a double holds exactly.
    e.recordedAt = QDateTime(QDate(2024, 6, 21), QTime(21, 15, 30, 125), QTimeZone::utc());
    e.minuteOfDay = 1275;
    e.warmth = 0.62;
    e.dimming = 0.33;
    e.modelWarmth = 0.55;
    e.modelDimming = 0.3;
    e.ambientLux = 12.5;
    e.ambientDarknessFactor = 0.4;
    e.ambientExtraWarmth = 0.07;
    e.ambientExtraDimming = 0.03;
    e.recommendedWarmth = 0.5;
    e.recommendedDimming = 0.25;
    e.changedWarmth = true;
    e.changedDimming = false;
    e.importance = LearningImportance::important;
    return e;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row.
class TestLearningExample : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows that expect a failure still have to fill all the columns, so they carry 0, 0.0 and an
    // empty text there. The test returns before it reads these.
    void decodingOneElement_data()
    {
        QTest::addColumn<QJsonValue>("element");
        QTest::addColumn<bool>("ok");
        // Checked only when ok: a few fields of the decoded example.
        QTest::addColumn<int>("minute");
        QTest::addColumn<double>("warmth");
        QTest::addColumn<double>("dimming");
        QTest::addColumn<QString>("importance");

        const QJsonObject b = baseElement();
        QTest::newRow("good") << QJsonValue(b) << true << 1260 << 0.5 << 0.2 << "normal";
        // Minutes wrap around the day of 1440 minutes in both directions: -1 + 1440 = 1439, and
        // 2880 is two whole days, so 0. A bare C++ remainder would leave -1 negative and fail this
        // row.
        QTest::newRow("minute -1 wraps to 1439") << QJsonValue(with(b, {{"minuteOfDay", -1}})) << true << 1439 << 0.5 << 0.2 << "normal";
        QTest::newRow("minute 1440 wraps to 0") << QJsonValue(with(b, {{"minuteOfDay", 1440}})) << true << 0 << 0.5 << 0.2 << "normal";
        QTest::newRow("minute 2880 wraps to 0") << QJsonValue(with(b, {{"minuteOfDay", 2880}})) << true << 0 << 0.5 << 0.2 << "normal";
        // JSON does not tell 600 from 600.0, so a whole number is accepted however it was written.
        // A real fraction is refused and not rounded, as the next row shows.
        QTest::newRow("minute written as 600.0") << QJsonValue(with(b, {{"minuteOfDay", 600.0}})) << true << 600 << 0.5 << 0.2 << "normal";
        QTest::newRow("fractional minute fails") << QJsonValue(with(b, {{"minuteOfDay", 600.5}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("warmth 1.4 clamps to 1") << QJsonValue(with(b, {{"warmth", 1.4}})) << true << 1260 << 1.0 << 0.2 << "normal";
        QTest::newRow("warmth -0.2 clamps to 0") << QJsonValue(with(b, {{"warmth", -0.2}})) << true << 1260 << 0.0 << 0.2 << "normal";
        // Dimming has the upper limit 0.8, while warmth may reach 1.
        QTest::newRow("dimming 0.95 clamps to 0.8") << QJsonValue(with(b, {{"dimming", 0.95}})) << true << 1260 << 0.5 << 0.8 << "normal";
        // A weight of zero or less makes the example oneTime whatever importance is named. A
        // positive weight changes nothing: 1 beside "important" stays important, and 1.25 alone
        // stays normal although 1.25 is the weight written for important.
        QTest::newRow("weight 0 overrides important") << QJsonValue(with(b, {{"weight", 0}, {"importance", "important"}}))
                                                         << true << 1260 << 0.5 << 0.2 << "oneTime";
        QTest::newRow("weight 1.25 without importance") << QJsonValue(with(b, {{"weight", 1.25}})) << true << 1260 << 0.5 << 0.2 << "normal";
        QTest::newRow("weight -1 alone") << QJsonValue(with(b, {{"weight", -1}})) << true << 1260 << 0.5 << 0.2 << "oneTime";
        QTest::newRow("weight 1 keeps important") << QJsonValue(with(b, {{"weight", 1}, {"importance", "important"}}))
                                                     << true << 1260 << 0.5 << 0.2 << "important";
        QTest::newRow("null weight ignored") << QJsonValue(with(b, {{"weight", QJsonValue::Null}, {"importance", "oneTime"}}))
                                                << true << 1260 << 0.5 << 0.2 << "oneTime";
        // Optional members may be null without making the element fail; the required ones in the
        // loop below may not.
        QTest::newRow("null optional is absent") << QJsonValue(with(b, {{"modelWarmth", QJsonValue::Null}}))
                                                    << true << 1260 << 0.5 << 0.2 << "normal";
        QTest::newRow("unknown keys ignored") << QJsonValue(with(b, {{"colour", "red"}})) << true << 1260 << 0.5 << 0.2 << "normal";

        // Adds ten rows, two for each required member: once removed and once null. No default is
        // put in for a required value.
        for (const char *key : {"id", "recordedAt", "minuteOfDay", "warmth", "dimming"}) {
            QTest::addRow("missing %s fails", key) << QJsonValue(with(b, {}, {QString::fromLatin1(key)})) << false << 0 << 0.0 << 0.0 << "";
            QTest::addRow("null %s fails", key) << QJsonValue(with(b, {{QString::fromLatin1(key), QJsonValue::Null}})) << false << 0 << 0.0 << 0.0 << "";
        }
        QTest::newRow("id not a UUID") << QJsonValue(with(b, {{"id", "example-1"}})) << false << 0 << 0.0 << 0.0 << "";
        // QUuid treats the braces as optional when it parses, so for this row to fail the decoder
        // has to check the form of the text as well.
        QTest::newRow("id with braces") << QJsonValue(with(b, {{"id", QStringLiteral("{%1}").arg(QLatin1String(kId))}}))
                                        << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("upper-case id accepted") << QJsonValue(with(b, {{"id", QString::fromLatin1(kId).toUpper()}}))
                                                << true << 1260 << 0.5 << 0.2 << "normal";
        // From here on a value of the wrong type fails the element, for optional members too. Text
        // that holds a number is not converted, true is not read as 1, and 1 is not read as true.
        QTest::newRow("recordedAt as text") << QJsonValue(with(b, {{"recordedAt", "2024-06-21T21:00:00Z"}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("warmth as text") << QJsonValue(with(b, {{"warmth", "0.5"}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("optional number as text") << QJsonValue(with(b, {{"recommendedDimming", "0.2"}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("ambientLux as bool") << QJsonValue(with(b, {{"ambientLux", true}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("changed flag as number") << QJsonValue(with(b, {{"changedWarmth", 1}})) << false << 0 << 0.0 << 0.0 << "";
        // The names of the importance values are matched with their exact case, so "Important" is
        // unknown.
        QTest::newRow("unknown importance") << QJsonValue(with(b, {{"importance", "Important"}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("importance as number") << QJsonValue(with(b, {{"importance", 1}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("weight as text") << QJsonValue(with(b, {{"weight", "1"}})) << false << 0 << 0.0 << 0.0 << "";
        QTest::newRow("element not an object") << QJsonValue(QStringLiteral("x")) << false << 0 << 0.0 << 0.0 << "";
    }

    // Compares success first. A mismatch makes QCOMPARE return from the slot, and the expected
    // failures return next, so the fields are read just when there is a decoded example.
    void decodingOneElement()
    {
        QFETCH(QJsonValue, element);
        QFETCH(bool, ok);
        const auto e = LearningExample::fromJson(element);
        QCOMPARE(bool(e), ok);
        if (!ok)
            return;
        QFETCH(int, minute);
        QFETCH(double, warmth);
        QFETCH(double, dimming);
        QFETCH(QString, importance);
        QCOMPARE(e->minuteOfDay, minute);
        QCOMPARE(e->warmth, warmth);
        QCOMPARE(e->dimming, dimming);
        QCOMPARE(rawString(e->importance), importance);
    }

    void optionalsAreClampedOrDropped()
    {
        // An optional number outside its range moves to the nearest limit: warmth-like values to 0
        // or 1, so 2 gives 1 and -3 gives 0, and dimming-like values down to 0.8. A negative
        // ambientLux is no usable reading and becomes absent instead of 0.
        const auto e = LearningExample::fromJson(with(baseElement(), {
            {"modelWarmth", 1.5}, {"modelDimming", 0.9}, {"ambientDarknessFactor", -0.1},
            {"ambientExtraWarmth", 2}, {"ambientExtraDimming", 0.81}, {"recommendedWarmth", -3},
            {"recommendedDimming", 0.9}, {"ambientLux", -0.5}}));
        QVERIFY(e);
        QCOMPARE(e->modelWarmth, std::optional(1.0));
        QCOMPARE(e->modelDimming, std::optional(0.8));
        QCOMPARE(e->ambientDarknessFactor, std::optional(0.0));
        QCOMPARE(e->ambientExtraWarmth, std::optional(1.0));
        QCOMPARE(e->ambientExtraDimming, std::optional(0.8));
        QCOMPARE(e->recommendedWarmth, std::optional(0.0));
        QCOMPARE(e->recommendedDimming, std::optional(0.8));
        QCOMPARE(e->ambientLux, std::nullopt);

        // Zero is the edge of that rule: complete darkness is a reading and has to be kept,
        // distinct from no reading.
        const auto zeroLux = LearningExample::fromJson(with(baseElement(), {{"ambientLux", 0}}));
        QCOMPARE(zeroLux->ambientLux, std::optional(0.0));
    }

    void legacyElementReadsAsChangedWithoutRecommendation()
    {
        // Shows what absent members mean. Both changed flags read as true, the recommendations
        // stay absent and the importance is normal, so an element with the five required members
        // can still be learned from.
        const auto e = LearningExample::fromJson(baseElement());
        QVERIFY(e);
        QVERIFY(e->changedWarmth);
        QVERIFY(e->changedDimming);
        QCOMPARE(e->recommendedWarmth, std::nullopt);
        QCOMPARE(e->recommendedDimming, std::nullopt);
        QCOMPARE(e->importance, LearningImportance::normal);
        QCOMPARE(e->learnedWarmth(), 0.5); // no model value: the shown one
    }

    void storedFormOfDatesAndIdentifiers()
    {
        LearningExample e = fullExample();
        // One minute and half a second after the reference date gives 60.5, so the fraction of a
        // second is kept in the stored number.
        e.recordedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), QTimeZone::utc());
        const QJsonObject o = e.toJson();
        // Seconds since 2001-01-01T00:00:00Z, as a number; the UUID as its 36-character text.
        QCOMPARE(o.value("recordedAt"), QJsonValue(60.5));
        QCOMPARE(o.value("id"), QJsonValue(QString::fromLatin1(kId)));
        QCOMPARE(o.value("id").toString().size(), 36);

        // One second before the reference date gives a negative number; dates before 2001 are
        // neither refused nor cut to 0.
        e.recordedAt = QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        QCOMPARE(e.toJson().value("recordedAt"), QJsonValue(-1.0));

        // A date in another zone is the same instant.
        e.recordedAt = QDateTime(QDate(2024, 1, 1), QTime(1, 0), QTimeZone(3600));
        // At one hour east of UTC, 01:00 is midnight UTC. From 2001 to 2024 there are 23 × 365
        // days and 5 leap days, 8400 in all, and 8400 × 86400 = 725760000.
        QCOMPARE(e.toJson().value("recordedAt").toDouble(), 725760000.0);
        QCOMPARE(LearningExample::dateFromSecondsSinceReferenceDate(725760000.0),
                 QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));

        // An absurd stored date still gives a valid date.
        QVERIFY(LearningExample::dateFromSecondsSinceReferenceDate(1e300).isValid());
    }

    void encodingWritesExactlyThePresentKeys()
    {
        const LearningExample full = fullExample();
        const QJsonObject o = full.toJson();
        QCOMPARE(o.size(), 17); // the 16 fields and "weight"
        QCOMPARE(o.value("importance"), QJsonValue("important"));
        // The weight is not a field of the example; it is derived from the importance when
        // encoding, 1.25 for important here and 0 for oneTime below.
        QCOMPARE(o.value("weight"), QJsonValue(1.25));
        QCOMPARE(o.value("changedDimming"), QJsonValue(false));
        QCOMPARE(o.value("minuteOfDay"), QJsonValue(1275));

        // Clearing the eight optional values takes the 17 keys down to the nine listed below. An
        // absent value must leave its key out altogether instead of writing null.
        LearningExample bare = full;
        bare.modelWarmth = bare.modelDimming = bare.ambientLux = bare.ambientDarknessFactor = std::nullopt;
        bare.ambientExtraWarmth = bare.ambientExtraDimming = bare.recommendedWarmth = bare.recommendedDimming = std::nullopt;
        bare.importance = LearningImportance::oneTime;
        const QJsonObject b = bare.toJson();
        // The key list is held in a variable because begin and end have to come from the same
        // container.
        const QStringList keys = b.keys();
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // separators of macro arguments.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 (QSet<QString>{"id", "recordedAt", "minuteOfDay", "warmth", "dimming", "changedWarmth",
                                "changedDimming", "importance", "weight"}));
        QCOMPARE(b.value("weight"), QJsonValue(0));

        // Compact text, no null anywhere.
        const QByteArray text = LearningExample::encodeList({bare});
        QVERIFY(!text.contains('\n'));
        QVERIFY(!text.contains("null"));
    }

    void nonFiniteNumbersNeverBreakTheStoredList()
    {
        // JSON has no NaN or infinity, and a null in place of the warmth would fail the decoding
        // of the whole list. Encoding therefore has to replace them: a NaN warmth comes back as 0
        // and an infinite ambientLux as absent.
        LearningExample e = fullExample();
        e.warmth = qQNaN();
        e.ambientLux = qInf();
        const auto back = LearningExample::decodeList(LearningExample::encodeList({e}));
        QVERIFY(back);
        QCOMPARE(back->first().warmth, 0.0);
        QCOMPARE(back->first().ambientLux, std::nullopt);
    }

    void listRoundTrips()
    {
        LearningExample a = fullExample();
        // The second example differs in its id and importance and lacks a model value, so the
        // comparison also covers the order of the list and an absent member.
        LearningExample b = fullExample();
        b.id = QUuid::createUuid();
        b.importance = LearningImportance::normal;
        b.modelWarmth = std::nullopt;
        const QList<LearningExample> list{a, b};
        QCOMPARE(LearningExample::decodeList(LearningExample::encodeList(list)), std::optional(list));
        // An empty list is a successful result and differs from std::nullopt, which stands for a
        // failure.
        QCOMPARE(LearningExample::decodeList("[]"), std::optional(QList<LearningExample>{}));
    }

    void oneBadElementFailsTheWholeList()
    {
        // The first element is valid and the second lacks its warmth. The caller gets no partial
        // list, so it cannot take a shortened list for the complete one.
        QJsonArray array{baseElement(), with(baseElement(), {}, {"warmth"})};
        QVERIFY(!LearningExample::decodeList(QJsonDocument(array).toJson()));
        QVERIFY(!LearningExample::decodeList("{}"));
        QVERIFY(!LearningExample::decodeList("[1"));
    }

    void importanceValues()
    {
        QCOMPARE(weight(LearningImportance::oneTime), 0.0);
        QCOMPARE(weight(LearningImportance::normal), 1.0);
        QCOMPARE(weight(LearningImportance::important), 1.25);
        // Walks the table of importance values, so a row added there is covered without a change
        // here.
        for (const LearningImportanceRow &row : learningImportanceRows)
            QCOMPARE(learningImportanceFromJson(toJson(row.importance)), std::optional(row.importance));
        QCOMPARE(learningImportanceFromRawString("onetime"), std::nullopt);
    }

    void confidenceLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");

        // The four texts are compared word for word; a change of wording has to be made here too.
        const QString low = "I'm still learning your preferences, so this adjustment will have a strong influence.";
        const QString medium = "I have some history now, but new adjustments still have a meaningful influence.";
        const QString high = "Your pattern is fairly consistent, so single adjustments have a smaller influence unless they repeat.";
        const QString veryHigh = "Your pattern is very consistent. Repeated changes will still shift it over time.";
        QTest::newRow("0") << 0.0 << "Low" << "Learning quickly" << low;
        QTest::newRow("0.349") << 0.349 << "Low" << "Learning quickly" << low;
        // A threshold belongs to the label above it: 0.35 is already Medium while 0.349 is still
        // Low.
        QTest::newRow("0.35 (threshold)") << 0.35 << "Medium" << "Refining your preference" << medium;
        QTest::newRow("0.699") << 0.699 << "Medium" << "Refining your preference" << medium;
        QTest::newRow("0.70 (threshold)") << 0.70 << "High" << "Preference established" << high;
        QTest::newRow("0.849") << 0.849 << "High" << "Preference established" << high;
        QTest::newRow("0.85 (threshold)") << 0.85 << "Very High" << "Preference well established" << veryHigh;
        QTest::newRow("1") << 1.0 << "Very High" << "Preference well established" << veryHigh;
        // Each ordered comparison with NaN is false, so a value that is not a number reaches no
        // threshold and keeps the lowest label.
        QTest::newRow("NaN") << qQNaN() << "Low" << "Learning quickly" << low;
    }

    void confidenceLabels()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QFETCH(QString, body);
        // The value comes first, then the thresholds for Medium, High and Very High in ascending
        // order.
        const LearningConfidence c{value, 0.35, 0.70, 0.85};
        QCOMPARE(displayText(c.label()), shown);
        QCOMPARE(c.messageTitle(), title);
        QCOMPARE(c.messageBody(), body);
    }

    void confidenceUsesItsOwnThresholds()
    {
        // With the thresholds 0.35, 0.70 and 0.85 a value of 0.5 would be Medium. Expecting
        // veryHigh here and low in the next line proves that the thresholds held in the object are
        // the ones used.
        QCOMPARE((LearningConfidence{0.5, 0.1, 0.2, 0.3}).label(), LearningConfidenceLabel::veryHigh);
        QCOMPARE((LearningConfidence{0.5, 0.6, 0.7, 0.8}).label(), LearningConfidenceLabel::low);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestLearningExample)
#include "tst_LearningExample.moc"
