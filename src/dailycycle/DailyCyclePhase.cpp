/*
 * Translates phases to their strings and raw strings back to phases, all through
 * dailyCyclePhaseRows, so the table stays the one place where the texts are kept.
 */
#include "dailycycle/DailyCyclePhase.h"

namespace quenmira {

QString rawValue(DailyCyclePhase phase)
{
    return fieldOfRow<&DailyCyclePhaseRow::rawValue>(dailyCyclePhaseRows, phase).toString();
}

QString title(DailyCyclePhase phase)
{
    return fieldOfRow<&DailyCyclePhaseRow::title>(dailyCyclePhaseRows, phase).toString();
}

std::optional<DailyCyclePhase> dailyCyclePhaseFromRawValue(QStringView raw)
{
    return keyOfRowWhere<&DailyCyclePhaseRow::phase, &DailyCyclePhaseRow::rawValue>(dailyCyclePhaseRows, raw);
}

} // namespace quenmira
