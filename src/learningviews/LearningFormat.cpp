/*
 * Formats fractions, multipliers, confidences, counts and times of day as short display texts.
 * Fractions are scaled by 100 here, so callers pass 0.46 and not 46. The optional variants pass a
 * present value to their plain counterparts and show a dash otherwise.
 */
#include "learningviews/LearningFormat.h"

#include "dailycycle/LocalTime.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace quenmira::LearningFormat {

QString absent()
{
    return QStringLiteral("—");
}

QString wholePercent(double fraction, const QString &suffix)
{
    const double rounded = std::round(fraction * 100);
    // Checked before the cast, which has no defined result for NaN or infinity. The dash then
    // stands alone, without the suffix.
    if (!std::isfinite(rounded))
        return absent();
    return QString::number(qint64(rounded)) + suffix;
}

QString percent1(double fraction)
{
    return QString::asprintf("%.1f%%", fraction * 100);
}

QString multiplier(double value)
{
    return QString::asprintf("×%.2f", value);
}

QString signedPoints(double fraction)
{
    // The plus flag also signs zero: 0.1 gives "+10.0 pp" and 0 gives "+0.0 pp".
    return QString::asprintf("%+.1f pp", fraction * 100);
}

QString twoDecimals(double value)
{
    return QString::asprintf("%.2f", value);
}

QString confidenceLabel(const LearningConfidence &confidence)
{
    return displayText(confidence.label());
}

QString optionalPercent1(const std::optional<double> &fraction)
{
    // Tests presence, not value, so a present 0 reads "0.0%".
    return fraction ? percent1(*fraction) : absent();
}

QString optionalMultiplier(const std::optional<double> &rate)
{
    return rate ? multiplier(*rate) : absent();
}

QString optionalConfidenceLabel(const std::optional<LearningConfidence> &confidence)
{
    return confidence ? confidenceLabel(*confidence) : absent();
}

QString importanceTitle(LearningImportance importance)
{
    return fieldOfRow<&LearningImportanceRow::title>(learningImportanceRows, importance).toString();
}

QString recordCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" record") : QStringLiteral(" records"));
}

QString time(int minuteOfDay, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    // Minutes run from 0 to 1439; 845 becomes 14:05.
    if (minuteOfDay < 0 || minuteOfDay >= 24 * 60)
        return absent();
    // The date only has to be valid; it does not enter the text.
    const QDate today = localtime::localDate(now, zone);
    if (!today.isValid())
        return absent();
    // The wall time itself is shown: a time skipped by a clock change still reads as the minute the
    // example was recorded at.
    const QTime wall(minuteOfDay / 60, minuteOfDay % 60);
    // The locale's short time without seconds (some locales' short format carries them).
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // "HH:mm:ss" becomes "HH:mm" and "HH.mm.ss" becomes "HH.mm"; the separator goes too, so none
    // is left dangling.
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(wall, format);
}

} // namespace quenmira::LearningFormat
