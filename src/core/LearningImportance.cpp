/*
 * Converts an importance to and from its stored text and looks up its weight, all through the one
 * row table, so the two directions share the same spelling.
 */
#include "core/LearningImportance.h"

namespace quenmira {

QString rawString(LearningImportance importance)
{
    return fieldOfRow<&LearningImportanceRow::rawString>(learningImportanceRows, importance).toString();
}

std::optional<LearningImportance> learningImportanceFromRawString(const QString &raw)
{
    return keyOfRowWhere<&LearningImportanceRow::importance, &LearningImportanceRow::rawString>(learningImportanceRows,
                                                                                              raw);
}

double weight(LearningImportance importance)
{
    return fieldOfRow<&LearningImportanceRow::weight>(learningImportanceRows, importance);
}

QJsonValue toJson(LearningImportance importance)
{
    return rawString(importance);
}

std::optional<LearningImportance> learningImportanceFromJson(const QJsonValue &value)
{
    // Checked first because toString() gives an empty string for a number or null, which would
    // then be looked up as if it were stored text.
    if (!value.isString())
        return std::nullopt;
    return learningImportanceFromRawString(value.toString());
}

} // namespace quenmira
