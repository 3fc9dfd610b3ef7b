#include "automation/AutomationCommandInbox.h"

#include "automation/QuenmiraAutomationService.h"
#include "display/DisplayScope.h"
#include "foundation/UserDefaults.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmira {

Q_LOGGING_CATEGORY(lcAutomation, "Automation")

namespace {

const QString accessKey = QStringLiteral("automation.agentAccessEnabled");
const QString requestSuffix = QStringLiteral(".request.json");
const QString responseSuffix = QStringLiteral(".response.json");

// The folder's entry names in byte order (not locale-aware, not numeric); nothing when it cannot be
// listed.
std::optional<QList<QByteArray>> listNames(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The lock a copy holds while it serves the requests of its display: the canonical name with ':'
// as '_' (":1" is ".display-_1.lock") and every character but letters, digits, '.' and '-' as %XX,
// so that no two names share a lock ("_1", which is no display, is not ":1").
QString displayLockName(const QString &canonicalDisplay)
{
    QByteArray name = ".display-";
    for (const char c : canonicalDisplay.toUtf8()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            name += c;
        else if (c == ':')
            name += '_';
        else
            name += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(name + ".lock");
}

// The lock of the copy that serves the requests naming no display.
const QString unaddressedLockName = QStringLiteral(".unaddressed.lock");

std::optional<QString> utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

AutomationCommandInbox::AutomationCommandInbox(QuenmiraAutomationService *service, UserDefaults &userDefaults,
                                               std::optional<QString> directory, Scheduler *scheduler, Clock clock,
                                               QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_userDefaults(userDefaults)
    , m_scheduler(scheduler ? *scheduler : defaultScheduler())
    , m_clock(clock ? std::move(clock) : systemClock())
    , m_directory(directory.value_or(automationfolder::defaultDirectory()))
    , m_isEnabled(userDefaults.boolValue(accessKey).value_or(false))
{
    removeFile = [this](const QString &name) { return m_folder && m_folder->removeFile(name); };
    // A settings file read only after start holds the switch in use from then on.
    connect(&m_userDefaults, &UserDefaults::valuesReloaded, this, [this](const QStringList &keys) {
        if (!keys.contains(accessKey))
            return;
        const bool enabled = m_userDefaults.boolValue(accessKey).value_or(false);
        if (enabled == m_isEnabled)
            return;
        m_isEnabled = enabled;
        Q_EMIT isEnabledChanged(enabled);
    });
}

AutomationCommandInbox::~AutomationCommandInbox() = default;

void AutomationCommandInbox::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled) {
        // While the settings file is unread, the switch chosen as shown is the user's all the
        // same: written, it wins over the file's once the file is read.
        if (m_userDefaults.isFileUnread())
            m_userDefaults.setBool(accessKey, enabled);
        return;
    }
    m_isEnabled = enabled;
    m_userDefaults.setBool(accessKey, enabled);
    Q_EMIT isEnabledChanged(enabled);
}

void AutomationCommandInbox::setDisplay(const QString &displayName)
{
    m_display = displayName.isEmpty() ? QString() : DisplayScope::canonicalDisplayName(displayName);
}

void AutomationCommandInbox::start()
{
    if (m_started)
        return;
    m_started = true;
    if (auto reason = prepareFolderAndToken()) {
        m_offReason = *reason;
        qCWarning(lcAutomation, "The automation inbox is off: %s", qUtf8Printable(*reason));
        Q_EMIT offReasonChanged(m_offReason);
        return;
    }
    m_watcher = new QFileSystemWatcher(this);
    if (!m_watcher->addPath(m_directory)) {
        delete m_watcher;
        m_watcher = nullptr;
        m_offReason = QStringLiteral("%1 cannot be watched").arg(m_directory);
        qCWarning(lcAutomation, "The automation inbox is off: %s", qUtf8Printable(m_offReason));
        Q_EMIT offReasonChanged(m_offReason);
        return;
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { processRequests(); });
    if (!m_display.isEmpty()) {
        const bool servesDisplay = holdDisplayLock();
        RuntimeFolder::LockOutcome outcome;
        m_unaddressedLock = m_folder->tryLock(unaddressedLockName, &outcome);
        if (servesDisplay)
            qCInfo(lcAutomation, "The automation inbox serves requests for display %s%s", qUtf8Printable(m_display),
                   m_unaddressedLock ? " and requests that name no display" : "");
        else if (m_unaddressedLock)
            qCInfo(lcAutomation, "The automation inbox serves requests that name no display");
    }
    // Requests left from long ago (their clients ended) are removed before any is carried out.
    removeUncollectedFiles();
    processRequests();
}

bool AutomationCommandInbox::holdDisplayLock()
{
    if (m_displayLock)
        return true;
    RuntimeFolder::LockOutcome outcome;
    QString why;
    m_displayLock = m_folder->tryLock(displayLockName(m_display), &outcome, &why);
    const bool missedBefore = m_displayLockRetryDelay > Duration(0);
    if (m_displayLock) {
        m_displayLockRetry.cancel();
        if (missedBefore)
            qCInfo(lcAutomation, "The automation inbox now serves requests for display %s", qUtf8Printable(m_display));
        return true;
    }
    if (!missedBefore) {
        const QString reason = outcome == RuntimeFolder::LockOutcome::heldElsewhere
            ? QStringLiteral("another process holds their lock")
            : QStringLiteral("their lock cannot be taken (%1)").arg(why);
        qCWarning(lcAutomation, "The automation inbox does not serve requests for display %s yet: %s; it tries again",
                  qUtf8Printable(m_display), qUtf8Printable(reason));
    }
    if (!m_displayLockRetry.isPending()) {
        m_displayLockRetryDelay = missedBefore ? std::min(m_displayLockRetryDelay * 2, Duration(1000))
                                               : Duration(100);
        // Requests that waited for the lock are answered as soon as it is held.
        m_displayLockRetry = m_scheduler.after(m_displayLockRetryDelay, [this] {
            if (holdDisplayLock())
                processRequests();
        });
    }
    return false;
}

bool AutomationCommandInbox::serves(const std::optional<QuenmiraAutomationRequest> &request)
{
    if (m_display.isEmpty())
        return true;
    const QString meant = request && request->display && !request->display->isEmpty()
        ? DisplayScope::canonicalDisplayName(*request->display)
        : QString();
    if (!meant.isEmpty() && meant == m_display)
        return holdDisplayLock();
    // Requests of no display (and those that cannot be read) go to one copy, the first to take the
    // role; it is taken over when that copy has ended.
    if (!m_unaddressedLock) {
        RuntimeFolder::LockOutcome outcome;
        m_unaddressedLock = m_folder->tryLock(unaddressedLockName, &outcome);
        if (!m_unaddressedLock)
            return false;
        qCInfo(lcAutomation, "The automation inbox now also serves requests that name no display");
    }
    // A display where no copy runs: answered here rather than never.
    return meant.isEmpty() || !m_folder->isLockHeld(displayLockName(meant));
}

std::optional<QString> AutomationCommandInbox::prepareFolderAndToken()
{
    if (m_directory.isEmpty())
        return QStringLiteral("there is no runtime folder ($XDG_RUNTIME_DIR is not set)");
    // The folder and, for the default one, Quenmira's runtime folder above it: both private to
    // this user (created 0700 when absent), never links.
    QString why;
    if (m_directory == automationfolder::defaultDirectory()) {
        const std::optional<RuntimeFolder> runtime = RuntimeFolder::open(RuntimeFolder::runtimePath(), &why);
        if (!runtime)
            return QStringLiteral("%1 cannot be used: %2").arg(RuntimeFolder::runtimePath(), why);
        m_folder = runtime->subfolder(QStringLiteral("automation"), &why);
    } else {
        m_folder = RuntimeFolder::open(m_directory, &why);
    }
    if (!m_folder)
        return QStringLiteral("%1 cannot be used: %2").arg(m_directory, why);

    // Two copies starting together agree on one token: the second waits for the first to write it.
    const std::unique_ptr<RuntimeFolder::Lock> tokenLock = m_folder->lock(QStringLiteral(".token.lock"));
    // An existing token is adopted only from a private regular file of this user.
    const automationfolder::ReadResult read = automationfolder::readOwnRegularFile(tokenPath(), 4096, true);
    if (read.data) {
        if (const std::optional<QString> text = utf8(*read.data)) {
            const QString trimmed = text->trimmed();
            if (!trimmed.isEmpty()) {
                m_token = trimmed;
                return std::nullopt;
            }
        }
    }
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    if (!m_folder->writeFile(QStringLiteral("token"), fresh.toUtf8() + '\n', &why)) {
        m_folder.reset();
        return QStringLiteral("the token cannot be written: %1").arg(why);
    }
    m_token = fresh;
    return std::nullopt;
}

void AutomationCommandInbox::processRequests()
{
    if (m_token.isEmpty())
        return;
    const std::optional<QList<QByteArray>> names = listNames(m_directory);
    if (!names)
        return;

    QList<QString> requests;
    bool replies = false;
    for (const QByteArray &raw : *names) {
        if (raw.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(raw);
        if (name.endsWith(requestSuffix))
            requests.append(name);
        else if (name.endsWith(responseSuffix))
            replies = true;
    }
    // Forget answered requests that are gone.
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        if (!requests.contains(it.key()))
            it = m_answered.erase(it);
        else
            ++it;
    }
    for (const QString &name : std::as_const(requests))
        process(name);
    // A file that appeared just now reaches the age of removal one lifetime from now; a pending
    // look comes no later than that (it is due for an older file).
    if ((replies || !requests.isEmpty()) && !m_uncollectedSweep.isPending())
        m_uncollectedSweep = m_scheduler.after(uncollectedLifetime, [this] { removeUncollectedFiles(); });
}

void AutomationCommandInbox::removeUncollectedFiles()
{
    m_uncollectedSweep.cancel();
    if (!m_folder)
        return;
    const std::optional<QList<QByteArray>> names = listNames(m_directory);
    if (!names)
        return;
    const qint64 nowMs = m_clock().toMSecsSinceEpoch();
    const qint64 lifetimeMs = Duration(uncollectedLifetime).count();
    std::optional<qint64> nextDueMs;
    int removed = 0;
    for (const QByteArray &raw : *names) {
        if (raw.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(raw);
        if (!name.endsWith(requestSuffix) && !name.endsWith(responseSuffix))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(m_directory + QLatin1Char('/') + name).constData(), &st) != 0
            || S_ISDIR(st.st_mode))
            continue;
        const qint64 ageMs = nowMs - (qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        if (ageMs < lifetimeMs) {
            nextDueMs = std::min(nextDueMs.value_or(lifetimeMs), lifetimeMs - ageMs);
        } else if (removeFile(name)) {
            m_answered.remove(name);
            ++removed;
        }
    }
    if (removed > 0)
        qCInfo(lcAutomation, "Removed %d request and reply %s that no one took within a minute", removed,
               removed == 1 ? "file" : "files");
    // At most once a second, and at least once a lifetime while files wait (a file changed in the
    // future by the wall clock is looked at again a lifetime later).
    if (nextDueMs)
        m_uncollectedSweep = m_scheduler.after(std::clamp(Duration(*nextDueMs), Duration(1000), Duration(lifetimeMs)),
                                               [this] { removeUncollectedFiles(); });
}

QByteArray AutomationCommandInbox::refusal(const QUuid &id, const QString &code, const QString &message) const
{
    QuenmiraAutomationResponse response;
    response.id = id;
    response.success = false;
    response.message = message;
    response.status = m_service->status();
    response.error = code;
    return response.toJsonText();
}

void AutomationCommandInbox::process(const QString &name)
{
    const QString path = m_directory + QLatin1Char('/') + name;
    const std::optional<automationfolder::FileStamp> stamp = automationfolder::stampOf(path);
    if (!stamp)
        return; // gone since the listing
    const auto answered = m_answered.constFind(name);
    if (answered != m_answered.cend() && *answered == *stamp)
        return; // answered once already; it could not be removed
    m_answered.remove(name);

    const QString replyName = name.chopped(requestSuffix.size()) + responseSuffix;
    const automationfolder::ReadResult read = automationfolder::readOwnRegularFile(path, maximumRequestBytes);
    if (!read.data && !automationfolder::stampOf(path))
        return; // gone since the listing
    const std::optional<QuenmiraAutomationRequest> request =
        read.data ? QuenmiraAutomationRequest::fromJsonText(*read.data) : std::nullopt;
    if (!serves(request))
        return; // for the copy of another display

    QByteArray reply;
    if (!request) {
        reply = refusal(QUuid::createUuid(), automationrefusal::invalidRequestCode(),
                        automationrefusal::invalidRequestMessage());
    } else if (!request->token
               || !automationfolder::constantTimeEquals(request->token->toUtf8(), m_token.toUtf8())) {
        reply = refusal(request->id, automationrefusal::invalidTokenCode(), automationrefusal::invalidTokenMessage());
    } else if (!m_isEnabled) {
        reply = refusal(request->id, automationrefusal::agentAccessDisabledCode(),
                        automationrefusal::agentAccessDisabledMessage());
    } else {
        reply = m_service->execute(*request).toJsonText();
    }

    // Removed before the reply appears, so a client that sees its reply never finds its request
    // still standing.
    if (!removeFile(name))
        m_answered.insert(name, *stamp);
    writeReply(replyName, reply);
}

void AutomationCommandInbox::writeReply(const QString &name, const QByteArray &data)
{
    if (m_folder->writeFile(name, data))
        return;
    // The reply is kept and written again later: the command may already have taken effect, and
    // its client must learn what happened, not that the request was invalid.
    m_pendingReplies.erase(std::remove_if(m_pendingReplies.begin(), m_pendingReplies.end(),
                                          [&](const PendingReply &p) { return p.name == name; }),
                           m_pendingReplies.end());
    m_pendingReplies.append({name, data, 1});
    if (!m_retry.isPending())
        m_retry = m_scheduler.after(std::chrono::seconds(1), [this] { retryReplies(); });
}

void AutomationCommandInbox::retryReplies()
{
    int shortestWaitSeconds = 0;
    for (auto it = m_pendingReplies.begin(); it != m_pendingReplies.end();) {
        if (m_folder->writeFile(it->name, it->data)
            || ++it->attempts >= replyWriteAttempts) {
            it = m_pendingReplies.erase(it);
            continue;
        }
        const int wait = 1 << (it->attempts - 1);
        shortestWaitSeconds = shortestWaitSeconds == 0 ? wait : std::min(shortestWaitSeconds, wait);
        ++it;
    }
    if (!m_pendingReplies.isEmpty())
        m_retry = m_scheduler.after(std::chrono::seconds(shortestWaitSeconds), [this] { retryReplies(); });
}

} // namespace quenmira
