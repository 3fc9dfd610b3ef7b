#pragma once

#include "core/LearningConfidence.h"
#include "core/LearningImportance.h"

#include <QString>
#include <QTimeZone>

#include <optional>

class QDateTime;
class QLocale;

namespace quenmira {

// The value texts of the Learning pages. Numbers are written with a decimal point whatever the
// user's locale; only clock times and dates follow the locale.
namespace LearningFormat {

// "—", the text of an absent value.
QString absent();

// A fraction as a whole number of percent: ×100, halves away from zero, then the suffix
// ("%" or " pp"): 0.375 gives "38%", 0.025 "3 pp".
QString wholePercent(double fraction, const QString &suffix = QStringLiteral("%"));
// A fraction as percent with one decimal: 0.25 gives "25.0%".
QString percent1(double fraction);
// A multiplier with two decimals: 0.7 gives "×0.70".
QString multiplier(double value);
// A signed change in percentage points with one decimal: 0.12 gives "+12.0 pp", 0 "+0.0 pp".
QString signedPoints(double fraction);
// "%.2f" with a point, no sign added: 1.2 gives "1.20".
QString twoDecimals(double value);

QString confidenceLabel(const LearningConfidence &confidence);
QString optionalPercent1(const std::optional<double> &fraction);
QString optionalMultiplier(const std::optional<double> &rate);
QString optionalConfidenceLabel(const std::optional<LearningConfidence> &confidence);

// "One-time", "Normal", "Important".
QString importanceTitle(LearningImportance importance);

// "1 record", "0 records", "7 records".
QString recordCount(qsizetype count);

// A minute of the day as today's clock time in the zone, in the locale's short time format;
// "—" when the zone has no such day.
QString time(int minuteOfDay, const QDateTime &now, const QTimeZone &zone, const QLocale &locale);

} // namespace LearningFormat

} // namespace quenmira
