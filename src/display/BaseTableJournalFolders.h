#pragma once

#include "foundation/RuntimeFolder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenmira {

// Where the journal of base tables keeps its files, and their move when that folder fails.
//
// The journal's folder is in this user's state folder, which every start of the user finds
// whatever its environment. The runtime folder (a tmpfs) takes the files when the journal's folder
// cannot hold them, a full or read-only disk, and the next start looks into it as one of the
// earlier folders: those where earlier versions kept the files.
//
// The journal says what its files are: each entry is a base file and its record, under the base
// file's name, written and removed by the journal's own functions. This class holds the folder the
// files are in now and the record files open there.
class BaseTableJournalFolders
{
public:
    // <home>/.local/state/quenmira/journal, home being $HOME (else the password database's).
    // Neither $XDG_RUNTIME_DIR nor the XDG base folders take part: they differ between a desktop
    // session, ssh, su and sudo, and every start of this user on a display must find what an
    // earlier one left.
    static QString journalPath();
    // Where earlier versions kept the files: every place of this user's runtime folder.
    static QStringList earlierPaths();
    // The folder at path (created with its parents; one of this user's that only lost its privacy
    // to a chmod is made private again), else the runtime folder when it cannot be used (logged);
    // the runtime folder to move to when it is not the journal's folder already; and those of the
    // earlier folders that exist and pass the checks (none is created for a look).
    static BaseTableJournalFolders open(const QString &path, const QStringList &earlierPaths,
                                        std::optional<RuntimeFolder> runtime);

    // folder: where the files live; nothing keeps nothing. earlier: where earlier versions kept
    // them. runtime: where the files go when the folder cannot hold them.
    BaseTableJournalFolders(std::optional<RuntimeFolder> folder = std::nullopt, std::vector<RuntimeFolder> earlier = {},
                            std::optional<RuntimeFolder> runtime = std::nullopt);

    // Where the files are kept now.
    const std::optional<RuntimeFolder> &folder() const { return m_folder; }
    const std::optional<RuntimeFolder> &runtime() const { return m_runtime; }
    const std::vector<RuntimeFolder> &earlier() const { return m_earlier; }
    // The earlier folders, given up: they are looked into once, at the start.
    std::vector<RuntimeFolder> takeEarlier() { return std::exchange(m_earlier, {}); }

    using RecordFile = std::unique_ptr<RuntimeFolder::RecordFile>;
    // The open record file of the entry in the current folder; empty until the journal opens one.
    RecordFile &record(const QString &name) { return m_records[name]; }
    void closeRecord(const QString &name) { m_records.erase(name); }
    // Whether a record file opened here has no name any more: it, or the folder, was removed.
    bool anyRecordRemoved() const;

    // Writes the entry's files into the folder, the record opened into record; false, with the
    // reason in *why, when a write fails.
    using WriteEntry = std::function<bool(const RuntimeFolder &folder, const QString &name, RecordFile &record, QString *why)>;
    // Removes the entry's files from the folder.
    using RemoveEntry = std::function<void(const RuntimeFolder &folder, const QString &name)>;
    // After a failed save of the entry named saving (or, with none, after files were found
    // removed), the entries named go into the journal's folder made again when it is gone, else
    // into the runtime folder. In the folder that failed, an entry whose record is still there is
    // left as it is, and one being saved for the first time (savingIsNew) keeps nothing of the
    // attempt. Another folder that does not take them all keeps nothing of the attempt, and the
    // current folder is untouched. False when neither takes them; the reasons are added to *why.
    bool moveEntries(const std::vector<QString> &names, const QString &saving, bool savingIsNew,
                     const WriteEntry &write, const RemoveEntry &remove, QString *why);

private:
    std::optional<RuntimeFolder> m_folder;
    // Where the journal's folder is: it is made again there when it is gone.
    QString m_path;
    std::vector<RuntimeFolder> m_earlier;
    std::optional<RuntimeFolder> m_runtime;
    // The record files opened in the current folder, by the base's file name.
    std::map<QString, RecordFile> m_records;
};

} // namespace quenmira
