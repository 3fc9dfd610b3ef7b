#include "automation/AutomationFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmira::automationfolder {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates each missing folder of path, 0700.
std::optional<QString> createMissing(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 || errno != ENOENT)
        return std::nullopt; // exists (or cannot be looked at: the checks say why)
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (auto error = createMissing(path.left(slash)))
            return error;
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(path), systemError(errno));
    return std::nullopt;
}

} // namespace

std::optional<QString> ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (auto error = createMissing(native))
        return error;

    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("cannot look at %1: %2").arg(path, systemError(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("%1 can be reached by other users (mode %2)").arg(path).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));

    const qsizetype slash = native.lastIndexOf('/');
    if (slash > 0) {
        const QByteArray parent = native.left(slash);
        struct stat up {};
        if (::lstat(parent.constData(), &up) != 0)
            return QStringLiteral("cannot look at %1: %2").arg(QFile::decodeName(parent), systemError(errno));
        // Nobody else may rename or remove the entry: the parent is this user's and only this user
        // can write it, or it is sticky (like /tmp).
        const bool ownedWell = up.st_uid == ::geteuid() || up.st_uid == 0;
        const bool guarded = (up.st_mode & 022) == 0 || (up.st_mode & S_ISVTX) != 0;
        if (!S_ISDIR(up.st_mode) || !ownedWell || !guarded)
            return QStringLiteral("%1 is not a folder of this user that only this user can change")
                .arg(QFile::decodeName(parent));
    }
    return std::nullopt;
}

std::optional<QString> writeFileAtomically(const QString &folder, const QString &name, const QByteArray &data)
{
    const QByteArray dir = QFile::encodeName(folder);
    QByteArray pattern = dir + "/." + QFile::encodeName(name) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data()); // 0600, O_EXCL: never an existing file or link
    if (fd < 0)
        return QStringLiteral("cannot create a file in %1: %2").arg(folder, systemError(errno));
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(pattern.constData());
            return QStringLiteral("cannot write %1: %2").arg(name, systemError(error));
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return QStringLiteral("cannot write %1: %2").arg(name, systemError(error));
    }
    const QByteArray target = dir + '/' + QFile::encodeName(name);
    if (::rename(pattern.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return QStringLiteral("cannot replace %1: %2").arg(name, systemError(error));
    }
    return std::nullopt;
}

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_mtim};
}

ReadResult readOwnRegularFile(const QString &path, qint64 maxBytes, bool requirePrivate)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, QStringLiteral("cannot open: %1").arg(systemError(errno))};
    struct stat st {};
    QString refusal;
    if (::fstat(fd, &st) != 0)
        refusal = systemError(errno);
    else if (!S_ISREG(st.st_mode))
        refusal = QStringLiteral("not a regular file");
    else if (st.st_uid != ::geteuid())
        refusal = QStringLiteral("owned by another user");
    else if (requirePrivate && (st.st_mode & 077) != 0)
        refusal = QStringLiteral("readable or writable by other users");
    else if (st.st_size > maxBytes)
        refusal = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    if (!refusal.isEmpty()) {
        ::close(fd);
        return {std::nullopt, refusal};
    }

    // The size may grow while reading: never take more than maxBytes.
    QByteArray data(maxBytes + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < data.size()) {
        const ssize_t n = ::read(fd, data.data() + total, static_cast<size_t>(data.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return {std::nullopt, systemError(error)};
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total > maxBytes)
        return {std::nullopt, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
    data.truncate(total);
    return {data, {}};
}

bool constantTimeEquals(const QByteArray &candidate, const QByteArray &secret)
{
    unsigned char difference = candidate.size() == secret.size() ? 0 : 1;
    if (secret.isEmpty())
        return false;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        difference |= static_cast<unsigned char>(candidate.at(i) ^ secret.at(i % secret.size()));
    return difference == 0;
}

} // namespace quenmira::automationfolder
