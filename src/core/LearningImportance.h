#pragma once

#include "foundation/EnumRows.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace quenmira {

// How much one learning example counts. A new importance goes before `count`, with its row below.
enum class LearningImportance {
    oneTime,   // excluded from learning
    normal,    // counts normally
    important, // counts with the important multiplier and minimum rate
    count,
};

struct LearningImportanceRow {
    LearningImportance importance;
    QStringView rawString; // as stored
    double weight;         // only stored beside the importance ("weight"); learning uses the case
    QStringView title;     // as the Learning pages show it
};

// Every importance, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr LearningImportanceRow learningImportanceRows[] = {
    {LearningImportance::oneTime, u"oneTime", 0, u"One-time"},
    {LearningImportance::normal, u"normal", 1, u"Normal"},
    {LearningImportance::important, u"important", 1.25, u"Important"},
};
static_assert(rowsInEnumOrder<&LearningImportanceRow::importance>(learningImportanceRows, LearningImportance::count));

// "oneTime", "normal", "important"; empty for `count`.
QString rawString(LearningImportance importance);
std::optional<LearningImportance> learningImportanceFromRawString(const QString &raw);
// 0, 1 or 1.25.
double weight(LearningImportance importance);

QJsonValue toJson(LearningImportance importance);
std::optional<LearningImportance> learningImportanceFromJson(const QJsonValue &value);

} // namespace quenmira
