/*
 * Carries out one exchange of request and reply through files in the inbox folder. send() checks
 * the folder, reads the token, starts the watcher and writes the request; after that,
 * checkForReply() and the timeout compete to end the exchange. Both paths fill m_outcome and set
 * m_finished before emitting finished(), and the one that comes later finds the flag and does
 * nothing.
 */
#include "automation/AutomationInboxClient.h"

#include "automation/AutomationFolder.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonDocument>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quenmira {

namespace {

// The most a reply file may hold; a larger one is not read.
constexpr qint64 maximumReplyBytes = 1 << 20;

// why must be a complete sentence, since the added text starts with a space and a new sentence.
QString noReplyText(const QString &why)
{
    return why + QStringLiteral(" Quenmira is not running, or its automation inbox is off.");
}

} // namespace

AutomationInboxClient::AutomationInboxClient(std::optional<QString> folder, Scheduler *scheduler, QObject *parent)
    : QObject(parent)
    , m_folder(folder.value_or(automationfolder::defaultDirectory()))
    , m_scheduler(scheduler ? *scheduler : defaultScheduler())
{
}

AutomationInboxClient::~AutomationInboxClient() = default;

void AutomationInboxClient::send(QuenmiraAutomationRequest request, Duration timeout)
{
    if (m_sent)
        return;
    // Set before the checks, so a failed attempt uses up the object too. Early failures emit
    // finished() inside this call, so listeners must be connected beforehand.
    m_sent = true;

    if (m_folder.isEmpty()) {
        fail(Failure::noRuntimeFolder, noReplyText(QStringLiteral("There is no runtime folder ($XDG_RUNTIME_DIR is not set).")));
        return;
    }
    // Looked at before opening: opening would create a missing folder.
    struct stat st {};
    const bool found = ::lstat(QFile::encodeName(m_folder).constData(), &st) == 0;
    // Only ENOENT means a missing folder; other lstat() errors, such as EACCES, end as notPrivate
    // below.
    if (!found && errno == ENOENT) {
        fail(Failure::noFolder,
             QStringLiteral("Quenmira is not running, or has not started its automation inbox (no folder %1).").arg(m_folder));
        return;
    }
    // As lstat() does not follow links, a link to a folder fails S_ISDIR. A mode of 0750 leaves
    // 050 under the mask and is refused; 0700 leaves 0.
    if (!found || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        fail(Failure::notPrivate, noReplyText(QStringLiteral("%1 is not Quenmira's private automation folder.").arg(m_folder)));
        return;
    }
    const automationfolder::ReadResult token =
        automationfolder::readOwnRegularFile(m_folder + QStringLiteral("/token"), 4096, true);
    if (!token.data) {
        fail(Failure::tokenUnreadable,
             noReplyText(QStringLiteral("The token in %1 cannot be read (%2).").arg(m_folder, token.error)));
        return;
    }
    // Trimmed, so a final newline in the token file does not become part of the token.
    request.token = QString::fromUtf8(*token.data).trimmed();

    const QString id = canonicalUpperText(request.id);
    m_requestName = id + QStringLiteral(".request.json");
    m_replyName = id + QStringLiteral(".response.json");

    // Watched before writing, so that the reply cannot slip in unseen.
    m_watcher = new QFileSystemWatcher(this);
    if (!m_watcher->addPath(m_folder)) {
        fail(Failure::cannotWatch, QStringLiteral("%1 cannot be watched.").arg(m_folder));
        return;
    }
    QString why;
    m_inbox = RuntimeFolder::open(m_folder, &why);
    // Both steps report through why, so the message names whichever failed.
    if (!m_inbox
        || !m_inbox->writeFile(m_requestName, QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact), &why)) {
        fail(Failure::cannotWrite, noReplyText(QStringLiteral("The request cannot be written: %1.").arg(why)));
        return;
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &AutomationInboxClient::checkForReply);
    m_timeout = m_scheduler.after(timeout, [this, timeout] { timeOut(timeout); });
    // This look needs no notice from the watcher, so a reply already in the folder is found as
    // well.
    m_firstLook = m_scheduler.after(Duration(0), [this] { checkForReply(); });
}

void AutomationInboxClient::checkForReply()
{
    // Removing the reply below changes the folder again, so the watcher can call once more after
    // the end. m_inbox is empty until send() has opened the folder.
    if (!m_inbox || m_finished)
        return;
    const automationfolder::ReadResult read =
        automationfolder::readOwnRegularFile(m_folder + QLatin1Char('/') + m_replyName, maximumReplyBytes);
    if (!read.data)
        return; // not there yet, or not a file Quenmira wrote
    m_inbox->removeFile(m_replyName);
    m_outcome.replyText = *read.data;
    // A reply that cannot be decoded still ends the exchange without a failure: replyText is set
    // and reply is empty.
    m_outcome.reply = QuenmiraAutomationResponse::fromJsonText(*read.data);
    m_finished = true;
    m_timeout.cancel();
    Q_EMIT finished();
}

void AutomationInboxClient::timeOut(Duration timeout)
{
    if (m_finished)
        return;
    // m_inbox is set here, because the timeout is scheduled only after the request was written.
    m_inbox->removeFile(m_requestName);
    fail(Failure::timedOut,
         noReplyText(QStringLiteral("No reply came within %1 s.").arg(QString::number(double(timeout.count()) / 1000.0))));
}

// Ends the exchange without a reply. send() gets here before either call is scheduled, timeOut()
// afterwards.
void AutomationInboxClient::fail(Failure failure, const QString &text)
{
    m_outcome.failure = failure;
    m_outcome.failureText = text;
    m_finished = true;
    m_timeout.cancel();
    m_firstLook.cancel();
    Q_EMIT finished();
}

} // namespace quenmira
