/*
 * Downloads the feed into memory and turns the outcome into one completion call. The reply's
 * signals and the total deadline can each end the fetch through finish, which stops the task
 * before it reports; cancel goes straight to stop and reports nothing. Once m_stopped is set,
 * later signals have no effect. The body is decoded only after the transfer has ended without an
 * error, and the task then deletes itself through the event loop.
 */
#include "updates/UpdateFeedClient.h"

#include "updates/UpdateNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace quenmira {

namespace {

class FeedFetch final : public UpdateTask
{
public:
    FeedFetch(const UpdateServiceConnection &connection, std::function<void(UpdateFeedResult)> completion)
        : m_origin(connection.origin), m_completion(std::move(completion))
    {
        QNetworkRequest request = updatenetwork::request(QUrl(connection.origin + UpdateFeedClient::feedPath()),
                                                         connection, "Quenmira Update Check");
        request.setRawHeader("Accept", "application/json");
        m_reply = m_manager.get(request);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &FeedFetch::checkHead);
        connect(m_reply, &QIODevice::readyRead, this, &FeedFetch::readBody);
        connect(m_reply, &QNetworkReply::finished, this, &FeedFetch::finished);
        m_deadline.setSingleShot(true);
        // The inactivity time-out alone would let a server that keeps sending a few bytes hold the
        // fetch open, so this timer limits the whole transfer.
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(UpdateCheckError::connection); });
        m_deadline.start(connection.totalTimeout);
    }

    void cancel() override
    {
        m_completion = nullptr;
        stop();
    }

private:
    // Status and declared length are judged as soon as the head arrives, before any body byte.
    void checkHead()
    {
        const std::optional<int> status = updatenetwork::status(m_reply);
        if (!status)
            return;
        if (*status != 200) {
            finish(UpdateCheckError::serverUnavailable);
            return;
        }
        // The declared length is optional; without it, the count in readBody enforces the cap.
        const std::optional<qint64> length = updatenetwork::declaredLength(m_reply);
        if (length && *length > UpdateFeed::maximumSize)
            finish(UpdateCheckError::invalidFeed);
    }

    void readBody()
    {
        if (m_stopped)
            return;
        // This may finish the task, which is why m_stopped is tested again before reading.
        checkHead();
        if (m_stopped)
            return;
        if (!m_reply->isOpen())
            return;
        const QByteArray chunk = m_reply->readAll();
        // Tested before appending, so m_body stays within the cap: 65,000 bytes held plus a chunk
        // of 600 makes 65,600 and is refused.
        if (m_body.size() + chunk.size() > UpdateFeed::maximumSize) {
            finish(UpdateCheckError::invalidFeed);
            return;
        }
        m_body += chunk;
    }

    void finished()
    {
        if (m_stopped)
            return;
        const std::optional<int> status = updatenetwork::status(m_reply);
        if (!status) {
            finish(UpdateCheckError::connection);
            return;
        }
        // Must come before the error test below, because Qt also sets an error for statuses such
        // as 404, which would then be reported as a connection failure.
        if (*status != 200) {
            finish(UpdateCheckError::serverUnavailable);
            return;
        }
        // Takes in bytes that are still unread, so that decode sees the whole body.
        readBody();
        if (m_stopped)
            return;
        // A transfer cut short after a 200 head is a transport failure, not a short feed.
        if (m_reply->error() != QNetworkReply::NoError) {
            finish(UpdateCheckError::connection);
            return;
        }
        finish(UpdateFeed::decode(m_body, m_origin));
    }

    void finish(UpdateFeedResult result)
    {
        if (m_stopped)
            return;
        // The completion is moved out and the task stopped before the call, so a completion that
        // cancels this task finds it already stopped.
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        stop();
        if (completion)
            completion(std::move(result));
    }

    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_deadline.stop();
        if (m_reply) {
            // Without this, the finished signal from the queued abort would come back to this
            // task.
            m_reply->disconnect(this);
            // Aborting from inside one of the reply's own signals upsets its bookkeeping; the
            // abort runs on the next turn, before this task (and the reply with it) is deleted.
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
        deleteLater();
    }

    QString m_origin;
    std::function<void(UpdateFeedResult)> m_completion;
    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
    QTimer m_deadline;
    QByteArray m_body;
    bool m_stopped = false;
};

} // namespace

QString UpdateFeedClient::feedPath()
{
    return QStringLiteral("/updates.json");
}

UpdateTask *UpdateFeedClient::fetch(const UpdateServiceConnection &connection, std::function<void(UpdateFeedResult)> completion)
{
    return new FeedFetch(connection, std::move(completion));
}

} // namespace quenmira
