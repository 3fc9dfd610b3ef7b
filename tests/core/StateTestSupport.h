#pragma once

#include "core/QuenmiraState.h"
#include "foundation/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

namespace quenmira::testing {

// A settings store, optionally filled before a QuenmiraState is built on it. On disk it is backed
// by a file in a temporary folder (needed by run() and reloaded()); in memory it is much faster.
enum class Storage { memory, disk };

// Settings files are saved with fsync at every change; on tmpfs that costs nothing, so the on-disk
// fixtures live there when the machine has one.
inline std::unique_ptr<QTemporaryDir> makeTemporaryDir()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quenmira-test-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

struct StateFixture {
    std::unique_ptr<QTemporaryDir> dir = makeTemporaryDir();
    QString path;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<QuenmiraState> state;

    explicit StateFixture(const QVariantMap &preset = {}, Storage storage = Storage::memory)
        : path(storage == Storage::disk ? dir->filePath(QStringLiteral("settings.json")) : QString())
        , defaults(storage == Storage::disk ? std::make_unique<UserDefaults>(path) : std::make_unique<UserDefaults>())
    {
        for (auto it = preset.begin(); it != preset.end(); ++it)
            defaults->setObject(it.key(), it.value());
        state = std::make_unique<QuenmiraState>(defaults.get());
    }

    QVariantMap stored() const
    {
        QVariantMap m;
        for (const QString &k : defaults->keys())
            m.insert(k, defaults->object(k));
        return m;
    }

    // What one operation did to the store: the keys whose value appeared, changed or vanished,
    // and whether the store wrote its file at all (also when every value stayed the same).
    struct Effect {
        QStringList changedKeys;
        bool wrote = false;
    };

    Effect run(const std::function<void()> &operation)
    {
        const QVariantMap before = stored();
        QFile::remove(path);
        operation();
        Effect e;
        e.wrote = QFile::exists(path);
        const QVariantMap after = stored();
        QStringList keys = before.keys() + after.keys();
        keys.removeDuplicates();
        for (const QString &k : keys)
            if (before.value(k) != after.value(k) || before.contains(k) != after.contains(k))
                e.changedKeys.append(k);
        e.changedKeys.sort();
        if (!e.wrote) { // put the file back for later reloads
            defaults->setBool(QStringLiteral("test.touch"), true);
            defaults->remove(QStringLiteral("test.touch"));
        }
        return e;
    }

    // A second store on the same file, as at the next launch.
    std::unique_ptr<QuenmiraState> reloaded(std::unique_ptr<UserDefaults> *keep) const
    {
        *keep = std::make_unique<UserDefaults>(path);
        return std::make_unique<QuenmiraState>(keep->get());
    }
};

} // namespace quenmira::testing
