#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "foundation/Scheduler.h"

#include <functional>
#include <optional>
#include <vector>

namespace quenmira {

// The file of the settings store (UserDefaults): its JSON encoding, reading it, replacing it under
// the lock on its folder, and what goes wrong with it, told as problems.
//
// Values are booleans, integers, doubles, strings, arrays and dictionaries as themselves; data and
// dates use a tagged object: {"$data": "<base64>"} and {"$date": "<ISO 8601 UTC, milliseconds>"}.
//
// The store says what a save writes; this class reads the file as it is, makes way for the save
// (a spoilt file is moved aside, an unreadable one is never written over) and replaces the file
// atomically, every entry the save does not change as it was written. A save takes the folder lock
// first, so that two copies of Quenmira sharing the file take turns between reading it and
// replacing it. Changes that cannot wait for the lock (at quit) wait in a file of their own beside
// the settings file, ".<name>.quenmira-changes-<32 hex digits>", until a save that holds the lock
// lays them in and removes that file.
class UserDefaultsFile
{
public:
    // How the file is opened for reading: ::open's contract (a descriptor, or -1 with errno set).
    // Tests replace it to model a file they cannot make unreadable as root.
    using OpenFunction = std::function<int(const char *path, int flags)>;

    // Something the user should know about the file.
    struct Problem {
        enum class Kind {
            movedAside, // it could not be parsed and was moved aside: settings started from defaults
            unreadable, // it exists but could not be opened or read; it is left as it is
            notSaved,   // a save failed; the changes are kept in memory and saved with the next save
        };
        Kind kind = Kind::notSaved;
        QString summary; // a short title
        QString text;    // what happened and what it means, in full sentences
        bool operator==(const Problem &) const = default;
    };

    // The file as it is now.
    struct Content {
        enum class Outcome { values, missing, unreadable, unparsable };
        Outcome outcome = Outcome::missing;
        QJsonObject document; // every entry as written (values only)
        QString error;
    };

    // Changes of keys in the file's encoding: entries set and keys removed.
    struct Changes {
        QJsonObject set;
        QStringList removed;
        QString path; // the file they wait in; empty while they wait nowhere

        bool isEmpty() const { return set.isEmpty() && removed.isEmpty(); }
        // Sets and removes them in document; its other entries stay as they are.
        void layOver(QJsonObject &document) const;
    };

    // The lock on the file's folder, held by a save from reading the file to replacing it.
    class Lock
    {
    public:
        Lock(Lock &&other) noexcept;
        Lock &operator=(Lock &&) = delete;
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock();

    private:
        friend class UserDefaultsFile;
        explicit Lock(const QString &folder);
        // Whether the lock is held elsewhere, so that it is not ours.
        bool isBusy() const { return m_busy; }
        // Waits for a busy lock for at most patience, trying again every few milliseconds.
        void waitAtMost(Duration patience);
        void tryTake();

        int m_fd = -1;
        bool m_busy = false;
    };

    // How long a save that may not wait on a scheduler (at quit, or a store without one) waits
    // for the folder lock held elsewhere before it leaves its changes waiting.
    static constexpr Duration kLockPatience{1000};
    // How long a save on the scheduler waits for the lock before it is told as failing.
    static constexpr Duration kLockWaitTold{10000};

    // The file at path, opened for reading with open (::open when empty). problemsChanged is
    // called whenever readProblem() or saveProblem() changes.
    UserDefaultsFile(const QString &path, OpenFunction open, std::function<void()> problemsChanged);

    QString path() const { return m_path; }

    static QByteArray encode(const QVariantMap &values);
    // A value in the file's encoding (null for a type it cannot hold).
    static QJsonValue toJson(const QVariant &value);
    // The entries of a file's object as the store reads them: null entries count as absent.
    static QVariantMap valuesOf(const QJsonObject &document);
    // Decodes a file's content; nothing when it is not one JSON object.
    static std::optional<QVariantMap> decode(const QByteArray &json, QString *error = nullptr);

    // Reads the file, changing nothing. It is opened without blocking and read only when it is a
    // regular file; anything else in its place is unparsable.
    Content read() const;
    // Reads the file when the store opens it: one that cannot be parsed is moved aside
    // (".corrupt-<time>"), one that cannot be opened is left as it is; both are told. Then the
    // temporary files of saves that never finished are removed, unless a copy is saving now.
    Content load();

    // Takes the folder lock for a save, creating missing folders private to the user. Held
    // elsewhere, with a scheduler: nothing, and *retryAfter says when to try again; a wait of
    // kLockWaitTold is told as a failed save, once until the lock is taken. Without a scheduler it
    // waits here for kLockPatience at most, and gives nothing when the lock is still held then.
    std::optional<Lock> lockForSave(Scheduler *scheduler, Duration *retryAfter);
    // Whether a save may replace the file it read (content): one that cannot be opened never
    // is replaced, and one that cannot be parsed is moved aside first; when neither works out, it
    // is told as a failed save and the save stops. A spoilt file moved aside here is told for as
    // long as this object lives.
    bool makeWayForSave(const Content &content);
    // Replaces the file with document atomically (temporary file and rename; a link at the path
    // is followed). A failure is told; success is told by the caller with saved(), once it has
    // taken note of it.
    bool replace(const QJsonObject &document);
    // A save landed, or found nothing to write: the file holds the settings in use, so the
    // problems it settles are over.
    void saved();

    // Leaves changes a save could not write for want of the lock in a new file of their own
    // beside the settings file (written atomically, private to the user); its path, or nothing
    // when it could not be written (told as a failed save).
    std::optional<QString> leaveWaiting(const Changes &changes);
    // The changes waiting beside the settings file, oldest first: files of this user only, each
    // read as it is now. One that cannot be read as changes is moved aside (".corrupt-<time>")
    // with a logged error. Read freely; laid in only by a save that holds the lock.
    std::vector<Changes> waitingChanges();
    // Removes the files of changes a save has laid in.
    void removeWaiting(const std::vector<Changes> &laidIn);

    // A read-only sibling: the file <directory of this file>/<name>.json, decoded like this one.
    // Absent when it does not exist or cannot be decoded (then an error is logged).
    std::optional<QVariantMap> readSibling(const QString &name) const;

    // Whether the last write reached the disk.
    bool lastWriteSucceeded() const { return m_lastWriteOk; }
    std::optional<Problem> readProblem() const { return m_readProblem; }
    std::optional<Problem> saveProblem() const { return m_saveProblem; }
    // How many times a save took the lock to write the file.
    int saveCount() const { return m_saveCount; }

private:
    void removeStaleTemporaryFiles() const;
    void setReadProblem(std::optional<Problem> problem);
    void setSaveProblem(std::optional<Problem> problem);
    // Sets both, telling of a change once.
    void setProblems(std::optional<Problem> read, std::optional<Problem> save);

    QString m_path;
    OpenFunction m_open;
    std::function<void()> m_problemsChanged;
    bool m_lastWriteOk = true;
    std::optional<Problem> m_readProblem;
    std::optional<Problem> m_saveProblem;
    int m_saveCount = 0;
    // When a save first found the folder lock held elsewhere, and whether its wait is told.
    std::optional<Duration> m_lockWaitSince;
    bool m_toldLockWait = false;
};

} // namespace quenmira
