#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quenmira {

class UserDefaults;

// Copies the preferences of the earlier build's own domain into the application's settings once
// per user account. Runs before anything reads a setting.
class LegacyPreferencesMigrator
{
public:
    LegacyPreferencesMigrator() = delete;

    // The earlier build's domain.
    static QString sourceDomainName() { return QStringLiteral("com.quenmira.prototype0"); }
    // Set to true once the copy has run (with or without a source domain).
    static QString completedKey() { return QStringLiteral("migration.prototype0.completed"); }

    // Unless the copy has already run: stores every source entry whose key the current settings do
    // not hold, unchanged in type and content, then marks the copy done. Keys the current settings
    // hold keep their values; no key is renamed, converted or filtered.
    static void migrateIfNeeded(UserDefaults &currentDefaults, const std::optional<QVariantMap> &sourceDomain);
};

} // namespace quenmira
