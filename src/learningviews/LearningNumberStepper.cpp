/*
 * Converts between the text of a number field and the stored value. sanitized() filters the draft
 * during typing; committedValue() parses it, divides by the scale and hands the result to
 * clampedAndSnapped(); draftText() goes the other way. With scale 100 and step 0.01, the draft
 * "37" is stored as 0.37 and written back as "37".
 */
#include "learningviews/LearningNumberStepper.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace quenmira::LearningNumberStepper {

namespace {

bool isSeparator(QStringView grapheme)
{
    return grapheme == u"." || grapheme == u",";
}

// Any character Unicode classes as numeric (a digit, a letter-like numeral, a fraction).
bool isNumeric(QStringView grapheme)
{
    // Going through UCS-4 lets a digit stored as a surrogate pair count as one character. Only the
    // first code point of the grapheme decides.
    return !grapheme.isEmpty() && QChar::isNumber(grapheme.toString().toUcs4().value(0));
}

double clampToRange(double x, const LearningNumberRange &range)
{
    // With a lower bound of 0, the equality also turns a negative zero into plain 0.
    if (x <= range.lowerBound)
        x = range.lowerBound;
    if (x > range.upperBound)
        x = range.upperBound;
    return x;
}

} // namespace

QString sanitized(const QString &text, const LearningNumberRange &range, const LearningNumberPresentation &presentation)
{
    const int digitsAllowed = std::max(presentation.fractionDigits, 0);
    QString result;
    bool separatorAppended = false;
    int digitsAfterSeparator = 0;
    bool first = true;

    // Walking by grapheme keeps or drops a character together with its combining marks.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView grapheme = QStringView(text).mid(start, end - start);
        start = end;
        // First means first in the input, not in the result: "a-5" becomes "5", because the minus
        // sign is no longer at the start.
        const bool wasFirst = first;
        first = false;

        // Stopping, rather than skipping the separator, turns "12.7" into "12" and not into "127".
        if (digitsAllowed == 0 && isSeparator(grapheme))
            break;
        if (isNumeric(grapheme)) {
            if (separatorAppended && digitsAfterSeparator >= digitsAllowed)
                continue;
            result += grapheme;
            if (separatorAppended)
                ++digitsAfterSeparator;
            continue;
        }
        if (wasFirst) {
            if (grapheme == u"-" && range.lowerBound < 0) {
                result += grapheme;
                continue;
            }
            if (grapheme == u"+" && presentation.showsPositiveSign) {
                result += grapheme;
                continue;
            }
        }
        // Later separators are dropped while the digits after them still count: with two decimals,
        // "1.2,3" becomes "1.23".
        if (digitsAllowed >= 1 && isSeparator(grapheme) && !separatorAppended) {
            result += QLatin1Char('.');
            separatorAppended = true;
        }
    }
    return result;
}

std::optional<double> clampedAndSnapped(double value, const LearningNumberRange &range, double step)
{
    if (std::isnan(value))
        return std::nullopt;
    // Clamping first also replaces an infinity by a bound, so the division by step works on a
    // finite number.
    double x = clampToRange(value, range);
    if (step > 0) {
        const double steps = std::round(x / step);
        // For a decimal step (0.01, 0.1, 1 …) divide by its inverse, which gives the nearest double
        // of the decimal value; multiplying would leave binary noise on it.
        const double inverse = 1.0 / step;
        const double wholeInverse = std::round(inverse);
        // With step 0.01, 0.037 is 4 steps and becomes 4 / 100 = 0.04. A step of 0.3 has no whole
        // inverse, so it is multiplied.
        double y = (wholeInverse >= 1 && std::abs(inverse - wholeInverse) < 1e-9 * wholeInverse) ? steps / wholeInverse
                                                                                                  : steps * step;
        // Snapping can leave the range when a bound is off the grid: with step 0.1 and an upper
        // bound of 0.27, 0.27 snaps to 0.3 and is brought back.
        x = clampToRange(y, range);
    }
    return x;
}

std::optional<double> committedValue(const QString &draft, const LearningNumberRange &range, double step,
                                     const LearningNumberPresentation &presentation)
{
    QString text = draft;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double parsed = QLocale::c().toDouble(text, &ok);
    // A number too long for a double is still a number: it reads as an infinity and clamps.
    if (!ok && !std::isinf(parsed))
        return std::nullopt;
    if (!std::isfinite(parsed) && !std::isinf(parsed))
        return std::nullopt;
    if (presentation.scale == 0 || !std::isfinite(presentation.scale))
        return std::nullopt;
    return clampedAndSnapped(parsed / presentation.scale, range, step);
}

QString draftText(double value, const LearningNumberPresentation &presentation)
{
    const double d = value * presentation.scale;
    if (!std::isfinite(d))
        return QString();
    if (presentation.fractionDigits <= 0) {
        const double rounded = std::round(d);
        if (std::abs(rounded) >= 9.0e15) // beyond whole numbers a double holds exactly
            return QString::number(rounded, 'g', 17);
        // The integer drops the sign of a negative zero, so -0.4 gives "0" and not "-0". The limit
        // above keeps the conversion within range.
        const qint64 n = qint64(rounded);
        if (presentation.showsPositiveSign && n >= 1)
            return QLatin1Char('+') + QString::number(n);
        return QString::number(n);
    }
    // showsPositiveSign has no effect here: text with decimals never gets a plus sign.
    return QString::asprintf("%.*f", presentation.fractionDigits, d);
}

QString inputHint(const LearningNumberPresentation &presentation)
{
    if (presentation.fractionDigits != 0)
        return QStringLiteral("Enter a number with up to %1 decimal places or use the stepper arrows.")
            .arg(presentation.fractionDigits);
    return QStringLiteral("Enter a whole number or use the stepper arrows.");
}

} // namespace quenmira::LearningNumberStepper
