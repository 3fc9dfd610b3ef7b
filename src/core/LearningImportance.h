#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace quenmira {

// How much one learning example counts.
enum class LearningImportance {
    oneTime,   // excluded from learning
    normal,    // counts normally
    important, // counts with the important multiplier and minimum rate
};

inline constexpr std::array<LearningImportance, 3> allLearningImportances{
    LearningImportance::oneTime, LearningImportance::normal, LearningImportance::important};

// "oneTime", "normal", "important".
QString rawString(LearningImportance importance);
std::optional<LearningImportance> learningImportanceFromRawString(const QString &raw);
// 0, 1 or 1.25. Only stored beside the importance ("weight"); learning uses the case.
double weight(LearningImportance importance);

QJsonValue toJson(LearningImportance importance);
std::optional<LearningImportance> learningImportanceFromJson(const QJsonValue &value);

} // namespace quenmira
