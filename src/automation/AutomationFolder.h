#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <ctime>
#include <optional>

namespace quenmira::automationfolder {

// "automation" in Quenmira's runtime folder $XDG_RUNTIME_DIR/quenmira; empty without
// $XDG_RUNTIME_DIR (the inbox then stays off: never the shared /tmp, nor the fallback folder of
// the base tables, which clients would not know).
QString defaultDirectory();

// Identifies one version of a file: a new file under the same name differs.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The stamp of the entry itself (links not followed); nothing when it is gone.
std::optional<FileStamp> stampOf(const QString &path);

// The content of a regular file owned by the user, opened without following a link and without
// blocking (a FIFO or device is refused, never waited on), when it holds at most maxBytes.
// requirePrivate: also refuse a file that group or others can read or write.
struct ReadResult {
    std::optional<QByteArray> data;
    QString error;
};
ReadResult readOwnRegularFile(const QString &path, qint64 maxBytes, bool requirePrivate = false);

// Compares in time that depends only on the length of candidate, never on where they differ.
bool constantTimeEquals(const QByteArray &candidate, const QByteArray &secret);

} // namespace quenmira::automationfolder
