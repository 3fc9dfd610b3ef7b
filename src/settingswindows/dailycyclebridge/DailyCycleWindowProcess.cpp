/*
 * Runs the window's process and translates between its pipes and Qt signals. Outgoing calls become
 * protocol lines that pass through send(), which drops them once the process is detached or over.
 * Incoming bytes go from readOutput() through the line splitter to handleLine(), which emits one
 * signal per valid event and counts the bad lines. An exit and a failed start both lead to
 * finish(), which settles the log and the failure reason before it emits ended(). Detaching
 * silences both directions, but output is still read and checked.
 */
#include "settingswindows/dailycyclebridge/DailyCycleWindowProcess.h"

#include "foundation/Logging.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <malloc.h>

namespace quenmira {

using namespace DailyCycleWindowProtocol;

namespace {

// Waits for each process until the deadline; true when all of them ended.
bool waitForAll(const QList<QProcess *> &processes, const QDeadlineTimer &deadline)
{
    // The deadline is shared, so several processes together wait no longer than one span; when it
    // has passed, the rest are only checked. The loop goes on after a failure, so that the others
    // are still reaped.
    bool all = true;
    for (QProcess *process : processes)
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(int(deadline.remainingTime())))
            all = false;
    return all;
}

// The start of a line as it is logged.
QByteArray shownLine(QByteArrayView line)
{
    // first() requires a length within the view, hence the minimum. The copy also ends in a zero
    // byte, which the view does not and which %s needs.
    return line.first(std::min<qsizetype>(200, line.size())).toByteArray();
}

QList<QProcess *> stillRunning(const QList<QProcess *> &processes)
{
    // A fresh list for each stage, so the next signal goes only to processes that outlived the
    // last one.
    QList<QProcess *> running;
    for (QProcess *process : processes)
        if (process->state() != QProcess::NotRunning)
            running << process;
    return running;
}

} // namespace

DailyCycleWindowProcess::DailyCycleWindowProcess(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_process(new QProcess(this))
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &DailyCycleWindowProcess::readOutput);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Takes what is left in the pipe before finish(), so that events written just before the
        // exit are still delivered and count as reported.
        readOutput();
        std::optional<QString> error;
        // Tested first, because the kill() in send() also arrives here as a crash exit and would
        // be reported as one.
        if (m_endedForNotReading) {
            error = QStringLiteral("its process stopped reading what Quenmira sent and was ended");
        } else if (status == QProcess::CrashExit) {
            // A crash's exit code is the signal that ended the process.
            error = QStringLiteral("its process crashed (signal %1, %2)")
                        .arg(exitCode)
                        .arg(QString::fromLocal8Bit(::strsignal(exitCode)));
            qCCritical(lcLifecycle, "The daily-cycle window's process %s crashed (signal %d)", qUtf8Printable(m_program),
                       exitCode);
        } else if (exitCode != 0) {
            error = QStringLiteral("its process ended with status %1").arg(exitCode);
            qCCritical(lcLifecycle, "The daily-cycle window's process %s ended with status %d",
                       qUtf8Printable(m_program), exitCode);
        }
        finish(error);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start comes without finished(). A crash raises both signals and is handled
        // above.
        if (error != QProcess::FailedToStart)
            return;
        // Copied now, since finish() runs on a later turn. simplified() folds line breaks, which
        // keeps the reason on one line.
        const QString reason = m_process->errorString().simplified();
        qCCritical(lcLifecycle, "The daily-cycle window could not be started: %s: %s", qUtf8Printable(m_program),
                   qUtf8Printable(reason));
        // Never from inside start(): whoever started it sees the end on a later turn.
        QTimer::singleShot(0, this, [this, reason] {
            finish(QStringLiteral("its program %1 could not be started (%2)").arg(m_program, reason));
        });
    });
}

// The process is deleted by hand because QObject would delete its child only after this body, too
// late for malloc_trim() to give that memory back.
DailyCycleWindowProcess::~DailyCycleWindowProcess()
{
    endAtQuit({this});
    // What the process's output and input held (a flood included) goes back to the system.
    delete m_process;
    ::malloc_trim(0);
}

// Each stage signals all the processes first and then waits for them together, so they shut down
// side by side. The three spans add up to 450 ms (200 + 150 + 100), however many processes there
// are.
void DailyCycleWindowProcess::endAtQuit(const QList<DailyCycleWindowProcess *> &processes)
{
    QList<QProcess *> running;
    for (DailyCycleWindowProcess *process : processes) {
        // waitForFinished() can emit the process's signals while it waits. Disconnecting first
        // keeps them from reaching an owner that may be in its destructor, so ended() does not
        // follow from here either.
        process->m_process->disconnect(process);
        process->m_badLineSummary.cancel();
        if (process->m_process->state() != QProcess::NotRunning)
            running << process->m_process;
    }
    if (running.isEmpty())
        return;
    // Its input closed, a window process ends by itself.
    for (QProcess *process : running)
        process->closeWriteChannel();
    if (waitForAll(running, QDeadlineTimer(quitGraceMs)))
        return;
    running = stillRunning(running);
    for (QProcess *process : running)
        process->terminate();
    if (waitForAll(running, QDeadlineTimer(quitTerminateMs)))
        return;
    running = stillRunning(running);
    for (QProcess *process : running) {
        // Logged before the kill, while the process still has an id.
        qCCritical(lcLifecycle, "The daily-cycle window's process %lld did not end at quit; it was killed",
                   process->processId());
        process->kill();
    }
    waitForAll(running, QDeadlineTimer(quitKillMs));
}

void DailyCycleWindowProcess::start(const QString &program, const QStringList &arguments)
{
    // Kept for the log, and set before the start because a failure can be signalled from inside
    // it.
    m_program = program;
    m_process->start(program, arguments);
}

void DailyCycleWindowProcess::raise()
{
    send(raiseLine());
}

void DailyCycleWindowProcess::evaluateScript(const QString &script)
{
    // The same check that parseCommand() makes on reading, so a line it would refuse is never
    // written.
    if (!isPageBridgeCall(script)) {
        qCCritical(lcLifecycle, "A script for the daily-cycle page was not sent: it is not one of the page's calls: %s",
                   qUtf8Printable(script.left(80)));
        return;
    }
    send(scriptLine(script));
}

void DailyCycleWindowProcess::detachFromPage()
{
    if (m_detached)
        return;
    // Set before the channel is closed, so send() writes nothing more. A second call returns
    // above.
    m_detached = true;
    if (m_process->state() != QProcess::NotRunning)
        m_process->closeWriteChannel();
}

void DailyCycleWindowProcess::send(const QByteArray &line)
{
    if (m_detached || m_ended || m_endedForNotReading || m_process->state() == QProcess::NotRunning)
        return;
    const qint64 queued = m_process->bytesToWrite();
    // The new line counts too, so the cap is never passed: exactly maximumQueuedBytes may wait,
    // one byte more ends the process.
    if (queued + line.size() > maximumQueuedBytes) {
        // A window that reads nothing would otherwise keep all of it here.
        qCCritical(lcLifecycle,
                   "The daily-cycle window's process has not read the last %lld bytes sent to it; it is ended", queued);
        // Set before kill(), because the finished handler reads it to choose the reason. Until
        // then it also stops further sends and a second log line.
        m_endedForNotReading = true;
        m_process->kill();
        return;
    }
    // Buffered by QProcess and written as the pipe takes it.
    m_process->write(line);
}

void DailyCycleWindowProcess::readOutput()
{
    // The lines are handled where they lie in what was read; nothing is copied per line.
    const QByteArray bytes = m_process->readAllStandardOutput();
    // The view passed on is valid only during the call: it points into bytes or into the
    // splitter's own buffer.
    m_splitter.append(QByteArrayView(bytes), [this](QByteArrayView line, bool tooLong) { handleLine(line, tooLong); });
}

void DailyCycleWindowProcess::handleLine(QByteArrayView line, bool tooLong)
{
    if (tooLong) {
        if (!countBadLine())
            qCCritical(lcLifecycle, "The daily-cycle window sent a line longer than %lld bytes; it was dropped: %s…",
                       qint64(maximumLineLength), line.toByteArray().constData());
        return;
    }
    // An empty line is skipped without counting as a bad one.
    if (line.isEmpty())
        return;
    // fromRawData() wraps the view without copying it, so this array must not outlive the call.
    const Parsed<Event> parsed = parseEvent(QByteArray::fromRawData(line.data(), line.size()));
    if (!parsed.value) {
        if (!countBadLine())
            qCCritical(lcLifecycle, "The daily-cycle window sent a line that was dropped, %s: %s",
                       qUtf8Printable(parsed.error), shownLine(line).constData());
        return;
    }
    // Set before the detached test: a window that reported after being detached still counts as
    // opened, so no failure before opening is recorded for it.
    m_reported = true;
    if (m_detached)
        return;
    switch (parsed.value->kind) {
    case Event::Kind::pageLoaded:
        Q_EMIT pageLoaded();
        break;
    case Event::Kind::pageMessage:
        Q_EMIT pageMessage(parsed.value->body);
        break;
    case Event::Kind::windowMoved:
        Q_EMIT windowMoved(parsed.value->window);
        break;
    case Event::Kind::windowClosed:
        Q_EMIT windowClosed(parsed.value->window);
        break;
    case Event::Kind::quit:
        Q_EMIT quitRequested();
        break;
    }
}

// Ten bad lines within one interval give one full log line and a count of nine: the first arms the
// summary, the others find it pending.
bool DailyCycleWindowProcess::countBadLine()
{
    if (m_badLineSummary.isPending()) {
        ++m_unloggedBadLines;
        return true;
    }
    m_badLineSummary = m_scheduler.after(badLineSummaryInterval, [this] { summarizeBadLines(); });
    return false;
}

void DailyCycleWindowProcess::summarizeBadLines()
{
    if (m_unloggedBadLines == 0)
        return; // a quiet interval ends the burst
    qCCritical(lcLifecycle, "…and %lld more bad lines from the daily-cycle window", m_unloggedBadLines);
    m_unloggedBadLines = 0;
    // Armed again while bad lines keep coming. After an interval without any it is not, so the
    // next bad line opens a new burst and is logged in full.
    m_badLineSummary = m_scheduler.after(badLineSummaryInterval, [this] { summarizeBadLines(); });
}

void DailyCycleWindowProcess::finish(const std::optional<QString> &error)
{
    if (m_ended)
        return;
    // Done before the summary is cancelled, because countBadLine() may arm it or add this line to
    // the count that is logged next.
    if (const std::optional<JsonLineSplitter::Piece> rest = m_splitter.finish(); rest && !countBadLine())
        qCCritical(lcLifecycle, "The daily-cycle window's last line was cut off and dropped: %s",
                   shownLine(rest->line).constData());
    m_badLineSummary.cancel();
    if (m_unloggedBadLines > 0)
        qCCritical(lcLifecycle, "…and %lld more bad lines from the daily-cycle window", m_unloggedBadLines);
    m_unloggedBadLines = 0;
    // Stored before ended() is emitted, so a slot can already read the reason. After a valid line
    // the window did open, and the error is left to the log.
    if (error && !m_reported)
        m_failureBeforeOpening = error;
    m_ended = true;
    Q_EMIT ended();
}

} // namespace quenmira
