#include "foundation/UserDefaults.h"

#include "foundation/HomeFolder.h"
#include "foundation/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>

#include <charconv>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include <dirent.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmira {

namespace {

const QString kDataTag = QStringLiteral("$data");
const QString kDateTag = QStringLiteral("$date");

QJsonValue toJson(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // JSON has no NaN or infinity; they are not stored.
        return std::isfinite(d) ? QJsonValue(d) : QJsonValue();
    }
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, v.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant &e : v.toList())
            a.append(toJson(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), toJson(it.value()));
        return o;
    }
    default:
        return QJsonValue();
    }
}

QVariant fromJson(const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::Double: {
        const QVariant n = j.toVariant(); // LongLong for integer literals, Double otherwise
        if (n.metaType().id() == QMetaType::LongLong)
            return n;
        return j.toDouble();
    }
    case QJsonValue::String:
        return j.toString();
    case QJsonValue::Array: {
        QVariantList l;
        for (const QJsonValue &e : j.toArray())
            l.append(fromJson(e));
        return l;
    }
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        if (o.size() == 1 && o.contains(kDataTag) && o.value(kDataTag).isString()) {
            auto decoded = QByteArray::fromBase64Encoding(o.value(kDataTag).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
        if (o.size() == 1 && o.contains(kDateTag) && o.value(kDateTag).isString()) {
            const QDateTime dt = QDateTime::fromString(o.value(kDateTag).toString(), Qt::ISODateWithMs);
            if (dt.isValid())
                return dt.toUTC();
        }
        QVariantMap m;
        for (auto it = o.begin(); it != o.end(); ++it)
            m.insert(it.key(), fromJson(it.value()));
        return m;
    }
    default:
        return QVariant();
    }
}

bool isSupported(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        return true;
    case QMetaType::Float:
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        for (const QVariant &e : v.toList())
            if (!isSupported(e))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        for (const QVariant &e : m)
            if (!isSupported(e))
                return false;
        return true;
    }
    default:
        return false;
    }
}

// Normalises a value to the types the store hands out.
QVariant normalised(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return QVariant(v.toLongLong());
    case QMetaType::Float:
        return QVariant(v.toDouble());
    case QMetaType::QDateTime:
        return QVariant(v.toDateTime().toUTC());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList l;
        for (const QVariant &e : v.toList())
            l.append(normalised(e));
        return l;
    }
    case QMetaType::QVariantMap: {
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = normalised(it.value());
        return m;
    }
    default:
        return v;
    }
}

// A number written as text, in the C locale whatever the user's locale: optional spaces around, an
// optional sign, decimal digits with an optional fraction and exponent. Finite values only.
std::optional<double> numberFromText(const QString &text)
{
    QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return std::nullopt;
    double value = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> integerFromDouble(double value)
{
    const double d = std::trunc(value);
    if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

// Creates dir and any missing parent, each new one private to the user. Folders that exist keep
// their mode: it is the user's.
bool makePrivatePath(const QString &dir)
{
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return true;
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir && !makePrivatePath(parent))
        return false;
    return ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || errno == EEXIST;
}

// The file a write to path lands in: a link at path is followed (up to 128 links, as far as they
// lead), so that a settings file kept elsewhere and linked here stays where it is.
QString writeTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// The temporary files of a save of target are ".<name>.quenmira-save-XXXXXX" beside it, XXXXXX being
// mkstemp's six letters and digits: a name no person gives a file, so that the clean-up at start
// never takes a copy of the user's (".settings.json.backup") for a leftover.
QString temporaryPrefix(const QString &target)
{
    return QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".quenmira-save-");
}

bool isTemporaryName(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (name.at(i).unicode() > 0x7f || !name.at(i).isLetterOrNumber())
            return false;
    return true;
}

// Replaces the file at path with bytes atomically: a temporary file beside it, created private to
// the user (0600) and given the mode of the file it replaces, if any, before anything is written
// into it; flushed and renamed over the name. Nothing is left behind when a step fails.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString target = writeTarget(path);
    const QFileInfo targetInfo(target);
    QByteArray temporary =
        QFile::encodeName(targetInfo.absolutePath() + QLatin1Char('/') + temporaryPrefix(target)) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int failure = 0;
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ::fchmod(fd, existing.st_mode & 07777) != 0)
        failure = errno;
    for (qsizetype written = 0; failure == 0 && written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            written += n;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.constData());
        *error = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    return true;
}

// An exclusive advisory lock on a folder while the object lives, so that two copies saving into
// one settings file take turns between reading the file and replacing it. It is taken only when
// free: a lock held elsewhere (another copy saving, or anything else that holds it for long) is
// waited for by the caller, never for ever. Without locks (a file system that has none) the save
// goes on unlocked.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        tryTake();
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Whether the lock is held elsewhere, so that it is not ours.
    bool isBusy() const { return m_busy; }

    // Waits for a busy lock for at most patience, trying again every few milliseconds.
    void waitAtMost(Duration patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (m_busy && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            tryTake();
        }
    }

private:
    void tryTake()
    {
        if (m_fd < 0)
            return;
        int result = 0;
        while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        m_busy = result != 0 && errno == EWOULDBLOCK;
    }

    int m_fd;
    bool m_busy = false;
};

// How often a postponed save tries the folder lock again: often at first, then, once the lock has
// been held elsewhere for a while, seldom enough to cost nothing.
constexpr Duration kLockRetryInterval{50};
constexpr Duration kLongLockRetryInterval{500};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const QString &path, OpenFunction open)
    : m_path(path), m_open(open ? std::move(open) : OpenFunction([](const char *p, int flags) { return ::open(p, flags); }))
{
    if (m_path.isEmpty())
        return;
    load();
    removeStaleTemporaryFiles();
}

UserDefaults::~UserDefaults()
{
    flush();
}

void UserDefaults::setSaveInterval(Scheduler *scheduler, Duration interval)
{
    flush();
    m_saveScheduler = scheduler;
    m_saveInterval = interval;
    m_lastWriteAt.reset();
}

void UserDefaults::flush()
{
    m_deferredSave.cancel();
    if (!m_pendingSave)
        return;
    m_pendingSave = false;
    write(false);
}

QString UserDefaults::defaultDirectory()
{
    const QString base = configHome();
    return base.isEmpty() ? QString() : base + QStringLiteral("/quenmira");
}

QString UserDefaults::defaultPath()
{
    const QString directory = defaultDirectory();
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/settings.json");
}

QByteArray UserDefaults::encode(const QVariantMap &values)
{
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonValue j = toJson(it.value());
        if (!j.isNull() && !j.isUndefined())
            o.insert(it.key(), j);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> UserDefaults::decode(const QByteArray &json, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the top level is not a JSON object");
        return std::nullopt;
    }
    QVariantMap values;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QVariant v = fromJson(it.value());
        if (v.isValid()) // null entries count as absent
            values.insert(it.key(), v);
    }
    return values;
}

UserDefaults::FileContent UserDefaults::readFile() const
{
    using Outcome = FileContent::Outcome;
    FileContent content;
    // Opened without blocking, so that a FIFO or a device in the file's place cannot hold the
    // start, and read only when it is a regular file.
    const int fd = m_open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        content.outcome = error == ENOENT ? Outcome::missing : Outcome::unreadable;
        content.error = systemError(error);
        return content;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        content.outcome = Outcome::unparsable;
        content.error = QStringLiteral("not a regular file");
        return content;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        content.outcome = Outcome::unreadable;
        content.error = file.errorString();
        return content;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        content.outcome = Outcome::unreadable;
        content.error = file.errorString();
        return content;
    }
    if (std::optional<QVariantMap> values = decode(bytes, &content.error)) {
        content.outcome = Outcome::values;
        content.values = std::move(*values);
    } else {
        content.outcome = Outcome::unparsable;
    }
    return content;
}

std::optional<QString> UserDefaults::moveAside(QString *error) const
{
    const QString aside = m_path + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz"));
    // Renamed in place (never copied), so the kept file has the original's mode and owner.
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0)
        return aside;
    *error = systemError(errno);
    return std::nullopt;
}

void UserDefaults::load()
{
    using Outcome = FileContent::Outcome;
    FileContent content = readFile();
    switch (content.outcome) {
    case Outcome::values:
        m_values = std::move(content.values);
        return;
    case Outcome::missing:
        return;
    case Outcome::unreadable:
        // Not corrupt: the file may be perfectly good, only closed to this process. It stays where
        // it is, untouched, and is read at the first save that can read it.
        m_fileUnread = true;
        qCCritical(lcState, "Could not open settings file %s for reading (%s); started from defaults and left it as it is",
                   qUtf8Printable(m_path), qUtf8Printable(content.error));
        setReadProblem(FileProblem{
            FileProblem::Kind::unreadable, QStringLiteral("Quenmira cannot read its settings"),
            QStringLiteral("Quenmira cannot open its settings file %1 for reading (%2). It started with default "
                           "settings and leaves the file as it is; changes are not saved until the file can be read.")
                .arg(m_path, content.error)});
        return;
    case Outcome::unparsable:
        break;
    }
    QString moveError;
    if (const std::optional<QString> aside = moveAside(&moveError)) {
        qCCritical(lcState, "Could not read settings file %s (%s); moved it to %s and started from defaults",
                   qUtf8Printable(m_path), qUtf8Printable(content.error), qUtf8Printable(*aside));
        setReadProblem(FileProblem{
            FileProblem::Kind::movedAside, QStringLiteral("Quenmira settings were reset"),
            QStringLiteral("Quenmira could not read its settings file %1 (%2). It moved the file to %3 and started "
                           "with default settings.")
                .arg(m_path, content.error, *aside)});
    } else {
        qCCritical(lcState, "Could not read settings file %s (%s) and could not move it aside; settings will not be saved",
                   qUtf8Printable(m_path), qUtf8Printable(content.error));
        setReadProblem(FileProblem{
            FileProblem::Kind::unreadable, QStringLiteral("Quenmira cannot read its settings"),
            QStringLiteral("Quenmira could not read its settings file %1 (%2) and could not move it aside (%3). It "
                           "started with default settings; changes are not saved while the file stays as it is.")
                .arg(m_path, content.error, moveError)});
    }
}

void UserDefaults::removeStaleTemporaryFiles() const
{
    const QString target = writeTarget(m_path);
    const QString folder = QFileInfo(target).absolutePath();
    // Under the folder lock no copy is between creating a temporary and renaming it; a copy saving
    // right now (the lock is busy) leaves them all for the next start. The age guards a save that
    // went on without the lock.
    const FolderLock lock(folder);
    if (lock.isBusy())
        return;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const QString prefix = temporaryPrefix(target);
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isTemporaryName(name, prefix))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat info {};
        // Only a file of its own: a regular file of this user with no other name (a hard link is
        // someone's file under a second name), unchanged for a minute.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
            || info.st_nlink != 1 || now - info.st_mtime < 60)
            continue;
        if (::unlink(path.constData()) == 0)
            qCInfo(lcState, "Removed %s, left by a save that never finished", path.constData());
    }
    ::closedir(dir);
}

void UserDefaults::save()
{
    if (m_path.isEmpty())
        return;
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return;
    }
    // A save already waiting (for its interval or for the lock) carries this change too.
    if (m_pendingSave)
        return;
    if (m_saveScheduler && m_saveInterval > Duration::zero()) {
        // Within the interval of the last write the change waits; one deferred write carries
        // every change made until it runs.
        const Duration now = m_saveScheduler->monotonicNow();
        if (m_lastWriteAt && now - *m_lastWriteAt < m_saveInterval) {
            saveLater(*m_lastWriteAt + m_saveInterval - now);
            return;
        }
    }
    write(true);
}

void UserDefaults::saveLater(Duration delay)
{
    m_pendingSave = true;
    m_deferredSave = m_saveScheduler->after(delay, [this] {
        m_pendingSave = false;
        write(true);
    });
}

void UserDefaults::write(bool mayPostpone)
{
    using Outcome = FileContent::Outcome;
    const QString folder = QFileInfo(m_path).absolutePath();
    makePrivatePath(folder);
    FolderLock lock(folder);
    if (lock.isBusy()) {
        // Held elsewhere. With a scheduler the save is tried again on it while the event loop runs
        // on, for as long as the lock stays held: written without the lock, it could replace the
        // file between another copy's read and its rename, or be replaced so, and a change would be
        // lost. Waiting long is told like a failed save. Only at quit (flush) or without a
        // scheduler does it wait here, for about a second at most, and then save without the lock.
        if (mayPostpone && m_saveScheduler) {
            const Duration now = m_saveScheduler->monotonicNow();
            if (!m_lockWaitSince)
                m_lockWaitSince = now;
            const Duration waited = now - *m_lockWaitSince;
            if (waited >= kLockWaitTold && !m_toldLockWait) {
                m_toldLockWait = true;
                qCCritical(lcState, "Could not save settings file %s: its folder has been locked by another program for "
                           "over ten seconds; saving as soon as the lock is free", qUtf8Printable(m_path));
                m_lastWriteOk = false;
                setSaveProblem(FileProblem{
                    FileProblem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
                    QStringLiteral("Quenmira could not save its settings to %1: another program has held the lock on "
                                   "its folder for over ten seconds. Your changes stay in effect while Quenmira runs "
                                   "and are saved as soon as the lock is free.")
                        .arg(m_path)});
            }
            saveLater(waited < kLockPatience ? kLockRetryInterval : kLongLockRetryInterval);
            return;
        }
        lock.waitAtMost(kLockPatience);
        if (lock.isBusy())
            qCWarning(lcState, "The folder of settings file %s stayed locked for over a second; saving without the lock",
                      qUtf8Printable(m_path));
    }
    m_lockWaitSince.reset();
    m_toldLockWait = false;
    if (m_saveScheduler)
        m_lastWriteAt = m_saveScheduler->monotonicNow();
    ++m_saveCount;

    // This store's changes, laid over the file as it is now.
    FileContent content = readFile();
    // A file that could not be read at load is read now as the load would have read it: its
    // values become this store's, and of the changes made meanwhile only those a person made
    // are laid over them.
    const bool readAtLast = m_fileUnread && (content.outcome == Outcome::values || content.outcome == Outcome::missing);
    if (m_fileUnread && content.outcome != Outcome::unreadable) {
        m_fileUnread = false;
        if (readAtLast)
            m_changedKeys.subtract(m_filledInKeys);
        m_filledInKeys.clear();
    }
    QVariantMap merged;
    QString error;
    switch (content.outcome) {
    case Outcome::values:
        merged = std::move(content.values);
        break;
    case Outcome::missing:
        break;
    case Outcome::unreadable:
        // Never written over unread: the file may hold settings this store knows nothing of.
        qCCritical(lcState, "Could not save settings file %s: it cannot be opened for reading (%s)",
                   qUtf8Printable(m_path), qUtf8Printable(content.error));
        m_lastWriteOk = false;
        setSaveProblem(FileProblem{
            FileProblem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
            QStringLiteral("Quenmira could not save its settings: the file %1 cannot be opened for reading (%2), "
                           "and it is never written over unread. Your changes stay in effect while Quenmira runs.")
                .arg(m_path, content.error)});
        return;
    case Outcome::unparsable: {
        // Spoilt since it was read: kept aside, and replaced by everything this store holds.
        QString moveError;
        const std::optional<QString> aside = moveAside(&moveError);
        if (!aside) {
            qCCritical(lcState, "Could not save settings file %s: it cannot be read (%s) nor moved aside (%s)",
                       qUtf8Printable(m_path), qUtf8Printable(content.error), qUtf8Printable(moveError));
            m_lastWriteOk = false;
            setSaveProblem(FileProblem{
                FileProblem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
                QStringLiteral("Quenmira could not save its settings: the file %1 cannot be read (%2) nor moved aside "
                               "(%3). Your changes stay in effect while Quenmira runs.")
                    .arg(m_path, content.error, moveError)});
            return;
        }
        qCCritical(lcState, "Settings file %s could not be read (%s); moved it to %s and saved the settings in use",
                   qUtf8Printable(m_path), qUtf8Printable(content.error), qUtf8Printable(*aside));
        setReadProblem(FileProblem{
            FileProblem::Kind::movedAside, QStringLiteral("Quenmira settings file was replaced"),
            QStringLiteral("Quenmira could not read its settings file %1 (%2). It moved the file to %3 and saved the "
                           "settings it is using.")
                .arg(m_path, content.error, *aside)});
        merged = m_values;
        break;
    }
    }
    for (const QString &key : std::as_const(m_changedKeys)) {
        if (const auto it = m_values.constFind(key); it != m_values.cend())
            merged.insert(key, *it);
        else
            merged.remove(key);
    }
    // The keys whose values the file's replace, told once the save is over.
    QStringList reloaded;
    if (readAtLast) {
        QSet<QString> keys(m_values.keyBegin(), m_values.keyEnd());
        keys.unite(QSet<QString>(merged.keyBegin(), merged.keyEnd()));
        for (const QString &key : std::as_const(keys))
            if (m_values.value(key) != merged.value(key) || m_values.contains(key) != merged.contains(key))
                reloaded.append(key);
        reloaded.sort();
        m_values = merged;
        qCInfo(lcState, "Read settings file %s at last; its settings are in use, with the changes made since",
               qUtf8Printable(m_path));
    }
    const auto tellReloaded = qScopeGuard([this, &reloaded] {
        if (!reloaded.isEmpty())
            Q_EMIT valuesReloaded(reloaded);
    });

    const bool ok = writeAtomically(m_path, encode(merged), &error);
    m_lastWriteOk = ok;
    if (!ok) {
        qCCritical(lcState, "Could not save settings file %s: %s", qUtf8Printable(m_path), qUtf8Printable(error));
        setSaveProblem(FileProblem{
            FileProblem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
            QStringLiteral("Quenmira could not save its settings to %1 (%2). Your changes stay in effect while "
                           "Quenmira runs and are saved when saving works again.")
                .arg(m_path, error)});
        return;
    }
    m_changedKeys.clear();
    // The file now holds the settings in use: a file left unread is over. A file moved aside stays
    // named for the rest of the run: the settings it held are gone from use, whatever was saved
    // since (the saves at start only fill in values).
    const bool movedAside = m_readProblem && m_readProblem->kind == FileProblem::Kind::movedAside;
    setProblems(movedAside ? m_readProblem : std::nullopt, std::nullopt);
}

void UserDefaults::setReadProblem(std::optional<FileProblem> problem)
{
    setProblems(std::move(problem), m_saveProblem);
}

void UserDefaults::setSaveProblem(std::optional<FileProblem> problem)
{
    setProblems(m_readProblem, std::move(problem));
}

void UserDefaults::setProblems(std::optional<FileProblem> read, std::optional<FileProblem> save)
{
    if (read == m_readProblem && save == m_saveProblem)
        return;
    m_readProblem = std::move(read);
    m_saveProblem = std::move(save);
    Q_EMIT fileProblemsChanged();
}

bool UserDefaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

QVariant UserDefaults::object(const QString &key) const
{
    return m_values.value(key);
}

QStringList UserDefaults::keys() const
{
    return m_values.keys();
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.metaType().id() == QMetaType::Double)
        return integerFromDouble(v.toDouble());
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return v.toLongLong() != 0;
    case QMetaType::Double:
        return v.toDouble() != 0;
    case QMetaType::QString: {
        const QString word = v.toString().trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("on"))
            return true;
        if (word == QLatin1String("false") || word == QLatin1String("no") || word == QLatin1String("off"))
            return false;
        if (const auto number = numberFromText(word))
            return *number != 0;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> UserDefaults::convertedIntegerValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
        if (const auto number = numberFromText(v.toString()))
            return integerFromDouble(*number);
        return std::nullopt;
    default:
        return integerValue(key);
    }
}

std::optional<double> UserDefaults::convertedDoubleValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return numberFromText(v.toString());
    default:
        return doubleValue(key);
    }
}

UserDefaults::Batch::Batch(UserDefaults *defaults) : m_defaults(defaults)
{
    if (m_defaults)
        ++m_defaults->m_batchDepth;
}

UserDefaults::Batch::~Batch()
{
    if (!m_defaults || --m_defaults->m_batchDepth > 0 || !m_defaults->m_batchDirty)
        return;
    m_defaults->m_batchDirty = false;
    m_defaults->save();
}

UserDefaults::FillIn::FillIn(UserDefaults *defaults) : m_defaults(defaults)
{
    if (m_defaults)
        ++m_defaults->m_fillInDepth;
}

UserDefaults::FillIn::~FillIn()
{
    if (m_defaults)
        --m_defaults->m_fillInDepth;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::LongLong)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QVariantList)
        return v.toList();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArrayValue(const QString &key) const
{
    const auto list = arrayValue(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const QVariant &e : *list) {
        if (e.metaType().id() != QMetaType::QString)
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType().id() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

void UserDefaults::store(const QString &key, QVariant value)
{
    m_values.insert(key, normalised(value));
    changed(key);
}

void UserDefaults::changed(const QString &key)
{
    m_changedKeys.insert(key);
    if (m_fileUnread && m_fillInDepth > 0)
        m_filledInKeys.insert(key);
    else
        m_filledInKeys.remove(key);
    save();
}

void UserDefaults::setBool(const QString &key, bool value) { store(key, value); }
void UserDefaults::setInteger(const QString &key, qint64 value) { store(key, QVariant::fromValue(value)); }
void UserDefaults::setDouble(const QString &key, double value)
{
    if (!std::isfinite(value)) {
        qCCritical(lcState, "Refused to store a non-finite number under %s", qUtf8Printable(key));
        return;
    }
    store(key, value);
}
void UserDefaults::setString(const QString &key, const QString &value) { store(key, value); }
void UserDefaults::setData(const QString &key, const QByteArray &value) { store(key, value); }
void UserDefaults::setDate(const QString &key, const QDateTime &value) { store(key, value); }
void UserDefaults::setArray(const QString &key, const QVariantList &value) { setObject(key, value); }
void UserDefaults::setStringArray(const QString &key, const QStringList &value) { store(key, QVariant(value)); }
void UserDefaults::setDictionary(const QString &key, const QVariantMap &value) { setObject(key, value); }

bool UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!isSupported(value)) {
        qCCritical(lcState, "Refused to store a value of unsupported type %s under %s", value.typeName(),
                   qUtf8Printable(key));
        return false;
    }
    store(key, value);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    m_values.remove(key);
    changed(key);
}

std::optional<QVariantMap> UserDefaults::persistentDomain(const QString &name) const
{
    if (m_path.isEmpty())
        return std::nullopt;
    const QString dir = QFileInfo(m_path).absolutePath();
    QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.exists())
        return std::nullopt;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcState, "Could not read settings domain %s: %s", qUtf8Printable(file.fileName()),
                   qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    auto values = decode(file.readAll(), &error);
    if (!values)
        qCCritical(lcState, "Could not read settings domain %s: %s", qUtf8Printable(file.fileName()), qUtf8Printable(error));
    return values;
}

} // namespace quenmira
