#include "foundation/UserDefaultsFile.h"

#include "foundation/Logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include <dirent.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmira {

namespace {

const QString kDataTag = QStringLiteral("$data");
const QString kDateTag = QStringLiteral("$date");

QJsonValue encodedValue(const QVariant &v)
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
            a.append(encodedValue(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), encodedValue(it.value()));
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

// The file's one JSON object; nothing, and why in *error, when the text is none.
std::optional<QJsonObject> parseDocument(const QByteArray &json, QString *error)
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
    return doc.object();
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

// The changes of a quit that could not take the lock wait in ".<name>.quenmira-changes-" followed
// by 32 lower-case hex digits (a random UUID): unique to the copy that left them, so that copies
// quitting at once never write over each other's.
QString waitingPrefix(const QString &target)
{
    return QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".quenmira-changes-");
}

bool isWaitingName(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 32)
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// The names in folder that pass keep.
QStringList namesIn(const QString &folder, const std::function<bool(const QString &)> &keep)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (keep(name))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// A file this store may take as its own: a regular file of this user with no other name (a hard
// link is someone's file under a second name).
bool isOwnFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// Renames path to "<path>.corrupt-<time>"; the new path, or nothing (error in *error). Renamed in
// place (never copied), so the kept file has the original's mode and owner.
std::optional<QString> moveAside(const QString &path, QString *error)
{
    const QString aside = path + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz"));
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
        return aside;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// Replaces the file at target with bytes atomically: a temporary file beside it, named as the
// temporaries of the settings file temporaryOf are (so that the clean-up at start knows it),
// created private to the user (0600) and given the mode of the file it replaces, if any, before
// anything is written into it; flushed and renamed over the name. Nothing is left behind when a
// step fails.
bool writeAtomically(const QString &target, const QString &temporaryOf, const QByteArray &bytes, QString *error)
{
    const QFileInfo targetInfo(target);
    QByteArray temporary =
        QFile::encodeName(targetInfo.absolutePath() + QLatin1Char('/') + temporaryPrefix(temporaryOf)) + "XXXXXX";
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

// How often a postponed save tries the folder lock again: often at first, then, once the lock has
// been held elsewhere for a while, seldom enough to cost nothing.
constexpr Duration kLockRetryInterval{50};
constexpr Duration kLongLockRetryInterval{500};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// The lock is exclusive and advisory, on the folder, and taken only when free: a lock held
// elsewhere (another copy saving, or anything else that holds it for long) is waited for by the
// caller, never for ever. Without locks (a file system that has none) the save goes on unlocked.
UserDefaultsFile::Lock::Lock(const QString &folder)
    : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    tryTake();
}

UserDefaultsFile::Lock::Lock(Lock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_busy(other.m_busy)
{
}

UserDefaultsFile::Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

void UserDefaultsFile::Lock::waitAtMost(Duration patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (m_busy && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tryTake();
    }
}

void UserDefaultsFile::Lock::tryTake()
{
    if (m_fd < 0)
        return;
    int result = 0;
    while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    m_busy = result != 0 && errno == EWOULDBLOCK;
}

UserDefaultsFile::UserDefaultsFile(const QString &path, OpenFunction open, std::function<void()> problemsChanged)
    : m_path(path), m_open(open ? std::move(open) : OpenFunction([](const char *p, int flags) { return ::open(p, flags); })),
      m_problemsChanged(std::move(problemsChanged))
{
}

QJsonValue UserDefaultsFile::toJson(const QVariant &value)
{
    return encodedValue(value);
}

QByteArray UserDefaultsFile::encode(const QVariantMap &values)
{
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonValue j = encodedValue(it.value());
        if (!j.isNull() && !j.isUndefined())
            o.insert(it.key(), j);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QVariantMap UserDefaultsFile::valuesOf(const QJsonObject &document)
{
    QVariantMap values;
    for (auto it = document.begin(); it != document.end(); ++it) {
        const QVariant v = fromJson(it.value());
        if (v.isValid()) // null entries count as absent
            values.insert(it.key(), v);
    }
    return values;
}

std::optional<QVariantMap> UserDefaultsFile::decode(const QByteArray &json, QString *error)
{
    const std::optional<QJsonObject> document = parseDocument(json, error);
    if (!document)
        return std::nullopt;
    return valuesOf(*document);
}

void UserDefaultsFile::Changes::layOver(QJsonObject &document) const
{
    for (auto it = set.begin(); it != set.end(); ++it)
        document.insert(it.key(), it.value());
    for (const QString &key : removed)
        document.remove(key);
}

UserDefaultsFile::Content UserDefaultsFile::read() const
{
    using Outcome = Content::Outcome;
    Content content;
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
    if (std::optional<QJsonObject> document = parseDocument(bytes, &content.error)) {
        content.outcome = Outcome::values;
        content.document = std::move(*document);
    } else {
        content.outcome = Outcome::unparsable;
    }
    return content;
}

UserDefaultsFile::Content UserDefaultsFile::load()
{
    using Outcome = Content::Outcome;
    Content content = read();
    if (content.outcome == Outcome::unreadable) {
        // Not corrupt: the file may be perfectly good, only closed to this process. It stays where
        // it is, untouched, and is read at the first save that can read it.
        qCCritical(lcState, "Could not open settings file %s for reading (%s); started from defaults and left it as it is",
                   qUtf8Printable(m_path), qUtf8Printable(content.error));
        setReadProblem(Problem{
            Problem::Kind::unreadable, QStringLiteral("Quenmira cannot read its settings"),
            QStringLiteral("Quenmira cannot open its settings file %1 for reading (%2). It started with default "
                           "settings and leaves the file as it is; changes are not saved until the file can be read.")
                .arg(m_path, content.error)});
    } else if (content.outcome == Outcome::unparsable) {
        QString moveError;
        if (const std::optional<QString> aside = moveAside(m_path, &moveError)) {
            qCCritical(lcState, "Could not read settings file %s (%s); moved it to %s and started from defaults",
                       qUtf8Printable(m_path), qUtf8Printable(content.error), qUtf8Printable(*aside));
            setReadProblem(Problem{
                Problem::Kind::movedAside, QStringLiteral("Quenmira settings were reset"),
                QStringLiteral("Quenmira could not read its settings file %1 (%2). It moved the file to %3 and started "
                               "with default settings.")
                    .arg(m_path, content.error, *aside)});
        } else {
            qCCritical(lcState, "Could not read settings file %s (%s) and could not move it aside; settings will not be saved",
                       qUtf8Printable(m_path), qUtf8Printable(content.error));
            setReadProblem(Problem{
                Problem::Kind::unreadable, QStringLiteral("Quenmira cannot read its settings"),
                QStringLiteral("Quenmira could not read its settings file %1 (%2) and could not move it aside (%3). It "
                               "started with default settings; changes are not saved while the file stays as it is.")
                    .arg(m_path, content.error, moveError)});
        }
    }
    removeStaleTemporaryFiles();
    return content;
}

void UserDefaultsFile::removeStaleTemporaryFiles() const
{
    const QString target = writeTarget(m_path);
    const QString folder = QFileInfo(target).absolutePath();
    // Under the folder lock no copy is between creating a temporary and renaming it; a copy saving
    // right now (the lock is busy) leaves them all for the next start. The age guards a copy that
    // leaves its changes waiting, which it does without the lock.
    const Lock lock(folder);
    if (lock.isBusy())
        return;
    const QString prefix = temporaryPrefix(target);
    const time_t now = ::time(nullptr);
    for (const QString &name : namesIn(folder, [&prefix](const QString &n) { return isTemporaryName(n, prefix); })) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat info {};
        // Only a file of its own, unchanged for a minute.
        if (::lstat(path.constData(), &info) != 0 || !isOwnFile(info) || now - info.st_mtime < 60)
            continue;
        if (::unlink(path.constData()) == 0)
            qCInfo(lcState, "Removed %s, left by a save that never finished", path.constData());
    }
}

std::optional<UserDefaultsFile::Lock> UserDefaultsFile::lockForSave(Scheduler *scheduler, Duration *retryAfter)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    makePrivatePath(folder);
    Lock lock(folder);
    if (lock.isBusy()) {
        // Held elsewhere. With a scheduler the save is tried again on it while the event loop runs
        // on, for as long as the lock stays held: written without the lock, it could replace the
        // file between another copy's read and its rename, or be replaced so, and a change would be
        // lost. Waiting long is told like a failed save. Only at quit (flush) or without a
        // scheduler does it wait here, for about a second at most; then its changes wait in a file
        // of their own instead (leaveWaiting).
        if (scheduler) {
            const Duration now = scheduler->monotonicNow();
            if (!m_lockWaitSince)
                m_lockWaitSince = now;
            const Duration waited = now - *m_lockWaitSince;
            if (waited >= kLockWaitTold && !m_toldLockWait) {
                m_toldLockWait = true;
                qCCritical(lcState, "Could not save settings file %s: its folder has been locked by another program for "
                           "over ten seconds; saving as soon as the lock is free", qUtf8Printable(m_path));
                m_lastWriteOk = false;
                setSaveProblem(Problem{
                    Problem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
                    QStringLiteral("Quenmira could not save its settings to %1: another program has held the lock on "
                                   "its folder for over ten seconds. Your changes stay in effect while Quenmira runs "
                                   "and are saved as soon as the lock is free.")
                        .arg(m_path)});
            }
            *retryAfter = waited < kLockPatience ? kLockRetryInterval : kLongLockRetryInterval;
            return std::nullopt;
        }
        lock.waitAtMost(kLockPatience);
        if (lock.isBusy())
            return std::nullopt;
    }
    m_lockWaitSince.reset();
    m_toldLockWait = false;
    ++m_saveCount;
    return lock;
}

bool UserDefaultsFile::makeWayForSave(const Content &content)
{
    switch (content.outcome) {
    case Content::Outcome::values:
    case Content::Outcome::missing:
        return true;
    case Content::Outcome::unreadable:
        // Never written over unread: the file may hold settings the store knows nothing of.
        qCCritical(lcState, "Could not save settings file %s: it cannot be opened for reading (%s)",
                   qUtf8Printable(m_path), qUtf8Printable(content.error));
        m_lastWriteOk = false;
        setSaveProblem(Problem{
            Problem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
            QStringLiteral("Quenmira could not save its settings: the file %1 cannot be opened for reading (%2), "
                           "and it is never written over unread. Your changes stay in effect while Quenmira runs.")
                .arg(m_path, content.error)});
        return false;
    case Content::Outcome::unparsable:
        break;
    }
    // Spoilt since it was read: kept aside, and replaced by everything the store holds.
    QString moveError;
    const std::optional<QString> aside = moveAside(m_path, &moveError);
    if (!aside) {
        qCCritical(lcState, "Could not save settings file %s: it cannot be read (%s) nor moved aside (%s)",
                   qUtf8Printable(m_path), qUtf8Printable(content.error), qUtf8Printable(moveError));
        m_lastWriteOk = false;
        setSaveProblem(Problem{
            Problem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
            QStringLiteral("Quenmira could not save its settings: the file %1 cannot be read (%2) nor moved aside "
                           "(%3). Your changes stay in effect while Quenmira runs.")
                .arg(m_path, content.error, moveError)});
        return false;
    }
    qCCritical(lcState, "Settings file %s could not be read (%s); moved it to %s and saved the settings in use",
               qUtf8Printable(m_path), qUtf8Printable(content.error), qUtf8Printable(*aside));
    setReadProblem(Problem{
        Problem::Kind::movedAside, QStringLiteral("Quenmira settings file was replaced"),
        QStringLiteral("Quenmira could not read its settings file %1 (%2). It moved the file to %3 and saved the "
                       "settings it is using.")
            .arg(m_path, content.error, *aside)});
    return true;
}

bool UserDefaultsFile::replace(const QJsonObject &document)
{
    QString error;
    const QString target = writeTarget(m_path);
    m_lastWriteOk = writeAtomically(target, target, QJsonDocument(document).toJson(QJsonDocument::Indented), &error);
    if (!m_lastWriteOk) {
        qCCritical(lcState, "Could not save settings file %s: %s", qUtf8Printable(m_path), qUtf8Printable(error));
        setSaveProblem(Problem{
            Problem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
            QStringLiteral("Quenmira could not save its settings to %1 (%2). Your changes stay in effect while "
                           "Quenmira runs and are saved when saving works again.")
                .arg(m_path, error)});
    }
    return m_lastWriteOk;
}

void UserDefaultsFile::saved()
{
    // A file left unread is over. A file moved aside stays named for the rest of the run: the
    // settings it held are gone from use, whatever was saved since (the saves at start only fill
    // in values).
    const bool movedAside = m_readProblem && m_readProblem->kind == Problem::Kind::movedAside;
    setProblems(movedAside ? m_readProblem : std::nullopt, std::nullopt);
}

void UserDefaultsFile::setReadProblem(std::optional<Problem> problem)
{
    setProblems(std::move(problem), m_saveProblem);
}

void UserDefaultsFile::setSaveProblem(std::optional<Problem> problem)
{
    setProblems(m_readProblem, std::move(problem));
}

void UserDefaultsFile::setProblems(std::optional<Problem> read, std::optional<Problem> save)
{
    if (read == m_readProblem && save == m_saveProblem)
        return;
    m_readProblem = std::move(read);
    m_saveProblem = std::move(save);
    if (m_problemsChanged)
        m_problemsChanged();
}

std::optional<QString> UserDefaultsFile::leaveWaiting(const Changes &changes)
{
    const QString target = writeTarget(m_path);
    const QString path = QFileInfo(target).absolutePath() + QLatin1Char('/') + waitingPrefix(target)
                         + QUuid::createUuid().toString(QUuid::Id128);
    const QJsonObject document{{QStringLiteral("set"), changes.set},
                               {QStringLiteral("removed"), QJsonArray::fromStringList(changes.removed)}};
    QString error;
    m_lastWriteOk = writeAtomically(path, target, QJsonDocument(document).toJson(QJsonDocument::Indented), &error);
    if (m_lastWriteOk)
        return path;
    qCCritical(lcState, "Could not save settings file %s: its folder stayed locked, and the changes could not be kept "
               "beside it (%s)", qUtf8Printable(m_path), qUtf8Printable(error));
    setSaveProblem(Problem{Problem::Kind::notSaved, QStringLiteral("Quenmira cannot save its settings"),
                           QStringLiteral("Quenmira could not save its settings to %1: its folder stayed locked by "
                                          "another program, and the changes could not be kept beside it (%2).")
                               .arg(m_path, error)});
    return std::nullopt;
}

std::vector<UserDefaultsFile::Changes> UserDefaultsFile::waitingChanges()
{
    const QString target = writeTarget(m_path);
    const QString folder = QFileInfo(target).absolutePath();
    const QString prefix = waitingPrefix(target);
    struct Found {
        timespec written;
        Changes changes;
    };
    std::vector<Found> found;
    for (const QString &name : namesIn(folder, [&prefix](const QString &n) { return isWaitingName(n, prefix); })) {
        const QString path = folder + QLatin1Char('/') + name;
        // Gone meanwhile (laid in by another copy), a link, or not this user's: not ours to lay in.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !isOwnFile(info)) {
            ::close(fd);
            continue;
        }
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            continue;
        }
        QString error;
        const std::optional<QJsonObject> document = parseDocument(file.readAll(), &error);
        file.close();
        const QJsonValue set = document ? document->value(QStringLiteral("set")) : QJsonValue();
        const QJsonValue removed = document ? document->value(QStringLiteral("removed")) : QJsonValue();
        Changes changes{set.toObject(), {}, path};
        bool valid = document && set.isObject() && removed.isArray();
        for (const QJsonValue &key : removed.toArray()) {
            valid = valid && key.isString();
            changes.removed.append(key.toString());
        }
        if (!valid) {
            // Never laid in, never lost: kept aside for the user to look at.
            QString moveError;
            const std::optional<QString> aside = moveAside(path, &moveError);
            qCCritical(lcState, "Could not read the settings changes waiting in %s (%s); %s", qUtf8Printable(path),
                       qUtf8Printable(error.isEmpty() ? QStringLiteral("they are not changes of settings") : error),
                       qUtf8Printable(aside ? QStringLiteral("moved the file to ") + *aside
                                            : QStringLiteral("left it as it is (") + moveError + QLatin1Char(')')));
            continue;
        }
        found.push_back({info.st_mtim, std::move(changes)});
    }
    // Laid in in the order they were left, so that a later change wins over an earlier one.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.written.tv_sec != b.written.tv_sec)
            return a.written.tv_sec < b.written.tv_sec;
        if (a.written.tv_nsec != b.written.tv_nsec)
            return a.written.tv_nsec < b.written.tv_nsec;
        return a.changes.path < b.changes.path;
    });
    std::vector<Changes> changes;
    for (Found &f : found)
        changes.push_back(std::move(f.changes));
    return changes;
}

void UserDefaultsFile::removeWaiting(const std::vector<Changes> &laidIn)
{
    for (const Changes &changes : laidIn) {
        if (changes.path.isEmpty() || ::unlink(QFile::encodeName(changes.path).constData()) == 0)
            continue;
        const int error = errno;
        if (error != ENOENT)
            qCWarning(lcState, "Could not remove %s, whose changes are in the settings file now: %s",
                      qUtf8Printable(changes.path), qUtf8Printable(systemError(error)));
    }
}

std::optional<QVariantMap> UserDefaultsFile::readSibling(const QString &name) const
{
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
