#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quenmira {

// A private folder of this user for files that must not be reached by anyone else: the runtime
// folder (the single-instance lock, the automation inbox) and the folder of the journal of base
// tables.
//
// A folder is accepted only when lstat shows a real directory (not a link) owned by this user with
// mode 0700; a missing one is created so. It is then held open, and every file operation works
// relative to that descriptor with O_NOFOLLOW, so a link planted at a file's name is never
// followed and the folder cannot be swapped underneath. Writes go to an exclusively created
// temporary file in the folder, are flushed, and are renamed over the name.
//
// Copies share the open descriptor. Main thread or not: it keeps no state besides the descriptor.
class RuntimeFolder
{
public:
    // Opens the folder at path (an absolute path), creating it with mode 0700 when absent.
    // Refused (with the reason in *why): a link, not a directory, another owner, any other mode.
    static std::optional<RuntimeFolder> open(const QString &path, QString *why = nullptr);
    // The same, first creating the missing folders above path (mode 0700).
    static std::optional<RuntimeFolder> openCreatingParents(const QString &path, QString *why = nullptr);
    // openCreatingParents for a folder whose mode may have been opened up by hand (e.g. to 0755): a
    // real folder of this user that no one else can write into is made 0700 again, with a log
    // line. A link, another owner, or a folder others could have written into stays refused.
    static std::optional<RuntimeFolder> openMakingPrivate(const QString &path, QString *why = nullptr);

    // $XDG_RUNTIME_DIR/quenmira, or empty when $XDG_RUNTIME_DIR is unset or not absolute.
    static QString runtimePath();
    // $XDG_CACHE_HOME/quenmira/runtime (~/.cache when $XDG_CACHE_HOME is unset; empty when there
    // is no home either), the folder used when there is no usable runtime folder.
    static QString fallbackPath();
    // Every place this user's runtime folder has in one environment or another: runtimePath(),
    // the usual one (/run/user/<uid>/quenmira), fallbackPath() and the fallback under ~/.cache.
    // No empty or repeated paths.
    static QStringList pathsOfThisUser();

    // The runtime folder, else the fallback, logging a refused folder and the use of the fallback.
    // Nothing when neither can be used (logged as an error).
    static std::optional<RuntimeFolder> locate();
    // The same with the two candidate paths given (tests).
    static std::optional<RuntimeFolder> locate(const QString &runtimePath, const QString &fallbackPath);

    QString path() const { return m_path; }
    bool isFallback() const { return m_isFallback; }
    // Whether both name one folder, whatever paths led to it.
    bool isSameFolder(const RuntimeFolder &other) const;

    // A checked subfolder of this one (created 0700 when absent), e.g. "automation".
    std::optional<RuntimeFolder> subfolder(const QString &name, QString *why = nullptr) const;

    // Whether name is a plain file name that the operations below accept (no '/', not "." or
    // "..", not empty).
    static bool isPlainName(const QString &name);

    // Replaces the file atomically; a link at name is replaced, never followed. flush: the content
    // and the rename also reach the disk before this returns (without it, they reach every later
    // reader at once, but may be lost with the machine).
    bool writeFile(const QString &name, const QByteArray &data, QString *why = nullptr, bool flush = true) const;
    // The content of a regular file (a link is not followed), when it holds at most maxBytes.
    std::optional<QByteArray> readFile(const QString &name, qint64 maxBytes, QString *why = nullptr) const;
    // Removes the file (a link is removed itself). True when it is gone.
    bool removeFile(const QString &name) const;
    // The names of the entries that are regular files, in no particular order.
    QStringList fileNames() const;
    // Removes the temporary files of writes that never finished (the writer ended in between)
    // and were last changed at least olderThanSeconds ago.
    void removeLeftoverTemporaryFiles(int olderThanSeconds) const;

    // A small file of the folder held open and overwritten in place, for a record that changes
    // often and needs no rename per change. A single write of a few bytes at offset 0 is never
    // torn by the end of the process, but the record should carry its own check all the same: the
    // machine may end between the two, and nothing is flushed to the disk.
    class RecordFile
    {
    public:
        ~RecordFile();
        RecordFile(const RecordFile &) = delete;
        RecordFile &operator=(const RecordFile &) = delete;
        // Writes data at offset 0; bytes past its end are left as they are.
        bool overwrite(const QByteArray &data, QString *why = nullptr) const;
        // Whether the file has no name any more (it, or its folder, was removed).
        bool isRemoved() const;

    private:
        friend class RuntimeFolder;
        explicit RecordFile(int fd) : m_fd(fd) {}
        int m_fd;
    };
    // Replaces the file with initial (as writeFile does, without the flush) and holds it open.
    std::unique_ptr<RecordFile> openRecordFile(const QString &name, const QByteArray &initial, QString *why = nullptr) const;

    // An exclusive advisory lock on a file of the folder, held while the object lives and released
    // by the kernel however the process ends. The file's content does not matter: an empty or
    // garbled file left by an earlier run is not a running instance.
    class Lock
    {
    public:
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        friend class RuntimeFolder;
        explicit Lock(int fd) : m_fd(fd) {}
        int m_fd;
    };
    enum class LockOutcome { acquired, heldElsewhere, failed };
    // Takes the lock on name (the file is created when absent). *outcome says why nothing came back.
    std::unique_ptr<Lock> tryLock(const QString &name, LockOutcome *outcome, QString *why = nullptr) const;
    // Waits for the lock on name: for locks that are held a moment only.
    std::unique_ptr<Lock> lock(const QString &name, QString *why = nullptr) const;
    // Whether someone holds the lock on name now (another process, or another lock of this one);
    // false when there is no such file. It only asks: the lock is never taken, even for a moment,
    // so a holder that comes meanwhile never misses it.
    bool isLockHeld(const QString &name) const;

private:
    RuntimeFolder(QString path, std::shared_ptr<int> fd, bool isFallback)
        : m_path(std::move(path)), m_fd(std::move(fd)), m_isFallback(isFallback)
    {
    }
    int fd() const { return *m_fd; }
    std::unique_ptr<Lock> takeLock(const QString &name, bool wait, LockOutcome *outcome, QString *why) const;

    QString m_path;
    std::shared_ptr<int> m_fd;
    bool m_isFallback = false;
};

} // namespace quenmira
