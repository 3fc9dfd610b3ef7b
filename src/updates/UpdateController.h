#pragma once

#include "foundation/Clock.h"
#include "foundation/Scheduler.h"
#include "updates/UpdateDownloadClient.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateFeedClient.h"
#include "updates/UpdateTask.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace quenmira {

class UserDefaults;

// Owns updates at run time: the one-time permission question, an automatic check at most once
// every 24 hours (counted from the start of the last attempt, manual or automatic), the release
// on offer with its reminders and skips, the download of its image and the links to the
// service's pages. Everything runs on the main thread; the fetches it starts report back there
// and a result that is no longer awaited (by its request or download id) is dropped.
class UpdateController : public QObject
{
    Q_OBJECT
public:
    struct Status {
        enum Kind { idle, checking, checked, failed };
        Kind kind = idle;
        QString message; // the text to show when failed
        friend bool operator==(const Status &, const Status &) = default;
    };

    struct Prompt {
        enum Kind { permission, update };
        Kind kind = permission;
        std::optional<UpdateRelease> release; // the offer, for update
        friend bool operator==(const Prompt &, const Prompt &) = default;
    };

    struct DownloadStatus {
        enum Kind { idle, downloading, ready, failed };
        Kind kind = idle;
        QString file;    // the verified image, when ready
        QString message; // the text to show, when failed
        friend bool operator==(const DownloadStatus &, const DownloadStatus &) = default;
    };

    using FeedFetch = std::function<UpdateTask *(std::function<void(UpdateFeedResult)>)>;
    using DownloadFetch = std::function<UpdateTask *(const UpdateRelease &, std::function<void(UpdateDownloadResult)>)>;
    using DownloadVerify = std::function<UpdateTask *(const QString &file, const QString &sha256,
                                                      std::function<void(std::optional<UpdateDownloadError>)>)>;
    // Opens a web page, or shows a local folder in the file manager; true when it did.
    using UrlOpener = std::function<bool(const QUrl &)>;

    struct Services {
        Clock now;
        Scheduler *scheduler = nullptr;
        FeedFetch fetchFeed;
        UrlOpener openURL;
        DownloadFetch fetchDownload;
        DownloadVerify verifyDownload;
        // The service the feed's links must point at and the links of this controller use.
        QString origin = productionUpdateOrigin();
    };

    static constexpr qint64 checkInterval = 86400;   // seconds between automatic checks
    static constexpr qint64 reminderInterval = 604800; // seconds an offer stays quiet

    // Reads the stored settings and the cached feed; checks, schedules and prompts nothing.
    UpdateController(UserDefaults &userDefaults, QString installedVersion, qint64 installedBuild, QString glibcVersion,
                     Services services, QObject *parent = nullptr);
    ~UpdateController() override;

    QString installedVersion() const { return m_installedVersion; }
    qint64 installedBuild() const { return m_installedBuild; }
    QString glibcVersion() const { return m_glibcVersion; }
    // The update service this controller talks to ("https://quenmira.app").
    QString origin() const { return m_services.origin; }

    bool automaticallyChecks() const { return m_automaticallyChecks; }
    Status status() const { return m_status; }
    std::optional<UpdateRelease> release() const { return m_release; }
    std::optional<QDateTime> lastSuccessfulCheck() const { return m_lastSuccessfulCheck; }
    std::optional<Prompt> prompt() const { return m_prompt; }
    bool revealsSkippedRelease() const { return m_revealsSkippedRelease; }
    // Shows a skipped release on the Updates page again.
    void setRevealsSkippedRelease(bool reveals);
    std::optional<QString> linkError() const { return m_linkError; }
    DownloadStatus downloadStatus() const { return m_downloadStatus; }

    // Once per controller: asks for permission when never answered, else runs the due test.
    void start();
    // Runs an automatic check when one is due, else schedules the next due test.
    void checkIfDue();
    // Starts a check unless one runs; an automatic one needs permission and automatic checks on.
    void checkForUpdates(bool manually);
    // Records the permission answer and switches automatic checks on or off.
    void setAutomaticChecks(bool enabled);
    // Never offers the current release again.
    void skipRelease();
    // Closes the prompt: a dismissed question means no, a dismissed offer means later.
    void dismissPrompt();
    // Stops any download and forgets a downloaded or failed one (the file stays on disk).
    void cancelDownload();

    bool isSkipped() const;
    bool isCompatible() const;
    QString availableVersionLabel() const;
    QString installedVersionLabel() const;

    // Downloads the release on offer, or checks a downloaded image again and shows it.
    void downloadRelease();
    QString downloadButtonTitle() const;
    // Opens the release notes of the installed version (current) or of the offer.
    void openReleaseNotes(bool current);
    std::optional<QUrl> currentReleaseNotesURL() const;
    void openDownloadWebsite();

    // Whether a due test is waiting to run (for the schedule's observers and tests).
    bool hasScheduledCheck() const { return m_scheduledCheck.isPending(); }

Q_SIGNALS:
    void automaticallyChecksChanged();
    void statusChanged();
    void releaseChanged();
    void lastSuccessfulCheckChanged();
    void promptChanged();
    void revealsSkippedReleaseChanged();
    void linkErrorChanged();
    void downloadStatusChanged();

private:
    bool permissionAnswered() const;
    void reloadSettings(const QStringList &keys);
    // Runs the due test while automatic checks are on; otherwise stops what they started.
    void followAutomaticChecks();
    void scheduleNextCheck();
    void finishCheck(const QUuid &id, bool manually, UpdateFeedResult result);
    void presentUpdateIfNeeded();
    void postpone(const UpdateRelease &release);
    void finishDownload(const QUuid &id, const UpdateDownloadResult &result);
    void openSavedImage(const QUuid &id, std::optional<UpdateDownloadError> error);
    void open(const QUrl &url, const QString &failureText);

    void setStatus(Status status);
    void setRelease(std::optional<UpdateRelease> release);
    void setPrompt(std::optional<Prompt> prompt);
    void setLinkError(std::optional<QString> error);
    void setDownloadStatus(DownloadStatus status);

    UserDefaults &m_defaults;
    QString m_installedVersion;
    qint64 m_installedBuild;
    QString m_glibcVersion;
    Services m_services;

    bool m_automaticallyChecks = false;
    Status m_status;
    std::optional<UpdateRelease> m_release;
    std::optional<QDateTime> m_lastSuccessfulCheck;
    std::optional<Prompt> m_prompt;
    bool m_revealsSkippedRelease = false;
    std::optional<QString> m_linkError;
    DownloadStatus m_downloadStatus;

    UpdateTaskHandle m_downloadTask;
    std::optional<QUuid> m_downloadID;
    UpdateTaskHandle m_checkTask;
    ScheduledCall m_scheduledCheck;
    std::optional<QUuid> m_requestID;
    bool m_requestIsManual = false;
    bool m_started = false;
};

} // namespace quenmira
