/*
 * Works out where the automation folder is and gives its users the low-level file checks: an
 * identity stamp, a bounded read that judges the opened file, and a comparison for secrets. The
 * functions keep no state between calls, and a failure comes back as an empty result or false.
 */
#include "automation/AutomationFolder.h"

#include "foundation/RuntimeFolder.h"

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

} // namespace

QString defaultDirectory()
{
    const QString runtime = RuntimeFolder::runtimePath();
    // Without the empty check the path would become "/automation" at the file system root.
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/automation");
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
    // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can refuse it.
    // The checks use fd, not the path, so they describe the very file that is read.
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
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return {std::nullopt, systemError(error)};
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    // The buffer has one byte to spare: with a limit of 4096, a file that grew after fstat() fills
    // 4097 bytes and is refused, while one of exactly 4096 passes.
    if (total > maxBytes)
        return {std::nullopt, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
    data.truncate(total);
    return {data, {}};
}

bool constantTimeEquals(const QByteArray &candidate, const QByteArray &secret)
{
    unsigned char difference = candidate.size() == secret.size() ? 0 : 1;
    // Also keeps the modulo below from dividing by zero.
    if (secret.isEmpty())
        return false;
    // A longer candidate wraps around the secret: 5 bytes against 3 read indexes 0, 1, 2, 0, 1.
    // The unequal length has already set difference.
    for (qsizetype i = 0; i < candidate.size(); ++i)
        difference |= static_cast<unsigned char>(candidate.at(i) ^ secret.at(i % secret.size()));
    return difference == 0;
}

} // namespace quenmira::automationfolder
