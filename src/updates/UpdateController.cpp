/*
 * Runs the update flow: asks for permission, checks the feed, keeps a release newer than the
 * installed one as the offer, and downloads and verifies its image. start() leads to checkIfDue(),
 * which checks now or sets a timer; finishCheck() takes the answer and may raise a prompt. Each
 * request has an id, and an answer whose id is no longer current is dropped. Answers, times and
 * the cached feed are kept in UserDefaults, so they last across runs.
 */
#include "updates/UpdateController.h"

#include "foundation/UserDefaults.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace quenmira {

namespace {

// These names are the stored format: after renaming one, the value saved under the old name is no
// longer found, and a permission already answered would be asked for again.
const QString permissionAnsweredKey = QStringLiteral("updates.permissionAnswered");
const QString automaticKey = QStringLiteral("updates.automatic");
const QString lastAttemptKey = QStringLiteral("updates.lastAttempt");
const QString lastSuccessKey = QStringLiteral("updates.lastSuccess");
const QString cachedFeedKey = QStringLiteral("updates.cachedFeed");
const QString skippedKey = QStringLiteral("updates.skipped");
const QString reminderVersionKey = QStringLiteral("updates.reminderVersion");
const QString remindAfterKey = QStringLiteral("updates.remindAfter");

const QString downloadFailedText =
    QStringLiteral("Couldn\u2019t download the update. Check your connection and available disk space, then retry.");
const QString savedDownloadChangedText = QStringLiteral("The saved download is missing or has changed. Download it again.");
const QString imageOpenFailedText = QStringLiteral("Couldn\u2019t open the AppImage. Try again, or find it in Downloads.");
const QString browserFailedText = QStringLiteral("Couldn\u2019t open your browser. Please try again.");

// Both labels show their builds when the offer is a rebuild of the installed version (or when
// neither version can be compared).
bool labelsShowBuilds(const QString &offered, const QString &installed)
{
    const auto a = UpdateVersion::parse(offered);
    const auto b = UpdateVersion::parse(installed);
    // Two unreadable versions give true, one unreadable version gives false. An offer of 1.2.0
    // build 8 over an installed 1.2.0 build 7 shows builds, so the label reads "1.2.0 (build 8)";
    // 1.3.0 over 1.2.0 shows plain versions.
    if (!a && !b)
        return true;
    return a && b && *a == *b;
}

} // namespace

UpdateController::UpdateController(UserDefaults &userDefaults, QString installedVersion, qint64 installedBuild,
                                   QString glibcVersion, Services services, QObject *parent)
    : QObject(parent)
    , m_defaults(userDefaults)
    , m_installedVersion(std::move(installedVersion))
    , m_installedBuild(installedBuild)
    , m_glibcVersion(std::move(glibcVersion))
    , m_services(std::move(services))
{
    // Without a stored choice automatic checks are off.
    m_automaticallyChecks = m_defaults.boolValue(automaticKey).value_or(false);
    m_lastSuccessfulCheck = m_defaults.dateValue(lastSuccessKey);
    connect(&m_defaults, &UserDefaults::valuesReloaded, this, &UpdateController::reloadSettings);
    // The cached feed lets the Updates page show an offer before the first check of the day. A
    // cache that no longer passes the rules is ignored and left for the next check to replace.
    if (const std::optional<QByteArray> cached = m_defaults.dataValue(cachedFeedKey)) {
        const auto decoded = UpdateFeed::decode(*cached, m_services.origin);
        if (const UpdateFeed *feed = std::get_if<UpdateFeed>(&decoded)) {
            // The cached offer may have been installed since: it is then not newer than the
            // running build, and no release is offered.
            const std::optional<UpdateRelease> latest = feed->latest();
            if (latest && latest->isNewer(m_installedVersion, m_installedBuild))
                m_release = latest;
            // A feed that decodes counts as checked even when it holds nothing newer. The member
            // is set directly because no one can be connected to the signal during construction.
            m_status = Status{Status::checked, {}};
        }
    }
}

UpdateController::~UpdateController() = default;

// The settings file, unread at start, was read: its answer, switch and times are the ones in use.
void UpdateController::reloadSettings(const QStringList &keys)
{
    // The time of the last success is only reported onward; the three keys tested next decide
    // whether and when to check.
    if (keys.contains(lastSuccessKey)) {
        const std::optional<QDateTime> lastSuccess = m_defaults.dateValue(lastSuccessKey);
        if (lastSuccess != m_lastSuccessfulCheck) {
            m_lastSuccessfulCheck = lastSuccess;
            Q_EMIT lastSuccessfulCheckChanged();
        }
    }
    if (!keys.contains(automaticKey) && !keys.contains(permissionAnsweredKey) && !keys.contains(lastAttemptKey))
        return;
    const bool automatic = m_defaults.boolValue(automaticKey).value_or(false);
    if (automatic != m_automaticallyChecks) {
        m_automaticallyChecks = automatic;
        Q_EMIT automaticallyChecksChanged();
    }
    // start() may have asked for permission before the file was read. If the file holds an answer,
    // the question is withdrawn.
    if (m_prompt && m_prompt->kind == Prompt::permission && permissionAnswered())
        setPrompt(std::nullopt);
    // Before start() no check may be scheduled; start() makes the due test itself.
    if (m_started)
        followAutomaticChecks();
}

bool UpdateController::permissionAnswered() const
{
    return m_defaults.boolValue(permissionAnsweredKey).value_or(false);
}

void UpdateController::setRevealsSkippedRelease(bool reveals)
{
    if (m_revealsSkippedRelease == reveals)
        return;
    m_revealsSkippedRelease = reveals;
    Q_EMIT revealsSkippedReleaseChanged();
}

void UpdateController::start()
{
    if (m_started)
        return;
    // A second start() does nothing, so the question isn't raised twice. Until it is answered only
    // the prompt is set, and no automatic check runs.
    m_started = true;
    if (permissionAnswered())
        checkIfDue();
    else
        setPrompt(Prompt{Prompt::permission, std::nullopt});
}

void UpdateController::checkIfDue()
{
    if (!m_automaticallyChecks || !permissionAnswered())
        return;
    // A check in flight (say one the user started before switching automatic checks on) counts
    // as this attempt: the next due test is scheduled from it rather than dropped.
    if (m_status.kind == Status::checking) {
        scheduleNextCheck();
        return;
    }
    const std::optional<QDateTime> lastAttempt = m_defaults.dateValue(lastAttemptKey);
    const QDateTime now = m_services.now();
    // A missing attempt, one in the future (the clock went back) or one a day old: check now.
    if (!lastAttempt || now < *lastAttempt || lastAttempt->secsTo(now) >= checkInterval)
        checkForUpdates(false);
    else
        scheduleNextCheck();
}

void UpdateController::scheduleNextCheck()
{
    // One timer at a time: the old one goes first, also when automatic checks are off and no new
    // one follows.
    m_scheduledCheck.cancel();
    if (!m_automaticallyChecks)
        return;
    const QDateTime now = m_services.now();
    const QDateTime base = m_defaults.dateValue(lastAttemptKey).value_or(now);
    // The wait is what remains of the interval, held between one second and one whole interval.
    // With a one-day interval, an attempt 23 hours ago leaves one hour, an overdue one gives 1000
    // ms, and one stamped in the future waits a day at most. Without a stored attempt the interval
    // counts from now.
    const qint64 delayMs = std::clamp<qint64>(now.msecsTo(base.addSecs(checkInterval)), 1000, checkInterval * 1000);
    // The scheduler's clock is monotonic and stops while the machine sleeps; the wake hook runs
    // the due test again, so a check that fell due during sleep runs at wake.
    m_scheduledCheck = m_services.scheduler->after(Duration(delayMs), [this] { checkIfDue(); });
}

void UpdateController::checkForUpdates(bool manually)
{
    if (m_status.kind == Status::checking)
        return;
    // A check the user asks for needs neither the permission nor the switch; an automatic one
    // needs both.
    if (!manually && (!m_automaticallyChecks || !permissionAnswered()))
        return;
    // Set before the request starts, so a nested call, say from a statusChanged handler, stops at
    // the first test.
    setStatus(Status{Status::checking, {}});
    setLinkError(std::nullopt);
    // A manual check shows a skipped release again, since isSkipped() is false while this flag is
    // set; an automatic check hides it again.
    setRevealsSkippedRelease(manually);
    m_requestIsManual = manually;

    // Stored at the start and not on success, so a failed check also waits a full interval before
    // the next automatic one. It must come before scheduleNextCheck(), which reads it.
    m_defaults.setDate(lastAttemptKey, m_services.now());
    scheduleNextCheck();

    const QUuid id = QUuid::createUuid();
    // The id is in place before the fetch begins, so even an answer delivered at once is
    // recognised. The guarded pointer drops an answer that arrives after the controller is gone.
    m_requestID = id;
    QPointer<UpdateController> self(this);
    // A task held before has finished or was dropped; it is let go, not cancelled.
    m_checkTask.release();
    m_checkTask = UpdateTaskHandle(m_services.fetchFeed([self, id, manually](UpdateFeedResult result) {
        if (self)
            self->finishCheck(id, manually, std::move(result));
    }));
}

void UpdateController::finishCheck(const QUuid &id, bool manually, UpdateFeedResult result)
{
    // An answer to a check that was called off ends here, before it can change anything.
    if (m_requestID != id)
        return;
    // The feed is cached as encoded here; the encoded copy must pass every rule again, the size
    // cap included, or the check fails and nothing is cached.
    QByteArray encoded;
    if (const UpdateFeed *feed = std::get_if<UpdateFeed>(&result)) {
        encoded = feed->encode();
        // If decoding fails, result now holds that error and is reported below just like a failed
        // fetch.
        result = UpdateFeed::decode(encoded, m_services.origin);
    }
    m_requestID.reset();
    const UpdateFeed *feed = std::get_if<UpdateFeed>(&result);
    if (!feed) {
        // Only the status changes: the offer, the cached feed and the time of the last success
        // survive a failed check.
        setStatus(Status{Status::failed, updateCheckErrorText(std::get<UpdateCheckError>(result))});
        return;
    }
    m_defaults.setData(cachedFeedKey, encoded);
    const QDateTime now = m_services.now();
    m_defaults.setDate(lastSuccessKey, now);
    if (m_lastSuccessfulCheck != now) {
        m_lastSuccessfulCheck = now;
        Q_EMIT lastSuccessfulCheckChanged();
    }
    std::optional<UpdateRelease> candidate = feed->latest();
    if (candidate && !candidate->isNewer(m_installedVersion, m_installedBuild))
        candidate.reset();
    // A download belongs to the release it was started for. When the offer changes or vanishes,
    // the download is dropped before releaseChanged goes out; the same release keeps it.
    if (candidate != m_release)
        cancelDownload();
    setRelease(candidate);
    // The prompt holds its own copy of the release, so it has to be withdrawn when that is no
    // longer the offer.
    if (m_prompt && m_prompt->kind == Prompt::update && m_prompt->release != m_release)
        setPrompt(std::nullopt);
    setStatus(Status{Status::checked, {}});
    // Someone who asked for the check gets the result through the status and the release, without
    // a prompt.
    if (!manually)
        presentUpdateIfNeeded();
}

void UpdateController::setAutomaticChecks(bool enabled)
{
    // Yes and no are both answers, so the question isn't asked again at the next start. Both
    // values are stored before followAutomaticChecks(), whose due test reads the permission back.
    m_defaults.setBool(permissionAnsweredKey, true);
    m_defaults.setBool(automaticKey, enabled);
    if (m_automaticallyChecks != enabled) {
        m_automaticallyChecks = enabled;
        Q_EMIT automaticallyChecksChanged();
    }
    if (m_prompt && m_prompt->kind == Prompt::permission)
        setPrompt(std::nullopt);
    followAutomaticChecks();
}

void UpdateController::followAutomaticChecks()
{
    if (m_automaticallyChecks) {
        checkIfDue();
        return;
    }
    m_scheduledCheck.cancel();
    // A check the user started goes on.
    if (m_requestIsManual)
        return;
    m_checkTask.cancel();
    // Dropping the id makes finishCheck() ignore an answer that still arrives after the cancel.
    m_requestID.reset();
    // A check that was called off leaves no result, so the status returns to checked if an earlier
    // one succeeded, else to idle. A failed status stays.
    if (m_status.kind == Status::checking)
        setStatus(Status{m_lastSuccessfulCheck ? Status::checked : Status::idle, {}});
}

void UpdateController::presentUpdateIfNeeded()
{
    // No prompt without an offer, for a release that doesn't suit this system's glibc, for a
    // skipped one, or over a prompt already open.
    if (!m_release || !isCompatible() || isSkipped() || m_prompt)
        return;
    const std::optional<QDateTime> remindAfter = m_defaults.dateValue(remindAfterKey);
    // The delay holds only for the release it was stored for: another release key prompts at once,
    // even inside the interval.
    if (m_defaults.stringValue(reminderVersionKey) == m_release->releaseKey() && remindAfter
        && *remindAfter > m_services.now())
        return;
    const UpdateRelease offer = *m_release;
    // Postponed as it is shown, so a prompt left unanswered when the program ends doesn't return
    // before the reminder interval is over.
    postpone(offer);
    setPrompt(Prompt{Prompt::update, offer});
}

void UpdateController::postpone(const UpdateRelease &release)
{
    // One pair of keys serves all releases, so postponing one replaces the delay stored for
    // another.
    m_defaults.setString(reminderVersionKey, release.releaseKey());
    m_defaults.setDate(remindAfterKey, m_services.now().addSecs(reminderInterval));
}

void UpdateController::skipRelease()
{
    if (!m_release)
        return;
    cancelDownload();
    // Only one skipped key is kept: skipping another release replaces it, and a release with a
    // different key is offered as usual.
    m_defaults.setString(skippedKey, m_release->releaseKey());
    // A flag left over from a manual check would make isSkipped() go on returning false for the
    // release just skipped.
    setRevealsSkippedRelease(false);
    setPrompt(std::nullopt);
}

void UpdateController::cancelDownload()
{
    m_downloadTask.cancel();
    // With the id gone, a cancelled task that still reports is ignored by finishDownload() and
    // openSavedImage(). The status returns to its default value, so the path of a saved image is
    // forgotten too.
    m_downloadID.reset();
    setDownloadStatus(DownloadStatus{});
}

void UpdateController::dismissPrompt()
{
    if (!m_prompt)
        return;
    // Closing the permission question counts as no: the answer is stored and automatic checks stay
    // off.
    if (m_prompt->kind == Prompt::permission) {
        setAutomaticChecks(false);
        return;
    }
    if (m_prompt->release)
        postpone(*m_prompt->release);
    setPrompt(std::nullopt);
}

bool UpdateController::isSkipped() const
{
    if (!m_release || m_revealsSkippedRelease)
        return false;
    return m_defaults.stringValue(skippedKey) == m_release->releaseKey();
}

bool UpdateController::isCompatible() const
{
    // No release counts as compatible, so callers that need a release test m_release themselves.
    return !m_release || m_release->isCompatible(m_glibcVersion);
}

QString UpdateController::availableVersionLabel() const
{
    if (!m_release)
        return QString();
    if (labelsShowBuilds(m_release->version, m_installedVersion))
        return QStringLiteral("%1 (build %2)").arg(m_release->version).arg(m_release->build);
    return m_release->version;
}

QString UpdateController::installedVersionLabel() const
{
    if (m_release && labelsShowBuilds(m_release->version, m_installedVersion))
        return QStringLiteral("%1 (build %2)").arg(m_installedVersion).arg(m_installedBuild);
    return m_installedVersion;
}

void UpdateController::downloadRelease()
{
    // A failed status isn't excluded here, so a further call is the retry.
    if (m_downloadStatus.kind == DownloadStatus::downloading || !m_release || !isCompatible()
        || !m_release->isValid(m_services.origin))
        return;
    // A saved image being checked again: the press is already being answered.
    if (m_downloadStatus.kind == DownloadStatus::ready && m_downloadTask.isRunning())
        return;
    setLinkError(std::nullopt);
    // Without a checksum the image couldn't be verified, so nothing is fetched.
    if (!m_release->sha256) {
        setDownloadStatus(DownloadStatus{DownloadStatus::failed, {}, updateDownloadErrorText(UpdateDownloadError::missingChecksum)});
        return;
    }
    const QUuid id = QUuid::createUuid();
    m_downloadID = id;
    QPointer<UpdateController> self(this);
    // One action serves two stages: with a saved image it verifies and then shows it, otherwise it
    // fetches one. The status stays ready while verifying, which is why the running task is tested
    // above.
    if (m_downloadStatus.kind == DownloadStatus::ready) {
        // The saved image is checked again, off the main thread, before it is shown.
        m_downloadTask = UpdateTaskHandle(m_services.verifyDownload(
            m_downloadStatus.file, *m_release->sha256, [self, id](std::optional<UpdateDownloadError> error) {
                if (self)
                    self->openSavedImage(id, error);
            }));
        return;
    }
    // Set before the fetch begins, so a second call stops at the first test.
    setDownloadStatus(DownloadStatus{DownloadStatus::downloading, {}, {}});
    m_downloadTask = UpdateTaskHandle(m_services.fetchDownload(*m_release, [self, id](UpdateDownloadResult result) {
        if (self)
            self->finishDownload(id, result);
    }));
}

void UpdateController::finishDownload(const QUuid &id, const UpdateDownloadResult &result)
{
    if (m_downloadID != id)
        return;
    // The id and the task are let go before the status signal: a handler that starts a new request
    // at once would otherwise lose it to these two lines.
    m_downloadID.reset();
    m_downloadTask.release();
    if (const QString *file = std::get_if<QString>(&result)) {
        setDownloadStatus(DownloadStatus{DownloadStatus::ready, *file, {}});
        return;
    }
    const QString own = updateDownloadErrorText(std::get<UpdateDownloadError>(result));
    // An error with a text of its own shows that text; one without gets the general message.
    setDownloadStatus(DownloadStatus{DownloadStatus::failed, {}, own.isEmpty() ? downloadFailedText : own});
}

void UpdateController::openSavedImage(const QUuid &id, std::optional<UpdateDownloadError> error)
{
    if (m_downloadID != id)
        return;
    m_downloadID.reset();
    m_downloadTask.release();
    if (error) {
        // The status leaves ready and the path is dropped, so the next press downloads the image
        // anew and doesn't verify the same file again.
        setDownloadStatus(DownloadStatus{DownloadStatus::failed, {}, savedDownloadChangedText});
        return;
    }
    // The image is shown in its folder, never run.
    if (!m_services.openURL(QUrl::fromLocalFile(QFileInfo(m_downloadStatus.file).absolutePath()))) {
        // Only the link error is set. The download stays ready, so another press verifies the
        // image and tries to open the folder again.
        setLinkError(imageOpenFailedText);
        return;
    }
    setLinkError(std::nullopt);
    // The offer stands until the new version is installed, so the reminder is put off now that the
    // user has the image.
    if (m_release)
        postpone(*m_release);
    setPrompt(std::nullopt);
}

QString UpdateController::downloadButtonTitle() const
{
    switch (m_downloadStatus.kind) {
    case DownloadStatus::idle:
        return QStringLiteral("Download ") + (m_release ? m_release->version : QString());
    case DownloadStatus::downloading:
        return QStringLiteral("Downloading\u2026");
    case DownloadStatus::ready:
        return QStringLiteral("Open AppImage");
    case DownloadStatus::failed:
        return QStringLiteral("Retry Download");
    }
    // Reached only by a value outside the enumerators above.
    return QString();
}

void UpdateController::openReleaseNotes(bool current)
{
    std::optional<QUrl> url;
    if (current)
        url = currentReleaseNotesURL();
    else if (m_release)
        url = QUrl(m_release->releaseNotesURL);
    // Without an address, as when there is no release, nothing opens and no error is shown.
    if (url)
        open(*url, browserFailedText);
}

std::optional<QUrl> UpdateController::currentReleaseNotesURL() const
{
    // The path is built from the version, so one that doesn't parse gives no address.
    if (!UpdateVersion::parse(m_installedVersion))
        return std::nullopt;
    // Strict mode makes a malformed address invalid, where Qt's tolerant mode would try to correct
    // it.
    const QUrl url(m_services.origin + UpdateRelease::releaseNotesPath(m_installedVersion), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void UpdateController::openDownloadWebsite()
{
    open(QUrl(m_services.origin + QStringLiteral("/#download")), browserFailedText);
}

void UpdateController::open(const QUrl &url, const QString &failureText)
{
    // A success also clears the message left by an earlier failure.
    if (m_services.openURL(url))
        setLinkError(std::nullopt);
    else
        setLinkError(failureText);
}

void UpdateController::setStatus(Status status)
{
    // As in the setters below, an equal value emits nothing, and the member changes before the
    // signal, so a handler that reads it back sees the new value.
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void UpdateController::setRelease(std::optional<UpdateRelease> release)
{
    if (m_release == release)
        return;
    m_release = std::move(release);
    Q_EMIT releaseChanged();
}

void UpdateController::setPrompt(std::optional<Prompt> prompt)
{
    if (m_prompt == prompt)
        return;
    m_prompt = std::move(prompt);
    Q_EMIT promptChanged();
}

void UpdateController::setLinkError(std::optional<QString> error)
{
    if (m_linkError == error)
        return;
    m_linkError = std::move(error);
    Q_EMIT linkErrorChanged();
}

void UpdateController::setDownloadStatus(DownloadStatus status)
{
    if (m_downloadStatus == status)
        return;
    m_downloadStatus = std::move(status);
    Q_EMIT downloadStatusChanged();
}

} // namespace quenmira
