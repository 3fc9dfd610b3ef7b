#include "app/QuenmiraDependencies.h"

#include "core/LegacyPreferencesMigrator.h"

namespace quenmira {

QuenmiraDependencies::QuenmiraDependencies()
    : m_userDefaults(std::make_unique<UserDefaults>(UserDefaults::defaultPath()))
{
    // 1. The one-time copy of the earlier build's preferences, before anything reads a setting.
    LegacyPreferencesMigrator::migrateIfNeeded(
        *m_userDefaults, m_userDefaults->persistentDomain(LegacyPreferencesMigrator::sourceDomainName()));
    // 2. The settings store on the real settings file.
    m_state = std::make_unique<QuenmiraState>(m_userDefaults.get());
}

QuenmiraDependencies::~QuenmiraDependencies() = default;

} // namespace quenmira
