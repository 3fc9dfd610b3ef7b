/*
 * Fetches a release image into a temporary file, checks its digest and moves it to its final
 * folder, or checks an image already on disk again. The transfer runs on the event loop; hashing
 * and moving run on a pool thread, which reports back through a queued call. Both task classes
 * delete themselves when they end. While a worker runs, cancelling only sets a flag and drops the
 * completion, because the worker still uses the task object.
 */
#include "updates/UpdateDownloadClient.h"

#include "updates/UpdateNetwork.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quenmira {

QString updateDownloadErrorText(UpdateDownloadError error)
{
    // With no default label, compilers can warn when a new error value is left out here. The last
    // three values fall through to the empty string, so a caller has to supply its own text for
    // them.
    switch (error) {
    case UpdateDownloadError::missingChecksum:
        return QStringLiteral("This release has no download checksum. Check for updates again later.");
    case UpdateDownloadError::invalidResponse:
        return QStringLiteral("The download service couldn\u2019t provide the update. Please try again.");
    case UpdateDownloadError::tooLarge:
        return QStringLiteral("The download exceeds the allowed size. Nothing was installed.");
    case UpdateDownloadError::checksumMismatch:
        return QStringLiteral("The download failed its SHA-256 check. Nothing was installed. Please try again.");
    case UpdateDownloadError::invalidRelease:
    case UpdateDownloadError::connection:
    case UpdateDownloadError::fileSystem:
        break;
    }
    return QString();
}

namespace {

using namespace UpdateDownloadClient;

// Moves the verified temporary file into a new 0700 folder of directory and makes it executable
// for its owner. The temporary file lives in directory too, so the move is a rename on one file
// system. When the move fails the new folder goes again.
UpdateDownloadResult placeImage(const QString &temporaryPath, const QString &directory, const QString &version)
{
    // The random UUID gives each download its own folder, and mkdir fails on an existing path, so
    // an older folder is never reused or overwritten.
    const QString folder = QDir(directory).filePath(QStringLiteral("Quenmira Update ")
                                                    + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray folderPath = QFile::encodeName(folder);
    if (::mkdir(folderPath.constData(), 0700) != 0)
        return UpdateDownloadError::fileSystem;
    // The umask may have taken bits away; owner-only is what the folder must be.
    ::chmod(folderPath.constData(), 0700);
    const QString file = QDir(folder).filePath(UpdateRelease::imageFileName(version));
    const QByteArray filePath = QFile::encodeName(file);
    // The chmod runs only after a successful rename. If the rename failed, the unlink finds
    // nothing and the temporary file stays for the task's destructor; if the chmod failed, the
    // unlink removes the moved image. Either way the folder is empty when rmdir runs.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), filePath.constData()) != 0
        || ::chmod(filePath.constData(), 0700) != 0) {
        ::unlink(filePath.constData());
        ::rmdir(folderPath.constData());
        return UpdateDownloadError::fileSystem;
    }
    return file;
}

// One download, from transfer through verification to its report. m_stopped marks the end of the
// transfer side and makes late calls return early; m_verifying marks the time in which a worker
// holds a pointer to this object and it must not be deleted.
class Download final : public UpdateTask
{
public:
    Download(const UpdateRelease &release, const QString &directory, const UpdateServiceConnection &connection,
             std::function<void(UpdateDownloadResult)> completion, qint64 sizeLimit)
        : m_release(release)
        , m_directory(directory)
        , m_connection(connection)
        , m_sizeLimit(sizeLimit)
        , m_completion(std::move(completion))
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(UpdateDownloadError::connection); });
        // Reported on a later turn, so the caller holds the task before anything can end it.
        QTimer::singleShot(0, this, &Download::begin);
    }

    // Removes the partial or rejected file on every failing path. The path is empty before the
    // file is created and again once the image has been moved.
    ~Download() override
    {
        if (!m_temporaryPath.isEmpty())
            QFile::remove(m_temporaryPath);
    }

    void cancel() override
    {
        // Dropping the completion first guarantees that the caller hears nothing after cancelling,
        // whichever phase the download is in.
        m_completion = nullptr;
        m_cancelled = true;
        if (m_verifying)
            return; // deleted once the worker reports back
        stop();
        deleteLater();
    }

private:
    void begin()
    {
        // A cancel before this first turn has already stopped the task, so no file is created.
        if (m_stopped)
            return;
        if (!m_release.isValid(m_connection.origin)) {
            fail(UpdateDownloadError::invalidRelease);
            return;
        }
        // verifyAndPlace() dereferences the digest without a test and relies on this check.
        if (!m_release.sha256) {
            fail(UpdateDownloadError::missingChecksum);
            return;
        }
        if (m_directory.isEmpty() || !QFileInfo(m_directory).isDir()) {
            fail(UpdateDownloadError::fileSystem);
            return;
        }
        // The file is created in the target directory itself, so that placeImage() can rename it
        // instead of copying. Auto-removal is off because this local object goes away at the end
        // of begin() while the download still needs the file.
        QTemporaryFile temporary(QDir(m_directory).filePath(QStringLiteral(".Quenmira-download-XXXXXX")));
        temporary.setAutoRemove(false);
        if (!temporary.open()) {
            fail(UpdateDownloadError::fileSystem);
            return;
        }
        // The real name is known only after open() has filled in the template. From here on the
        // destructor cleans the file up.
        m_temporaryPath = temporary.fileName();
        temporary.close();
        m_file.setFileName(m_temporaryPath);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(UpdateDownloadError::fileSystem);
            return;
        }
        // Started once for the whole transfer, so redirects share the same total time instead of
        // each getting a fresh allowance.
        m_deadline.start(m_connection.totalTimeout);
        request();
    }

    void request()
    {
        // Each request starts from an empty file and a zero count, so nothing from an earlier
        // reply can end up in the image.
        m_file.resize(0);
        m_file.seek(0);
        m_received = 0;
        m_reply = m_manager.get(updatenetwork::request(QUrl(m_release.downloadURL), m_connection, "Quenmira Update Download"));
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Download::checkHead);
        connect(m_reply, &QIODevice::readyRead, this, &Download::readBody);
        connect(m_reply, &QNetworkReply::finished, this, &Download::finished);
    }

    static bool isRedirect(int status) { return status >= 300 && status < 400; }

    void checkHead()
    {
        // Without a status the headers are not in yet; a redirect is left to finished(), which
        // handles it once the reply is complete.
        const std::optional<int> status = updatenetwork::status(m_reply);
        if (!status || isRedirect(*status))
            return;
        if (*status != 200) {
            fail(UpdateDownloadError::invalidResponse);
            return;
        }
        // Refuses an oversized image before its body is stored. A length equal to the limit
        // passes, and a reply that declares none is still bounded by the count in readBody().
        const std::optional<qint64> length = updatenetwork::declaredLength(m_reply);
        if (length && *length > m_sizeLimit)
            fail(UpdateDownloadError::tooLarge);
    }

    void readBody()
    {
        if (m_stopped)
            return;
        const std::optional<int> status = updatenetwork::status(m_reply);
        if (!status || *status != 200) {
            m_reply->readAll(); // a redirect's own body is ignored
            return;
        }
        // The head is checked again before any byte is written, so the limits hold even if the
        // body is read before metaDataChanged has been handled.
        checkHead();
        if (m_stopped)
            return;
        if (!m_reply->isOpen())
            return;
        const QByteArray chunk = m_reply->readAll();
        m_received += chunk.size();
        // Counted before writing, so the file never grows past the limit, whatever length the
        // server declared.
        if (m_received > m_sizeLimit) {
            fail(UpdateDownloadError::tooLarge);
            return;
        }
        if (m_file.write(chunk) != chunk.size())
            fail(UpdateDownloadError::fileSystem);
    }

    void finished()
    {
        if (m_stopped)
            return;
        const std::optional<int> status = updatenetwork::status(m_reply);
        // A reply that ends without any status never got an HTTP answer, which counts as a
        // connection failure and not as a bad response.
        if (!status) {
            fail(UpdateDownloadError::connection);
            return;
        }
        if (isRedirect(*status)) {
            followRedirect();
            return;
        }
        if (*status != 200) {
            fail(UpdateDownloadError::invalidResponse);
            return;
        }
        // Takes whatever is still buffered. An empty rest is harmless: writing zero bytes matches
        // the chunk size of zero.
        readBody();
        if (m_stopped)
            return;
        // A transfer can break off after a 200 status; this keeps a truncated body from reaching
        // the digest check and being reported as a mismatch.
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(UpdateDownloadError::connection);
            return;
        }
        // Buffered writes may fail only now, for example on a full disk. The data must also be on
        // its way to the file before the worker opens it by path.
        if (!m_file.flush()) {
            fail(UpdateDownloadError::fileSystem);
            return;
        }
        m_file.close();
        // The deadline covers the transfer only; hashing a large image cannot time out.
        m_deadline.stop();
        verifyAndPlace();
    }

    // At most five redirects, each back to the identical URL; anything else ends the download.
    void followRedirect()
    {
        // A location such as "/a" becomes the origin followed by "/a", while "//host/a" names
        // another host and is left as it is, so it fails the comparison. A missing header gives an
        // empty target, which matches no real URL.
        const QString location = QString::fromUtf8(m_reply->rawHeader("Location"));
        QString target = location;
        if (location.startsWith(QLatin1Char('/')) && !location.startsWith(QStringLiteral("//")))
            target = m_connection.origin + location;
        // This runs inside the reply's own finished signal, so the reply is deleted later.
        // Clearing the pointer keeps stop() from aborting it if the redirect is refused.
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        // The count rises before the test: the fifth redirect is still followed (5 > 5 is false)
        // and the sixth ends the download.
        if (++m_redirects > maximumRedirects || !allows(target, m_release.downloadURL)) {
            fail(UpdateDownloadError::invalidResponse);
            return;
        }
        request();
    }

    void verifyAndPlace()
    {
        // Set before the worker starts, so that a cancel from now on leaves the deletion to
        // placed(). The worker gets copies of the values it needs and shares only the atomic
        // cancel flag.
        m_verifying = true;
        const QString path = m_temporaryPath;
        const QString directory = m_directory;
        const QString version = m_release.version;
        const QString sha = *m_release.sha256;
        const qint64 sizeLimit = m_sizeLimit;
        std::atomic_bool *cancelled = &m_cancelled;
        QThreadPool::globalInstance()->start([this, path, directory, version, sha, sizeLimit, cancelled] {
            // This initial value survives only when a cancel arrives between the check and the
            // move; placed() then discards it.
            UpdateDownloadResult result = UpdateDownloadError::fileSystem;
            if (const auto error = verify(path, sha, cancelled, sizeLimit))
                result = *error;
            else if (!cancelled->load())
                result = placeImage(path, directory, version);
            // This object stays alive until this report arrives (see cancel()).
            QMetaObject::invokeMethod(this, [this, result] { placed(result); }, Qt::QueuedConnection);
        });
    }

    // Back on the task's own thread. After a successful move the temporary path is forgotten, so
    // the destructor leaves that name alone; after an error it is kept, so the file is removed.
    void placed(const UpdateDownloadResult &result)
    {
        m_verifying = false;
        if (std::holds_alternative<QString>(result) && !m_cancelled)
            m_temporaryPath.clear(); // moved into place
        if (m_cancelled) {
            // A cancelled download keeps nothing, even an image the worker already placed.
            if (const QString *file = std::get_if<QString>(&result)) {
                QFile::remove(*file);
                QDir().rmdir(QFileInfo(*file).path());
                m_temporaryPath.clear();
            }
            stop();
            deleteLater();
            return;
        }
        finish(result);
    }

    void fail(UpdateDownloadError error) { finish(error); }

    void finish(const UpdateDownloadResult &result)
    {
        if (m_stopped)
            return;
        // The completion is moved out and the task stopped before the call, so a completion that
        // cancels this task finds nothing left to do. deleteLater() keeps the object alive until
        // the call has returned.
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        stop();
        deleteLater();
        if (completion)
            completion(result);
    }

    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_deadline.stop();
        if (m_reply) {
            m_reply->disconnect(this);
            // Aborting from inside one of the reply's own signals upsets its bookkeeping; the
            // abort runs on the next turn, before this task (and the reply with it) is deleted.
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
        m_file.close();
    }

    UpdateRelease m_release;
    QString m_directory;
    UpdateServiceConnection m_connection;
    qint64 m_sizeLimit;
    std::function<void(UpdateDownloadResult)> m_completion;
    QNetworkAccessManager m_manager;
    // Owned by m_manager, which deletes it along with this task.
    QNetworkReply *m_reply = nullptr;
    QTimer m_deadline;
    QFile m_file;
    QString m_temporaryPath;
    qint64 m_received = 0;
    int m_redirects = 0;
    bool m_stopped = false;
    bool m_verifying = false;
    // Atomic because the worker reads it between chunks while cancel() sets it on the task's
    // thread.
    std::atomic_bool m_cancelled{false};
};

// Checks an existing file without moving or deleting it. The worker starts in the constructor, but
// its queued report cannot arrive before the caller has the task in hand.
class BackgroundVerify final : public UpdateTask
{
public:
    BackgroundVerify(const QString &path, const QString &sha256,
                     std::function<void(std::optional<UpdateDownloadError>)> completion)
        : m_completion(std::move(completion))
    {
        QThreadPool::globalInstance()->start([this, path, sha256] {
            const std::optional<UpdateDownloadError> result = verify(path, sha256, &m_cancelled);
            QMetaObject::invokeMethod(this, [this, result] { done(result); }, Qt::QueuedConnection);
        });
    }

    void cancel() override
    {
        // No deletion here: the worker still reads m_cancelled and posts to this object. Its
        // report always comes, and done() then deletes the task without calling anyone.
        m_cancelled = true;
        m_completion = nullptr;
    }

private:
    void done(std::optional<UpdateDownloadError> result)
    {
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        deleteLater();
        if (completion)
            completion(result);
    }

    std::function<void(std::optional<UpdateDownloadError>)> m_completion;
    std::atomic_bool m_cancelled{false};
};

} // namespace

QString UpdateDownloadClient::downloadsDirectory()
{
    // An empty result handed to download() ends there as a fileSystem error.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    return path;
}

UpdateServiceConnection UpdateDownloadClient::defaultConnection()
{
    UpdateServiceConnection connection;
    connection.inactivityTimeout = std::chrono::seconds(30);
    connection.totalTimeout = std::chrono::seconds(300);
    return connection;
}

UpdateTask *UpdateDownloadClient::download(const UpdateRelease &release, const QString &directory,
                                           const UpdateServiceConnection &connection,
                                           std::function<void(UpdateDownloadResult)> completion, qint64 sizeLimit)
{
    // The task gets no parent; it deletes itself after reporting or being cancelled.
    return new Download(release, directory, connection, std::move(completion), sizeLimit);
}

bool UpdateDownloadClient::allows(const QString &url, const QString &originalURL)
{
    return url == originalURL;
}

std::optional<UpdateDownloadError> UpdateDownloadClient::verify(const QString &path, const QString &sha256,
                                                                const std::atomic_bool *cancelled, qint64 sizeLimit)
{
    if (!isValidChecksum(sha256))
        return UpdateDownloadError::missingChecksum;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UpdateDownloadError::fileSystem;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunkSize);
        if (read < 0)
            return UpdateDownloadError::fileSystem;
        if (read == 0)
            break;
        // There is no error value for a cancel, so it returns fileSystem; both tasks drop the
        // result once cancelled.
        if (cancelled && cancelled->load())
            return UpdateDownloadError::fileSystem;
        total += read;
        // Exactly the limit passes: with the default of 67108864 bytes that is 1024 full chunks,
        // and one byte more gives tooLarge.
        if (total > sizeLimit)
            return UpdateDownloadError::tooLarge;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    // toHex() yields lower-case digits and the comparison is exact, so an upper-case digest would
    // never match.
    if (total < 1 || QString::fromLatin1(hash.result().toHex()) != sha256)
        return UpdateDownloadError::checksumMismatch;
    return std::nullopt;
}

UpdateTask *UpdateDownloadClient::verifyInBackground(const QString &path, const QString &sha256,
                                                     std::function<void(std::optional<UpdateDownloadError>)> completion)
{
    return new BackgroundVerify(path, sha256, std::move(completion));
}

} // namespace quenmira
