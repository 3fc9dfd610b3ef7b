/*
 * Opens a folder only its owner can enter and does file work inside it through one open
 * descriptor. The static open() does the checking: the functions that make parents, repair a mode,
 * pick a location or descend into a subfolder all end in it. The descriptor it yields is shared by
 * copies of the object and closed with the last one. File operations first pass the name through
 * isPlainName() and then use the *at() calls on that descriptor. Replacing a file goes through a
 * temporary name and a rename, record files build on that, and both ways of locking meet in
 * takeLock().
 */
#include "foundation/RuntimeFolder.h"

#include "foundation/HomeFolder.h"
#include "foundation/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmira {

namespace {

// Takes the error as a value, so that a caller can save errno before a close or unlink changes it.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// The deleter of the shared descriptor: it runs when the last copy of the folder goes, and frees
// the int as well as closing what it names.
void closeFd(int *fd)
{
    if (*fd >= 0)
        ::close(*fd);
    delete fd;
}

// write() may take fewer bytes than offered, so the rest is offered again: of 10 bytes with 6
// taken, p moves on by 6 and left becomes 4. On failure errno is still that of the write. Empty
// data succeeds without a call.
bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The whole file, for the locks of the folder: open-file-description locks, owned by the open file
// (like flock) rather than by the process, so that they can be asked about without being taken.
struct flock wholeFileLock(short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    // A length of 0 reaches to the end of the file however far it grows, so even an empty file can
    // be locked.
    whole.l_len = 0;
    // The open-file-description commands of fcntl require 0 here and fail otherwise.
    whole.l_pid = 0;
    return whole;
}

// Creates the missing folders of path with mode 0700, like mkdir -p.
void makeParents(const QString &path)
{
    // "/home/u/.cache" is made as "/home", "/home/u" and "/home/u/.cache", in that order, since
    // mkdir makes one level at a time.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // A level that exists is the usual case. Any other error ends the walk silently: the
        // open() that callers make next fails on the missing parent and gives the reason.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

std::optional<RuntimeFolder> RuntimeFolder::open(const QString &path, QString *why)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        setWhy(why, QStringLiteral("it is not an absolute path"));
        return std::nullopt;
    }
    // Cleaning also drops a trailing slash, with which lstat would follow a link at the end of the
    // path instead of showing it.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    bool created = false;
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0) {
        if (errno != ENOENT) {
            setWhy(why, systemError(errno));
            return std::nullopt;
        }
        if (::mkdir(native.constData(), 0700) == 0) {
            // Stays false when mkdir finds that someone else made the folder since the lstat; such
            // a folder must then pass the mode check like any older one.
            created = true;
        } else if (errno != EEXIST) {
            setWhy(why, QStringLiteral("it could not be created: ") + systemError(errno));
            return std::nullopt;
        }
        // The first lstat failed and filled in nothing, so the checks below need a second one.
        if (::lstat(native.constData(), &before) != 0) {
            setWhy(why, systemError(errno));
            return std::nullopt;
        }
    }
    if (S_ISLNK(before.st_mode)) {
        setWhy(why, QStringLiteral("it is a symbolic link"));
        return std::nullopt;
    }
    if (!S_ISDIR(before.st_mode)) {
        setWhy(why, QStringLiteral("it is not a folder"));
        return std::nullopt;
    }
    if (before.st_uid != ::geteuid()) {
        setWhy(why, QStringLiteral("it belongs to another user (uid %1)").arg(before.st_uid));
        return std::nullopt;
    }
    // A folder this process just made may have lost bits to the umask; any other folder must
    // already be private, since others may have put links into it.
    if (!created && (before.st_mode & 0777) != 0700) {
        // Width 4, base 8, filled with zeros: mode bits 0755 are shown as "0755".
        setWhy(why, QStringLiteral("its permissions are %1, not 0700").arg(before.st_mode & 0777, 4, 8, QLatin1Char('0')));
        return std::nullopt;
    }

    // A link put at the path since the lstat makes this fail rather than lead elsewhere.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setWhy(why, systemError(errno));
        return std::nullopt;
    }
    // From here on the holder owns the descriptor, so the refusal below closes it too.
    auto holder = std::shared_ptr<int>(new int(fd), closeFd);
    // The result needs no check here, because the fstat below refuses any mode but 0700.
    if (created)
        ::fchmod(fd, 0700);
    struct stat opened {};
    // Device and inode together identify a folder. If they differ from what lstat saw, the path
    // was given to another folder between the check and the open.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino
        || opened.st_uid != ::geteuid() || (opened.st_mode & 0777) != 0700) {
        setWhy(why, QStringLiteral("it changed while it was being checked"));
        return std::nullopt;
    }
    // The fallback mark starts out false; locate() and subfolder() set it afterwards where it
    // applies.
    return RuntimeFolder(QString::fromLocal8Bit(native), std::move(holder), false);
}

std::optional<RuntimeFolder> RuntimeFolder::openCreatingParents(const QString &path, QString *why)
{
    // The test is made before open() repeats it because makeParents() puts a slash before the
    // first part: a relative "a/b" would otherwise create folders under the root.
    if (!path.isEmpty() && QDir::isAbsolutePath(path))
        makeParents(QFileInfo(QDir::cleanPath(path)).path());
    return open(path, why);
}

// Repairs the mode where that is allowed and then leaves the verdict to open(), which checks
// everything again. When the folder is absent, the descriptor is negative, the repair is skipped
// and open() creates it.
std::optional<RuntimeFolder> RuntimeFolder::openMakingPrivate(const QString &path, QString *why)
{
    if (!path.isEmpty() && QDir::isAbsolutePath(path)) {
        makeParents(QFileInfo(QDir::cleanPath(path)).path());
        const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
        // Checked on the opened folder itself, so that what is changed is what was checked.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        // 0022 are the write bits of group and others. 0755 has neither and is repaired; 0775
        // leaves 0020 and is not, so open() refuses it.
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 0777) != 0700 && (info.st_mode & 0022) == 0) {
            if (::fchmod(fd, 0700) == 0)
                qCWarning(lcLifecycle, "Made the folder %s private again (its permissions were %04o)",
                          native.constData(), unsigned(info.st_mode & 0777));
        }
        if (fd >= 0)
            ::close(fd);
    }
    return open(path, why);
}

namespace {

// This program's folder in a runtime folder of the system, and in a cache folder.
QString inRuntimeFolder(const QString &runtime)
{
    // A relative value counts like a missing one. Cleaning makes "/run/user/1000/" and
    // "/run/user/1000" give the same result, which lets pathsOfThisUser() recognise repeats.
    return runtime.isEmpty() || !QDir::isAbsolutePath(runtime) ? QString() : QDir::cleanPath(runtime) + QStringLiteral("/quenmira");
}

QString inCacheFolder(const QString &cache)
{
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/quenmira/runtime");
}

} // namespace

QString RuntimeFolder::runtimePath()
{
    return inRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

QString RuntimeFolder::fallbackPath()
{
    return inCacheFolder(cacheHome());
}

QStringList RuntimeFolder::pathsOfThisUser()
{
    QStringList paths{runtimePath(), inRuntimeFolder(QStringLiteral("/run/user/%1").arg(::geteuid())), fallbackPath(),
                      inCacheFolder(defaultCacheHome())};
    // Each of the helpers may return an empty string for a place that does not exist in this
    // environment.
    paths.removeAll(QString());
    // Repeats are common: with $XDG_RUNTIME_DIR at /run/user/1000 and user ID 1000, the first two
    // entries are equal. The first of each stays, so the order of preference is kept.
    paths.removeDuplicates();
    return paths;
}

std::optional<RuntimeFolder> RuntimeFolder::locate()
{
    return locate(runtimePath(), fallbackPath());
}

std::optional<RuntimeFolder> RuntimeFolder::locate(const QString &runtimePath, const QString &fallbackPath)
{
    if (runtimePath.isEmpty()) {
        qCInfo(lcLifecycle, "There is no runtime folder ($XDG_RUNTIME_DIR is not set)");
    } else {
        QString why;
        // Plain open() makes only the last folder of the path, so a runtime folder of the system
        // that is missing is refused here, not created.
        if (auto folder = open(runtimePath, &why))
            return folder;
        qCCritical(lcLifecycle, "Refusing the runtime folder %s: %s", qPrintable(runtimePath), qPrintable(why));
    }
    // Unlike the runtime folder, the fallback may lie in a cache folder that has never been used,
    // so its parents are made first.
    makeParents(QFileInfo(fallbackPath).path());
    QString why;
    if (auto folder = open(fallbackPath, &why)) {
        folder->m_isFallback = true;
        qCInfo(lcLifecycle, "Keeping runtime files in the private folder %s instead", qPrintable(fallbackPath));
        return folder;
    }
    qCCritical(lcLifecycle, "Refusing the folder %s as well: %s; there is no private folder for runtime files",
               qPrintable(fallbackPath), qPrintable(why));
    return std::nullopt;
}

// Compares the open descriptors, not the paths, so two spellings of one folder match. A failed
// fstat counts as different.
bool RuntimeFolder::isSameFolder(const RuntimeFolder &other) const
{
    struct stat a {}, b {};
    return ::fstat(fd(), &a) == 0 && ::fstat(other.fd(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool RuntimeFolder::isPlainName(const QString &name)
{
    // A zero character is refused because the system calls take C strings and would see the name
    // cut off there.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<RuntimeFolder> RuntimeFolder::subfolder(const QString &name, QString *why) const
{
    if (!isPlainName(name)) {
        setWhy(why, QStringLiteral("not a plain name"));
        return std::nullopt;
    }
    // Checked by path below; the path leads through this folder, which only this user can change.
    auto folder = open(m_path + QLatin1Char('/') + name, why);
    // A subfolder of the fallback reports itself as fallback too; open() cannot know this.
    if (folder)
        folder->m_isFallback = m_isFallback;
    return folder;
}

// Builds the content under a temporary name and renames it over the target last, so a reader finds
// either the old file or the whole new one. Each failure before that removes the temporary file
// and leaves the target as it was.
bool RuntimeFolder::writeFile(const QString &name, const QByteArray &data, QString *why, bool flush) const
{
    if (!isPlainName(name)) {
        setWhy(why, QStringLiteral("not a plain name"));
        return false;
    }
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    int fd = -1;
    // Only a name that is already taken is worth another try; any other error ends the loop at
    // once, with errno kept for the message.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // In the same folder, since a rename cannot cross file systems.
        // removeLeftoverTemporaryFiles() recognises the leading dot and ".tmp-", so the two must
        // change together.
        temporary = "." + target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(this->fd(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setWhy(why, systemError(errno));
        return false;
    }
    // The flush comes before the rename, so that after a crash the name does not point to content
    // that never reached the disk.
    const bool written = writeAll(fd, data) && (!flush || ::fsync(fd) == 0);
    // Saved now because close and unlinkat may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlinkat(this->fd(), temporary.constData(), 0);
        setWhy(why, systemError(writeError));
        return false;
    }
    if (::renameat(this->fd(), temporary.constData(), this->fd(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlinkat(this->fd(), temporary.constData(), 0);
        setWhy(why, systemError(renameError));
        return false;
    }
    if (flush)
        ::fsync(this->fd()); // the rename itself
    return true;
}

std::optional<QByteArray> RuntimeFolder::readFile(const QString &name, qint64 maxBytes, QString *why) const
{
    if (!isPlainName(name)) {
        setWhy(why, QStringLiteral("not a plain name"));
        return std::nullopt;
    }
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; the check for a regular
    // file comes only after the open.
    const int fd = ::openat(this->fd(), QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        setWhy(why, errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(errno));
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        setWhy(why, QStringLiteral("it is not a regular file"));
    } else if (info.st_size > maxBytes) {
        setWhy(why, QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
    } else {
        QByteArray buffer(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            // The buffer may reach one byte past the limit, which tells a full file from one that
            // is too large. With maxBytes 100 and 100 bytes read, it grows to 101: a read of 0
            // then accepts the file, while one more byte fills it, the next resize adds nothing
            // and the loop ends with 101, which is refused.
            if (filled == buffer.size())
                buffer.resize(std::min<qsizetype>(buffer.size() + 4096, maxBytes + 1));
            if (filled == buffer.size())
                break; // grew past the limit while being read
            const ssize_t n = ::read(fd, buffer.data() + filled, static_cast<size_t>(buffer.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += n;
        }
        if (filled > maxBytes) {
            setWhy(why, QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
        } else {
            buffer.resize(filled);
            content = std::move(buffer);
        }
    }
    ::close(fd);
    return content;
}

bool RuntimeFolder::removeFile(const QString &name) const
{
    if (!isPlainName(name))
        return false;
    // A file that was not there counts as removed, so calling this twice is fine.
    return ::unlinkat(fd(), QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

QStringList RuntimeFolder::fileNames() const
{
    QStringList names;
    // Opened anew rather than duplicated: a duplicate would share its read position with the
    // folder's descriptor, and a second listing would start where the first ended.
    const int copy = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    // On success the stream owns the descriptor and closedir closes it; only on failure is it
    // still to be closed here.
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        if (::fstatat(fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

void RuntimeFolder::removeLeftoverTemporaryFiles(int olderThanSeconds) const
{
    const time_t now = ::time(nullptr);
    for (const QString &name : fileNames()) {
        if (!name.startsWith(QLatin1Char('.')) || !name.contains(QStringLiteral(".tmp-")))
            continue;
        struct stat info {};
        // The age spares writes still under way in another process: with 60, a file changed 59
        // seconds ago stays and one changed 60 seconds ago goes.
        if (::fstatat(fd(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && now - info.st_mtime >= olderThanSeconds)
            removeFile(name);
    }
}

RuntimeFolder::RecordFile::~RecordFile()
{
    ::close(m_fd);
}

bool RuntimeFolder::RecordFile::overwrite(const QByteArray &data, QString *why) const
{
    for (;;) {
        // The file is not shortened: "12" written over "abcd" leaves "12cd". Records of a fixed
        // length avoid such a tail.
        const ssize_t n = ::pwrite(m_fd, data.constData(), static_cast<size_t>(data.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is reported rather than continued, as a second write would break the
        // single step that the record relies on.
        if (n == data.size())
            return true;
        setWhy(why, n < 0 ? systemError(errno) : QStringLiteral("the record was written in part"));
        return false;
    }
}

bool RuntimeFolder::RecordFile::isRemoved() const
{
    struct stat info {};
    // The link count also drops to 0 when a later writeFile() renames a new file over the name, so
    // this tells the holder that its writes no longer reach the named file.
    return ::fstat(m_fd, &info) == 0 && info.st_nlink == 0;
}

std::unique_ptr<RuntimeFolder::RecordFile> RuntimeFolder::openRecordFile(const QString &name, const QByteArray &initial,
                                                                         QString *why) const
{
    // Made by a rename, so a link planted at the name is replaced and the record is never seen
    // empty; then opened without following a link, in case one took its place since.
    if (!writeFile(name, initial, why, false))
        return nullptr;
    // writeFile() has closed its own descriptor, so the file is opened again, without O_TRUNC so
    // that the initial content stays.
    const int fd = ::openat(this->fd(), QFile::encodeName(name).constData(),
                            O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        setWhy(why, errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(errno));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        setWhy(why, QStringLiteral("it is not a regular file of this user"));
        return nullptr;
    }
    return std::unique_ptr<RecordFile>(new RecordFile(fd));
}

RuntimeFolder::Lock::~Lock()
{
    ::close(m_fd); // releases the lock; the file stays, so no other process races on its removal
}

std::unique_ptr<RuntimeFolder::Lock> RuntimeFolder::tryLock(const QString &name, LockOutcome *outcome, QString *why) const
{
    return takeLock(name, false, outcome, why);
}

std::unique_ptr<RuntimeFolder::Lock> RuntimeFolder::lock(const QString &name, QString *why) const
{
    LockOutcome outcome;
    // The outcome is dropped: a caller that waits learns of a failure from the null result and
    // *why.
    return takeLock(name, true, &outcome, why);
}

bool RuntimeFolder::isLockHeld(const QString &name) const
{
    if (!isPlainName(name))
        return false;
    // No O_CREAT, so that asking leaves no file behind; a missing file means that nobody holds the
    // lock.
    const int fd = ::openat(this->fd(), QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // Asked, never taken: a look that took the lock for a moment would make a holder that comes
    // in that moment miss it.
    struct flock probe = wholeFileLock(F_WRLCK);
    int asked = 0;
    while ((asked = ::fcntl(fd, F_OFD_GETLK, &probe)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    // The kernel sets the type to F_UNLCK when the lock could be had, and otherwise describes the
    // lock in the way. This descriptor is a separate open, so a Lock held by this same process
    // shows up as well.
    return asked == 0 && probe.l_type != F_UNLCK;
}

// Shared by tryLock() and lock(), which differ only in wait. The outcome starts as failed and
// changes only where the lock is known to be held elsewhere or has been taken.
std::unique_ptr<RuntimeFolder::Lock> RuntimeFolder::takeLock(const QString &name, bool wait, LockOutcome *outcome,
                                                             QString *why) const
{
    *outcome = LockOutcome::failed;
    if (!isPlainName(name)) {
        setWhy(why, QStringLiteral("not a plain name"));
        return nullptr;
    }
    // Opened for writing as well, which an exclusive lock requires of its descriptor.
    const int fd = ::openat(this->fd(), QFile::encodeName(name).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        setWhy(why, errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(errno));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setWhy(why, QStringLiteral("it is not a regular file"));
        return nullptr;
    }
    struct flock whole = wholeFileLock(F_WRLCK);
    int locked = 0;
    // With wait the call sleeps until the lock is free, and a signal only restarts it; without, it
    // returns at once with EAGAIN or EACCES when someone holds the lock.
    while ((locked = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES)
            *outcome = LockOutcome::heldElsewhere;
        setWhy(why, systemError(error));
        return nullptr;
    }
    // For people looking: the holder's process ID. Nothing reads it.
    if (::ftruncate(fd, 0) == 0)
        writeAll(fd, QByteArray::number(qint64(::getpid())) + '\n');
    *outcome = LockOutcome::acquired;
    return std::unique_ptr<Lock>(new Lock(fd));
}

} // namespace quenmira
