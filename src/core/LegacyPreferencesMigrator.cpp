#include "core/LegacyPreferencesMigrator.h"

#include "foundation/UserDefaults.h"

namespace quenmira {

void LegacyPreferencesMigrator::migrateIfNeeded(UserDefaults &currentDefaults, const std::optional<QVariantMap> &sourceDomain)
{
    if (currentDefaults.boolValue(completedKey()).value_or(false))
        return;
    // Copied where the store holds nothing: a store that could not read its file holds nothing,
    // and the copies must not then be laid over the settings in that file.
    const UserDefaults::FillIn fillIn(&currentDefaults);
    if (sourceDomain) {
        for (auto it = sourceDomain->begin(); it != sourceDomain->end(); ++it) {
            if (currentDefaults.contains(it.key()))
                continue;
            currentDefaults.setObject(it.key(), it.value());
        }
    }
    currentDefaults.setBool(completedKey(), true);
}

} // namespace quenmira
