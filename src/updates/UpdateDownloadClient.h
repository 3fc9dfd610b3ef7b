#pragma once

#include "updates/UpdateFeed.h"
#include "updates/UpdateFeedClient.h"
#include "updates/UpdateTask.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <variant>

namespace quenmira {

// Why a download or the check of a downloaded image failed.
enum class UpdateDownloadError {
    missingChecksum,  // the release names no digest, or the expected text is not a digest
    invalidResponse,  // a status other than 200, or a redirect to anything but the same URL
    tooLarge,         // more than 64 MiB declared, received or read
    checksumMismatch, // an empty file, or a digest other than the feed's
    invalidRelease,   // the release breaks a feed rule
    connection,       // transport failure, TLS failure or time-out
    fileSystem,       // the file or its folder could not be read, written, created or moved
};

// The user-facing text of the four failures that have one; empty for the others.
QString updateDownloadErrorText(UpdateDownloadError error);

// The absolute path of the verified image, or why there is none.
using UpdateDownloadResult = std::variant<QString, UpdateDownloadError>;

// Fetches a release's image from the exact URL the feed names, refuses anything above 64 MiB,
// checks its SHA-256 digest, and only then moves it into a new private folder of the target
// directory as "Quenmira Update <UUID>/Quenmira-<version>.AppImage", executable by its owner.
// A download that fails leaves nothing behind. Nothing is ever run.
namespace UpdateDownloadClient {

constexpr qint64 maximumSize = qint64(1) << 26;
constexpr qint64 chunkSize = 65536;
constexpr int maximumRedirects = 5;

// The user's Downloads folder, created when missing; empty when there is none.
QString downloadsDirectory();

// The time-outs of a download: 30 s without data, 300 s in all.
UpdateServiceConnection defaultConnection();

// Starts a download into directory. The completion runs once on the calling thread, unless the
// task is cancelled first; the transfer runs on the event loop and the digest on a worker thread.
// sizeLimit is the most bytes accepted (tests give a small one).
UpdateTask *download(const UpdateRelease &release, const QString &directory, const UpdateServiceConnection &connection,
                     std::function<void(UpdateDownloadResult)> completion, qint64 sizeLimit = maximumSize);

// Whether url may be fetched for a download of originalURL: only the identical text.
bool allows(const QString &url, const QString &originalURL);

// Reads path in 64 KiB chunks and compares its SHA-256 digest with sha256 (lower-case hex).
// Nothing when it checks out; tooLarge above sizeLimit. Blocks; stops early when cancelled becomes true.
std::optional<UpdateDownloadError> verify(const QString &path, const QString &sha256,
                                          const std::atomic_bool *cancelled = nullptr, qint64 sizeLimit = maximumSize);

// verify() on a worker thread; the completion runs on the calling thread.
UpdateTask *verifyInBackground(const QString &path, const QString &sha256,
                               std::function<void(std::optional<UpdateDownloadError>)> completion);

} // namespace UpdateDownloadClient

} // namespace quenmira
