/*
 * Checks the text rules behind a number field: what typing leaves in the draft, what value a draft
 * commits to, and how a value is turned back into a draft. A number goes round that path, from
 * typed text through sanitized() and committedValue() to draftText(), and a default must come back
 * from it unchanged. Range, step and presentation are handed in with the calls, so the rules can
 * be tested without a field. The last slot checks that the parameter table follows the
 * configuration's fields.
 */
#include "learningviews/LearningNumberStepper.h"
#include "learningviews/LearningModelParameters.h"

#include <QTest>

using namespace quenmira;
namespace S = LearningNumberStepper;

namespace {

// The scale of 100 means that a typed 15 stands for a stored 0.15. No decimals are allowed, and
// the final false leaves positive numbers without a plus sign.
const LearningNumberPresentation wholePercent{100, 0, {}, QStringLiteral("%"), 42, false};
const LearningNumberPresentation signedPoints{100, 0, {}, QStringLiteral("pp"), 44, true};
// With scale 1 the typed number is the stored one, here with up to two decimals.
const LearningNumberPresentation twoDigits{1, 2, QStringLiteral("×"), {}, 50, false};

} // namespace

// Test columns need types known to Qt's meta-type system. The macro specializes a Qt template, so
// it stands outside the namespaces and names the types in full.
Q_DECLARE_METATYPE(quenmira::LearningNumberPresentation)
Q_DECLARE_METATYPE(quenmira::LearningNumberRange)

class TestLearningNumberStepper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitizedFiltersWhatIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<LearningNumberRange>("range");
        QTest::addColumn<LearningNumberPresentation>("presentation");
        QTest::addColumn<QString>("expected");
        const LearningNumberRange unit{0, 0.99}, signedUnit{-1, 1}, two{0, 2};
        QTest::newRow("whole number kept") << "15" << unit << wholePercent << "15";
        QTest::newRow("whole mode cuts at a point") << "15.7" << unit << wholePercent << "15";
        // Cutting stops at the first separator. Dropping just the comma would turn 12,75 into
        // 1275.
        QTest::newRow("whole mode cuts at a comma, digits after dropped") << "12,75" << unit << wholePercent << "12";
        QTest::newRow("letters dropped") << "abc" << unit << wholePercent << "";
        QTest::newRow("letters between digits dropped") << "1a2" << unit << wholePercent << "12";
        // The sign depends on the range: unit starts at 0, so no negative number could be stored
        // and the minus is left out while typing.
        QTest::newRow("minus refused when the range stays positive") << "-5" << unit << wholePercent << "5";
        QTest::newRow("minus kept when the range goes below zero") << "-5" << signedUnit << signedPoints << "-5";
        QTest::newRow("trailing minus dropped") << "5-" << signedUnit << signedPoints << "5";
        QTest::newRow("plus kept with a positive sign") << "+15" << signedUnit << signedPoints << "+15";
        QTest::newRow("plus refused without it") << "+15" << unit << wholePercent << "15";
        QTest::newRow("two decimals at most") << "0.123" << two << twoDigits << "0.12";
        // Extra decimals are cut and not rounded: 1.256 becomes 1.25, so typing one more digit
        // never changes those already there.
        QTest::newRow("comma becomes point, third decimal dropped") << "1,256" << two << twoDigits << "1.25";
        QTest::newRow("second separator dropped") << "0..5" << two << twoDigits << "0.5";
        QTest::newRow("leading point accepted") << ".5" << two << twoDigits << ".5";
        // The filter accepts any numeral, but committedValue() refuses this one, as its own table
        // shows. Passing the filter does not mean that a draft can be committed.
        QTest::newRow("other numerals pass the filter") << QStringLiteral("٣") << unit << wholePercent << QStringLiteral("٣");
        QTest::newRow("spaces dropped") << " 4 2 " << unit << wholePercent << "42";
    }

    void sanitizedFiltersWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(LearningNumberRange, range);
        QFETCH(LearningNumberPresentation, presentation);
        QFETCH(QString, expected);
        const QString once = S::sanitized(typed, range, presentation);
        QCOMPARE(once, expected);
        // Filtering filtered text must change nothing, or a field that runs the filter on its own
        // output would keep altering the draft.
        QCOMPARE(S::sanitized(once, range, presentation), once);
    }

    void committedValueParsesClampsAndSnaps_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<LearningNumberRange>("range");
        QTest::addColumn<double>("step");
        QTest::addColumn<LearningNumberPresentation>("presentation");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<double>("stored");
        const LearningNumberRange unit{0, 0.99};
        QTest::newRow("15 stores 0.15") << "15" << unit << 0.01 << wholePercent << true << 0.15;
        // 150 / 100 = 1.5 lies above the range and is brought down to its top, not refused.
        QTest::newRow("150 clamps to 0.99") << "150" << unit << 0.01 << wholePercent << true << 0.99;
        // Rows that do not parse carry 0.0 just to fill the column; the test does not look at it.
        QTest::newRow("empty does not parse") << "" << unit << 0.01 << wholePercent << false << 0.0;
        QTest::newRow("a lone sign does not parse") << "-" << LearningNumberRange{-1, 1} << 0.01 << signedPoints << false << 0.0;
        QTest::newRow("a lone point does not parse") << "." << LearningNumberRange{0, 2} << 0.01 << twoDigits << false << 0.0;
        QTest::newRow("other numerals do not parse") << QStringLiteral("٣") << unit << 0.01 << wholePercent << false << 0.0;
        QTest::newRow(".5 commits 0.5 / scale") << ".5" << LearningNumberRange{0, 2} << 0.01 << twoDigits << true << 0.5;
        QTest::newRow("comma read as point") << "1,25" << LearningNumberRange{0, 2} << 0.01 << twoDigits << true << 1.25;
        QTest::newRow("plus sign") << "+15" << LearningNumberRange{-1, 1} << 0.01 << signedPoints << true << 0.15;
        QTest::newRow("negative") << "-10" << LearningNumberRange{-1, 1} << 0.01 << signedPoints << true << -0.1;
        QTest::newRow("below the range") << "0" << LearningNumberRange{0.02, 0.98} << 0.01 << wholePercent << true << 0.02;
        // 4.44 / 100 = 0.0444 is in range, but the 0.01 grid pulls it to 0.04, below the lower
        // bound. The range must be applied again after snapping, which gives 0.044.
        QTest::newRow("snap off-grid lower bound back up")
            << "4.44" << LearningNumberRange{0.044, 1} << 0.01 << LearningNumberPresentation{100, 2, {}, {}, 42, false}
            << true << 0.044;
        // 400 nines exceed the largest double, about 1.8e308. The overflow counts as a very large
        // number and not as unreadable text.
        QTest::newRow("too long for a double clamps to the top")
            << QString(400, QLatin1Char('9')) << unit << 0.01 << wholePercent << true << 0.99;
        // A step of 0 means that there is no grid, so snapping has to be skipped and not divide by
        // the step.
        QTest::newRow("no grid keeps the value") << "0.123" << LearningNumberRange{0, 2} << 0.0
                                                 << LearningNumberPresentation{1, 3, {}, {}, 42, false} << true << 0.123;
    }

    void committedValueParsesClampsAndSnaps()
    {
        QFETCH(QString, draft);
        QFETCH(LearningNumberRange, range);
        QFETCH(double, step);
        QFETCH(LearningNumberPresentation, presentation);
        QFETCH(bool, parses);
        QFETCH(double, stored);
        const auto value = S::committedValue(draft, range, step, presentation);
        QCOMPARE(value.has_value(), parses);
        if (parses)
            QCOMPARE(*value, stored); // exact: grid values are the decimals themselves
    }

    // Every whole percent typed into a percent field stores exactly the decimal value, so typing
    // a default back makes the configuration equal to the defaults again.
    void typedPercentagesStoreExactDecimals()
    {
        for (int n = 0; n <= 100; ++n) {
            const auto value = S::committedValue(QString::number(n), {0, 1}, 0.01, wholePercent);
            QVERIFY(value);
            // n / 100.0 gives the double nearest to the decimal, the same one a literal such as
            // 0.15 has. Multiplying by 0.01 can differ in the last bit.
            QCOMPARE(*value, n / 100.0);
        }
        for (const LearningModelParameter &p : LearningModelParameters::all()) {
            const double def = LearningModelConfiguration::defaults().*(p.field);
            const QString shown = S::draftText(def, p.presentation);
            // Comparing two optionals uses plain ==, with no tolerance, and also fails if the
            // shown text does not parse. Every default must therefore lie in its range, on its
            // grid and within its shown decimals.
            QCOMPARE(S::committedValue(shown, p.range, p.step, p.presentation), std::optional<double>(def));
        }
    }

    void draftTextShowsTheCanonicalForm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<LearningNumberPresentation>("presentation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("percent") << 0.15 << wholePercent << "15";
        // 0.125 has an exact binary form, so 12.5 is a true half and shows the rounding rule
        // without noise.
        QTest::newRow("half rounds away from zero") << 0.125 << wholePercent << "13";
        QTest::newRow("signed positive") << 0.15 << signedPoints << "+15";
        QTest::newRow("signed zero has no sign") << 0.0 << signedPoints << "0";
        QTest::newRow("signed negative") << -0.1 << signedPoints << "-10";
        QTest::newRow("two decimals") << 1.2 << twoDigits << "1.20";
        // The sign flag is set here but takes effect only for whole numbers.
        QTest::newRow("two decimals never signed") << 1.2 << LearningNumberPresentation{1, 2, {}, {}, 50, true} << "1.20";
        QTest::newRow("three decimals rounded") << 0.0444 << LearningNumberPresentation{1, 3, {}, {}, 50, false} << "0.044";
        QTest::newRow("not finite shows nothing") << qInf() << wholePercent << "";
    }

    void draftTextShowsTheCanonicalForm()
    {
        QFETCH(double, value);
        QFETCH(LearningNumberPresentation, presentation);
        QFETCH(QString, expected);
        QCOMPARE(S::draftText(value, presentation), expected);
    }

    void inputHintSaysWhatIsAccepted()
    {
        QCOMPARE(S::inputHint(twoDigits), QStringLiteral("Enter a number with up to 2 decimal places or use the stepper arrows."));
        QCOMPARE(S::inputHint(wholePercent), QStringLiteral("Enter a whole number or use the stepper arrows."));
    }

    void parameterTableCoversEveryFieldOnce()
    {
        const auto &fields = LearningModelConfiguration::fields();
        const auto &params = LearningModelParameters::all();
        // Both lists are walked with one index, so they must have the same order: a new
        // configuration field needs its parameter at the same position.
        for (size_t i = 0; i < fields.size(); ++i) {
            QCOMPARE(params[i].field, fields[i].member);
            QCOMPARE(params[i].name, QString::fromLatin1(fields[i].name));
            QCOMPARE(params[i].step, 0.01);
            const double def = LearningModelConfiguration::defaults().*(params[i].field);
            // Committing clamps to the range, so a default outside it could not be typed back. The
            // field's name is printed on failure to tell which entry is wrong.
            QVERIFY2(def >= params[i].range.lowerBound && def <= params[i].range.upperBound, fields[i].name);
        }
    }
};

QTEST_GUILESS_MAIN(TestLearningNumberStepper)
#include "tst_LearningNumberStepper.moc"
