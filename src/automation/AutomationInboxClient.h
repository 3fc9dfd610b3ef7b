#pragma once

#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"
#include "foundation/RuntimeFolder.h"
#include "foundation/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;

namespace quenmira {

// The client side of the automation inbox: checks that the inbox folder is private, writes one
// request carrying the folder's token, waits for the reply under the request's id (the folder is
// watched, never polled), takes the reply and removes it. A request that gets no reply in time is
// taken back, so that a Quenmira started later does not carry it out. One exchange per object;
// main thread only.
class AutomationInboxClient : public QObject
{
    Q_OBJECT
public:
    // Why no reply came.
    enum class Failure {
        noRuntimeFolder, // $XDG_RUNTIME_DIR is not set
        noFolder,        // no inbox folder: Quenmira has not started its inbox
        notPrivate,      // the folder is a link, not a folder, another user's, or open to others
        tokenUnreadable,
        cannotWatch,
        cannotWrite,
        timedOut,
    };
    Q_ENUM(Failure)

    struct Outcome {
        // The reply file's content as Quenmira wrote it; nothing after a failure.
        std::optional<QByteArray> replyText;
        // The reply decoded; nothing when it cannot be read.
        std::optional<QuenmiraAutomationResponse> reply;
        std::optional<Failure> failure;
        // The failure for people, in one or two sentences.
        QString failureText;
    };

    // folder: the inbox folder; absent = automationfolder::defaultDirectory(). scheduler: the
    // timeout (default: the production scheduler).
    explicit AutomationInboxClient(std::optional<QString> folder = std::nullopt, Scheduler *scheduler = nullptr,
                                   QObject *parent = nullptr);
    ~AutomationInboxClient() override;

    QString folder() const { return m_folder; }

    // Sends request (with the folder's token in place of its own) and waits at most timeout for
    // the reply. A failure before the request is written ends the exchange before send returns.
    void send(QuenmiraAutomationRequest request, Duration timeout);

    // One look for the reply; the folder's watcher calls it whenever the folder changes.
    void checkForReply();

    bool isFinished() const { return m_finished; }
    // What came of the exchange; meaningful once finished.
    const Outcome &outcome() const { return m_outcome; }

Q_SIGNALS:
    // Emitted once, when the reply is taken or the exchange failed.
    void finished();

private:
    void fail(Failure failure, const QString &text);
    void timeOut(Duration timeout);

    QString m_folder;
    Scheduler &m_scheduler;
    std::optional<RuntimeFolder> m_inbox;
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_requestName;
    QString m_replyName;
    bool m_sent = false;
    bool m_finished = false;
    Outcome m_outcome;
    ScheduledCall m_firstLook;
    ScheduledCall m_timeout;
};

} // namespace quenmira
