#include "display/BaseTableJournalFolders.h"

#include "foundation/HomeFolder.h"
#include "foundation/Logging.h"

#include <QFileInfo>

#include <algorithm>

namespace quenmira {

QString BaseTableJournalFolders::journalPath()
{
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/state/quenmira/journal");
}

QStringList BaseTableJournalFolders::earlierPaths()
{
    return RuntimeFolder::pathsOfThisUser();
}

BaseTableJournalFolders BaseTableJournalFolders::open(const QString &path, const QStringList &earlierPaths,
                                                      std::optional<RuntimeFolder> runtime)
{
    QString why = QStringLiteral("there is no home folder");
    std::optional<RuntimeFolder> folder = path.isEmpty() ? std::nullopt : RuntimeFolder::openMakingPrivate(path, &why);
    std::optional<RuntimeFolder> moveTo;
    if (!folder) {
        qCCritical(lcDimming, "Refusing the folder %s for saved base transfer tables: %s", qPrintable(path), qPrintable(why));
        folder = std::move(runtime);
        if (folder)
            qCInfo(lcDimming, "Keeping saved base transfer tables in %s instead", qPrintable(folder->path()));
    } else if (runtime && !runtime->isSameFolder(*folder)) {
        moveTo = std::move(runtime);
    }
    std::vector<RuntimeFolder> earlier;
    for (const QString &earlierPath : earlierPaths) {
        // Only a folder that is there already: nothing is created for a look.
        const QFileInfo info(earlierPath);
        if (!info.exists() && !info.isSymLink())
            continue;
        std::optional<RuntimeFolder> candidate = RuntimeFolder::open(earlierPath);
        if (!candidate || (folder && candidate->isSameFolder(*folder)))
            continue;
        if (std::none_of(earlier.begin(), earlier.end(), [&](const RuntimeFolder &f) { return f.isSameFolder(*candidate); }))
            earlier.push_back(std::move(*candidate));
    }
    return BaseTableJournalFolders(std::move(folder), std::move(earlier), std::move(moveTo));
}

BaseTableJournalFolders::BaseTableJournalFolders(std::optional<RuntimeFolder> folder, std::vector<RuntimeFolder> earlier,
                                                 std::optional<RuntimeFolder> runtime)
    : m_folder(std::move(folder))
    , m_path(m_folder ? m_folder->path() : QString())
    , m_earlier(std::move(earlier))
    , m_runtime(std::move(runtime))
{
}

bool BaseTableJournalFolders::anyRecordRemoved() const
{
    return std::any_of(m_records.begin(), m_records.end(),
                       [](const auto &open) { return open.second && open.second->isRemoved(); });
}

bool BaseTableJournalFolders::moveEntries(const std::vector<QString> &names, const QString &saving, bool savingIsNew,
                                          const WriteEntry &write, const RemoveEntry &remove, QString *why)
{
    if (!m_folder)
        return false;
    const RuntimeFolder current = *m_folder;
    std::vector<std::optional<RuntimeFolder>> candidates;
    // The journal's folder, made again when it was deleted; the runtime folder.
    QString error;
    candidates.push_back(m_path.isEmpty() ? std::nullopt : RuntimeFolder::openMakingPrivate(m_path, &error));
    if (!candidates.back() && !m_path.isEmpty())
        *why += QStringLiteral("; ") + m_path + QStringLiteral(": ") + error;
    if (m_runtime)
        candidates.push_back(RuntimeFolder::open(m_runtime->path(), &error));
    if (m_runtime && !candidates.back())
        *why += QStringLiteral("; ") + m_runtime->path() + QStringLiteral(": ") + error;

    // The entry being saved goes last, so that a folder with room for the others only fails on it.
    std::vector<QString> order;
    for (const QString &name : names)
        if (name != saving)
            order.push_back(name);
    if (std::find(names.begin(), names.end(), saving) != names.end())
        order.push_back(saving);

    for (std::optional<RuntimeFolder> &candidate : candidates) {
        if (!candidate)
            continue;
        // The folder that failed, still there: only the entries whose record file is gone (or that
        // are being saved) are written anew; a full or read-only one fails at once.
        const bool same = candidate->isSameFolder(current);
        std::map<QString, RecordFile> opened;
        std::vector<QString> written;
        std::optional<QString> failed;
        for (const QString &name : order) {
            if (same && name != saving) {
                const auto open = m_records.find(name);
                if (open != m_records.end() && open->second && !open->second->isRemoved())
                    continue;
            }
            if (!write(*candidate, name, opened[name], &error)) {
                if (!same)
                    *why += QStringLiteral("; ") + candidate->path() + QStringLiteral(": ") + error;
                failed = name;
                break;
            }
            written.push_back(name);
        }
        if (failed) {
            if (same) {
                // What was written anew here replaced files of the same names, kept by the journal:
                // their records are the new ones. A display saved for the first time keeps nothing.
                for (const QString &name : written)
                    m_records.insert_or_assign(name, std::move(opened[name]));
                if (*failed == saving && savingIsNew)
                    remove(*candidate, *failed);
            } else {
                // Copies here would be taken for the journal by the next start, and one of an
                // older base would win over the one the journal keeps.
                opened.clear();
                written.push_back(*failed);
                for (const QString &name : written)
                    remove(*candidate, name);
            }
            continue;
        }
        if (same) {
            for (auto &[name, record] : opened)
                m_records.insert_or_assign(name, std::move(record));
        } else {
            // What the failed folder still holds would be stale; a read-only one keeps it, and the
            // next start finds both.
            for (const QString &name : names)
                remove(current, name);
            m_records = std::move(opened);
            if (candidate->path() == current.path())
                qCWarning(lcDimming, "Made the folder %s of saved base transfer tables again", qPrintable(candidate->path()));
            else
                qCWarning(lcDimming, "Keeping saved base transfer tables in %s from now on", qPrintable(candidate->path()));
        }
        m_folder = std::move(candidate);
        return true;
    }
    return false;
}

} // namespace quenmira
