#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaultsFile.h"

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace quenmira {

// The application's persisted settings: one JSON object from key to value in a file that a person
// can read and edit. Values are booleans, integers, doubles, strings, arrays and dictionaries as
// themselves; data and dates use a tagged object: {"$data": "<base64>"} and
// {"$date": "<ISO 8601 UTC, milliseconds>"}.
//
// Every change is written to disk before the setter returns, atomically (temporary file + rename),
// unless a save interval is set: then a burst of changes (a slider drag) reaches the file at most
// once per interval, the first change at once and the last one when the interval has passed, and
// flush() (at quit, and when the store is destroyed) writes whatever is still pending. Reads always
// see the newest values.
//
// Two copies of Quenmira (one per X display) share the file. A save therefore writes only the keys
// this store changed (set or removed) since its last successful save, into the file as it is at
// that moment, under an advisory lock on the file's folder: a key another copy wrote in the
// meantime stays as that copy left it. Every other entry stays as written (null, unknown, of
// another type); the store's own reads keep showing what it loaded and changed. The caller never
// waits for the lock: held elsewhere, a save with a scheduler tries again on it (the event loop
// runs on) until the lock is free; one that has waited over kLockWaitTold is published as a failed
// save until it lands. Only flush() (at quit) and a store without a scheduler wait for the lock
// here, for about a second (kLockPatience); then the changes wait in a file of their own beside the
// settings file. No save ever writes the settings file without the lock: the next save that holds
// it (this copy's next start, or another copy's save) lays the waiting changes in, and every store
// that opens the file reads them as the newest values.
//
// A file that cannot be parsed (or is no regular file) is moved aside (".corrupt-<time>") with a
// logged error and the store starts empty; if it cannot be moved aside, no save ever writes over
// it. A file that exists but cannot be opened for reading (permissions) is not corrupt: it is
// neither moved nor written, and every save fails until it can be read. Its folder is watched
// meanwhile (no timer): a change there that makes it readable (its mode, owner, another file in
// its place) starts a save at once, with or without changes to write. The first save that can
// read it reads it as the load would have: its values become the store's, with only the changes
// made since laid over them, not the values that were merely filled in meanwhile (see FillIn);
// valuesReloaded() then tells which values changed, so that what was read from the store is read
// again. These problems, and a save that fails, are published (readProblem(), saveProblem()) so
// the user can be told. A file moved aside stays published for as long as the store lives; the
// others are over once a save reads the file and has written what it had to.
//
// Temporary files of a save that never finished (a copy killed while saving) are removed when the
// store opens the file, if no copy is saving at that moment: only files named as this store names
// its temporaries, regular, of this user, with no other link, and a minute old.
//
// Typed reads return nothing for an absent key and for a value of another type. Integers and
// doubles read each other (a double read as integer is truncated toward zero). Booleans are the
// exception: they are switches, written by hand in many spellings, and boolValue() takes them all,
// so that every switch reads alike. The converted number reads also take a value of another type
// that stands for one of the wanted type, as hand-edited files hold them: Booleans as 1 or 0 and
// numeric strings as numbers.
//
// The file is opened without blocking and read only when it is a regular file. Missing folders are
// created private to the user (0700); the mode of a folder that exists is never changed. A new
// file is private to the user (0600) from its first byte on; a file that exists keeps its mode, and
// one moved aside keeps the original's.
//
// The file's side of all this (encoding, reading, the lock, replacing, the problems) is
// UserDefaultsFile's; this class holds the values, what changed, and when to save.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // How the file is opened for reading; tests replace it (see UserDefaultsFile).
    using OpenFunction = UserDefaultsFile::OpenFunction;

    // Something the user should know about the settings file.
    using FileProblem = UserDefaultsFile::Problem;

    // How long flush() (at quit), or a store without a scheduler, waits for the folder lock held
    // elsewhere before it leaves its changes waiting beside the file.
    static constexpr Duration kLockPatience = UserDefaultsFile::kLockPatience;
    // How long a save on the scheduler waits for the lock before it is published as failing.
    static constexpr Duration kLockWaitTold = UserDefaultsFile::kLockWaitTold;

    // A store that lives only in memory (tests, or no writable location).
    UserDefaults();
    // A store backed by the JSON file at path; loads it now. An empty path: in memory.
    explicit UserDefaults(const QString &path, OpenFunction open = {});
    ~UserDefaults() override;
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // $XDG_CONFIG_HOME/quenmira (usually ~/.config/quenmira); empty when there is no home.
    static QString defaultDirectory();
    // The standard settings file: <defaultDirectory>/settings.json; empty when there is no home.
    static QString defaultPath();

    QString path() const { return m_file ? m_file->path() : QString(); }

    bool contains(const QString &key) const;
    // The raw value (QMetaType Bool, LongLong, Double, QString, QByteArray, QDateTime, QVariantList
    // or QVariantMap), or an invalid QVariant when absent.
    QVariant object(const QString &key) const;
    QStringList keys() const;

    // The one reader of switches, so that a switch written by hand reads alike wherever it is read:
    // true/false; a number (non-zero is true); "true"/"false", "yes"/"no", "on"/"off" in any case,
    // or a numeric string. Anything else reads as absent.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    // An array whose every element is a string; anything else reads as absent.
    std::optional<QStringList> stringArrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    // An integer, or a double truncated toward zero; a Boolean as 1 or 0; a numeric string as its
    // number (truncated). Anything else reads as absent.
    std::optional<qint64> convertedIntegerValue(const QString &key) const;
    // A number; a Boolean as 1 or 0; a numeric string as its (finite) number.
    std::optional<double> convertedDoubleValue(const QString &key) const;

    // Holds every write back until the outermost batch ends, then saves once when anything changed.
    class Batch
    {
    public:
        explicit Batch(UserDefaults *defaults);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        UserDefaults *m_defaults;
    };

    // Marks the writes made while it lives as filled in: values the caller derived from what the
    // store holds (defaults, values under older keys, copied preferences), not changes a person
    // made. They are saved like any other change, except while the store has not been able to
    // read its file: then they stand on defaults rather than on the settings in the file, and once
    // the file can be read they give way to what it holds. A later change of the key counts.
    class FillIn
    {
    public:
        explicit FillIn(UserDefaults *defaults);
        ~FillIn();
        FillIn(const FillIn &) = delete;
        FillIn &operator=(const FillIn &) = delete;

    private:
        UserDefaults *m_defaults;
    };

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void setDate(const QString &key, const QDateTime &value);
    void setArray(const QString &key, const QVariantList &value);
    void setStringArray(const QString &key, const QStringList &value);
    void setDictionary(const QString &key, const QVariantMap &value);
    // Stores any supported value unchanged in type (used by the legacy copy). Unsupported types
    // are refused with a logged error. Returns whether it was stored.
    bool setObject(const QString &key, const QVariant &value);
    // Removes the key here and, at the next save, from the file, whether or not this store held
    // it (another copy may have written it since this one loaded).
    void remove(const QString &key);

    // A read-only sibling domain: the file <directory of this store>/<name>.json, decoded like this
    // store. Absent when the file does not exist or cannot be decoded (then an error is logged), and
    // always for an in-memory store.
    std::optional<QVariantMap> persistentDomain(const QString &name) const;

    // Coalesces saves: at most one file write per interval on the scheduler's clock. A null
    // scheduler writes at every change again (the default). With a scheduler, a save that finds
    // the folder lock held elsewhere waits on the scheduler, not on the lock, until it is free.
    void setSaveInterval(Scheduler *scheduler, Duration interval);
    // Writes a change that waits for its interval or for the lock now (waiting at most
    // kLockPatience for the lock, then leaving the changes waiting beside the file: at quit, the
    // last resort). Nothing happens when none is pending.
    void flush();
    bool hasPendingSave() const { return m_pendingSave; }

    // Whether the file exists but has not been read yet (it could not be opened at load): its
    // settings come in use at the first save that reads it.
    bool isFileUnread() const { return m_fileUnread; }
    // Whether the last write reached the disk (true for in-memory stores).
    bool lastWriteSucceeded() const { return !m_file || m_file->lastWriteSucceeded(); }
    // How the file was found when it was read (at start, or unparsable at a save): moved aside or
    // left unread. A file moved aside stays told while the store lives; one left unread is over
    // once a later save reads it (the file then holds the settings in use).
    std::optional<FileProblem> readProblem() const { return m_file ? m_file->readProblem() : std::nullopt; }
    // Why the last save failed; cleared by a save that succeeds.
    std::optional<FileProblem> saveProblem() const { return m_file ? m_file->saveProblem() : std::nullopt; }
    // How many times the file was written (or a write was tried) since the store was opened.
    int saveCount() const { return m_file ? m_file->saveCount() : 0; }

    // The file's encoding (UserDefaultsFile's), exposed for tests.
    static QByteArray encode(const QVariantMap &values);
    // Decodes a file's content; nothing when it is not one JSON object.
    static std::optional<QVariantMap> decode(const QByteArray &json, QString *error = nullptr);

Q_SIGNALS:
    // readProblem() or saveProblem() changed.
    void fileProblemsChanged();
    // The file, unread at load, was read at last: the values of keys changed to the file's (with
    // this store's own changes since laid over them). Sent once, after that save.
    void valuesReloaded(const QStringList &keys);

private:
    void save();
    // Saves after delay on the scheduler, with every change made until then.
    void saveLater(Duration delay);
    // Writes now. mayPostpone: when the folder lock is held elsewhere and a scheduler is set, try
    // again on it instead of waiting here.
    void write(bool mayPostpone);
    // The save itself, holding the lock; the keys whose values the file's replaced.
    QStringList writeUnderLock(bool mayPostpone);
    // The keys' changes in the file's encoding: their values, or their removal.
    UserDefaultsFile::Changes changesOf(const QSet<QString> &keys) const;
    // Leaves the changes waiting beside the file, when the lock stayed held.
    void leaveChangesWaiting();
    // Saves as soon as a change in the unread file's folder makes it readable.
    void followUnreadFile();
    void store(const QString &key, QVariant value);
    void changed(const QString &key);

    // The file; none for a store in memory.
    std::optional<UserDefaultsFile> m_file;
    QVariantMap m_values;
    // The keys set or removed since the last successful save.
    QSet<QString> m_changedKeys;
    // The file existed at load but could not be read: m_values do not hold its settings.
    bool m_fileUnread = false;
    // Keys whose last change was filled in while the file was unread.
    QSet<QString> m_filledInKeys;
    // Watches the folder of the unread file; none once it is read.
    QFileSystemWatcher *m_unreadFileWatcher = nullptr;
    // Changes left waiting by a copy were found at load: the first save lays them in.
    bool m_waitingChangesFound = false;
    int m_fillInDepth = 0;
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    Scheduler *m_saveScheduler = nullptr;
    Duration m_saveInterval{0};
    std::optional<Duration> m_lastWriteAt;
    bool m_pendingSave = false;
    ScheduledCall m_deferredSave;
};

} // namespace quenmira
