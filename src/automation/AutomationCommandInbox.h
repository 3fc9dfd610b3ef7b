#pragma once

#include "automation/AutomationFolder.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "foundation/Clock.h"
#include "foundation/RuntimeFolder.h"
#include "foundation/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace quenmira {

class QuenmiraAutomationService;
class UserDefaults;

// The token-protected file inbox through which local agents and scripts reach the automation
// service. A client moves a finished x.request.json into the folder; the inbox answers in
// x.response.json (0600) and removes the request. The folder must be private to the user, the
// request must carry the token of the folder's "token" file, and the user must have turned local
// agent access on. Requests and replies that no one has taken a minute after they were written are
// removed (their clients have given up or ended). Nothing is created, read or watched until
// start(). Main thread only.
class AutomationCommandInbox : public QObject
{
    Q_OBJECT
public:
    // The most a request file may hold; a larger one is refused unread.
    static constexpr qint64 maximumRequestBytes = 64 * 1024;
    // Attempts at writing a reply after the command took effect (1 s, 2 s, 4 s, ... apart).
    static constexpr int replyWriteAttempts = 6;
    // How long a request or a reply may wait in the folder for someone to take it.
    static constexpr std::chrono::seconds uncollectedLifetime{60};

    // directory: the inbox folder; absent = automationfolder::defaultDirectory(). scheduler: the
    // reply retries and the removal of what no one took (default: the production scheduler).
    // clock: the wall clock the files' ages are counted on (default: the system's).
    AutomationCommandInbox(QuenmiraAutomationService *service, UserDefaults &userDefaults,
                           std::optional<QString> directory = std::nullopt, Scheduler *scheduler = nullptr,
                           Clock clock = {}, QObject *parent = nullptr);
    ~AutomationCommandInbox() override;

    QString directory() const { return m_directory; }
    QString tokenPath() const { return m_directory + QStringLiteral("/token"); }
    // The token in force; empty until start() succeeded.
    QString token() const { return m_token; }

    // The local agent access switch ("automation.agentAccessEnabled", off when absent).
    bool isEnabled() const { return m_isEnabled; }
    // Publishes and persists a change; turning access on does not look at the folder.
    void setEnabled(bool enabled);

    // The X display this copy dims; set before start(). Two copies (one per display of the user)
    // share the folder: each serves the requests that name its own display, and one of them, the
    // first to need it, also those that name no display or a display where no copy runs. Every
    // other request is left for the copy of its display. Empty (the default): every request.
    // A copy serves its display while it holds that display's lock in the folder; one that finds
    // the lock held (a copy of the display that is still ending) leaves those requests to the
    // holder and tries again, 0.1 s later at first, then less often, down to once a second (while
    // the lock is free and not yet taken, the copy of requests of no display would answer them).
    void setDisplay(const QString &displayName);
    QString display() const { return m_display; }

    // Prepares the folder and the token, starts watching the folder and answers the requests
    // already waiting. Once: a later call, or a call after a failed start, does nothing; a failed
    // start leaves the inbox off for this run and logs why.
    void start();
    bool isWatching() const { return m_watcher != nullptr; }
    // Why the inbox stayed off; empty while it runs or before start().
    QString offReason() const { return m_offReason; }

    // One pass over the folder: every waiting request, in byte order of the names.
    void processRequests();
    // Removes the requests and replies (of either copy) last changed uncollectedLifetime or more
    // ago, and arranges to look again when the oldest of the others reaches that age. Only files
    // named *.request.json or *.response.json: the token, the locks and the clients' unfinished
    // (hidden) writes are never touched.
    void removeUncollectedFiles();

    // How a handled request (its name in the folder) is removed; tests replace it to model a file
    // that cannot be removed.
    std::function<bool(const QString &name)> removeFile;

Q_SIGNALS:
    void isEnabledChanged(bool enabled);
    // start() failed: offReason() says why.
    void offReasonChanged(const QString &reason);

private:
    struct PendingReply {
        QString name;
        QByteArray data;
        int attempts = 0;
    };

    std::optional<QString> prepareFolderAndToken();
    void process(const QString &name);
    // Whether this copy answers the request (nothing: it could not be read as one).
    bool serves(const std::optional<QuenmiraAutomationRequest> &request);
    // Takes the lock of this copy's display when it is free; otherwise arranges to try again.
    // True while it is held.
    bool holdDisplayLock();
    QByteArray refusal(const QUuid &id, const QString &code, const QString &message) const;
    void writeReply(const QString &name, const QByteArray &data);
    void retryReplies();

    QuenmiraAutomationService *m_service;
    UserDefaults &m_userDefaults;
    Scheduler &m_scheduler;
    Clock m_clock;
    QString m_directory;
    QString m_token;
    bool m_isEnabled;
    bool m_started = false;
    QString m_offReason;
    QString m_display; // canonical, e.g. ":1"
    // Held while this copy serves its display's requests, and the requests of no display.
    std::unique_ptr<RuntimeFolder::Lock> m_displayLock;
    std::unique_ptr<RuntimeFolder::Lock> m_unaddressedLock;
    ScheduledCall m_displayLockRetry;
    Duration m_displayLockRetryDelay{0}; // 0: the lock was not missed yet
    // The checked inbox folder, held open: replies, the token and removals go through it.
    std::optional<RuntimeFolder> m_folder;
    QFileSystemWatcher *m_watcher = nullptr;
    // Requests answered but not removable, by name, until they disappear or change.
    QHash<QString, automationfolder::FileStamp> m_answered;
    QList<PendingReply> m_pendingReplies;
    ScheduledCall m_retry;
    ScheduledCall m_uncollectedSweep;
};

} // namespace quenmira
