#include "core/LearningImportance.h"

namespace quenmira {

QString rawString(LearningImportance importance)
{
    switch (importance) {
    case LearningImportance::oneTime:
        return QStringLiteral("oneTime");
    case LearningImportance::normal:
        return QStringLiteral("normal");
    case LearningImportance::important:
        return QStringLiteral("important");
    }
    return QStringLiteral("normal");
}

std::optional<LearningImportance> learningImportanceFromRawString(const QString &raw)
{
    for (LearningImportance v : allLearningImportances)
        if (rawString(v) == raw)
            return v;
    return std::nullopt;
}

double weight(LearningImportance importance)
{
    switch (importance) {
    case LearningImportance::oneTime:
        return 0;
    case LearningImportance::normal:
        return 1;
    case LearningImportance::important:
        return 1.25;
    }
    return 1;
}

QJsonValue toJson(LearningImportance importance)
{
    return rawString(importance);
}

std::optional<LearningImportance> learningImportanceFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return learningImportanceFromRawString(value.toString());
}

} // namespace quenmira
