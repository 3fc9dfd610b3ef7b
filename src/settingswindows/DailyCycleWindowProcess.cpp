/*
 * Runs the daily-cycle window as a child process and turns its output into signals. Bytes from
 * standard output pass through the line splitter, complete lines are parsed into events, and an
 * event becomes pageLoaded, pageMessage or windowClosed. In the other direction, raise requests
 * and page scripts leave as lines through send(), which goes quiet once the page is detached or
 * the process has ended. A normal exit, a crash and a failed start all meet in finish(), which
 * emits ended().
 */
#include "settingswindows/DailyCycleWindowProcess.h"

#include "foundation/Logging.h"

#include <QTimer>

namespace quenmira {

using namespace DailyCycleWindowProtocol;

DailyCycleWindowProcess::DailyCycleWindowProcess(QObject *parent) : QObject(parent), m_process(new QProcess(this))
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &DailyCycleWindowProcess::readOutput);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Output can still be waiting when the process exits. It is read before finish(), so that
        // a last windowClosed comes before ended().
        readOutput();
        if (status == QProcess::CrashExit)
            qCCritical(lcLifecycle, "The daily-cycle window's process %s crashed", qUtf8Printable(m_program));
        else if (exitCode != 0)
            qCCritical(lcLifecycle, "The daily-cycle window's process %s ended with status %d",
                       qUtf8Printable(m_program), exitCode);
        finish();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits no finished() after a failed start, so that case needs its own way to
        // finish(). A crash raises an error here too, but finished() follows and logs it.
        if (error != QProcess::FailedToStart)
            return;
        qCCritical(lcLifecycle, "The daily-cycle window could not be started: %s: %s", qUtf8Printable(m_program),
                   qUtf8Printable(m_process->errorString()));
        // Never from inside start(): whoever started it sees the end on a later turn.
        QTimer::singleShot(0, this, &DailyCycleWindowProcess::finish);
    });
}

DailyCycleWindowProcess::~DailyCycleWindowProcess()
{
    // waitForFinished() below can emit signals; disconnecting first keeps them from running
    // handlers on an object being destroyed.
    m_process->disconnect(this);
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void DailyCycleWindowProcess::start(const QString &program, const QStringList &arguments)
{
    // Stored before the start because the error handler logs it and can run from inside
    // QProcess::start().
    m_program = program;
    m_process->start(program, arguments);
}

void DailyCycleWindowProcess::raise()
{
    send(raiseLine());
}

void DailyCycleWindowProcess::evaluateScript(const QString &script)
{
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
    m_detached = true;
    if (m_process->state() != QProcess::NotRunning)
        m_process->closeWriteChannel();
}

void DailyCycleWindowProcess::send(const QByteArray &line)
{
    if (m_detached || m_ended)
        return;
    // Buffered by QProcess and written as the pipe takes it.
    m_process->write(line);
}

void DailyCycleWindowProcess::readOutput()
{
    const QByteArray bytes = m_process->readAllStandardOutput();
    // One read can hold several lines or only part of one; the splitter keeps the unfinished rest
    // for the next read.
    for (const JsonLineSplitter::Piece &piece : m_splitter.append(bytes))
        handleLine(piece);
}

void DailyCycleWindowProcess::handleLine(const JsonLineSplitter::Piece &piece)
{
    if (piece.tooLong) {
        qCCritical(lcLifecycle, "The daily-cycle window sent a line longer than %lld bytes; it was dropped: %s…",
                   qint64(maximumLineLength), piece.line.constData());
        return;
    }
    if (piece.line.isEmpty())
        return;
    const Parsed<Event> parsed = parseEvent(piece.line);
    if (!parsed.value) {
        qCCritical(lcLifecycle, "The daily-cycle window sent a line that was dropped, %s: %s",
                   qUtf8Printable(parsed.error), piece.line.left(200).constData());
        return;
    }
    // Tested for each line, so a slot that detaches during one event also stops the remaining
    // lines of the same read. Malformed lines are still logged after detaching.
    if (m_detached)
        return;
    switch (parsed.value->kind) {
    case Event::Kind::pageLoaded:
        Q_EMIT pageLoaded();
        break;
    case Event::Kind::pageMessage:
        Q_EMIT pageMessage(parsed.value->body);
        break;
    case Event::Kind::windowClosed:
        Q_EMIT windowClosed(parsed.value->frame);
        break;
    }
}

void DailyCycleWindowProcess::finish()
{
    if (m_ended)
        return;
    if (const std::optional<JsonLineSplitter::Piece> rest = m_splitter.finish())
        qCCritical(lcLifecycle, "The daily-cycle window's last line was cut off and dropped: %s",
                   rest->line.left(200).constData());
    // Set before the signal, so that a slot of ended() already sees hasEnded() as true.
    m_ended = true;
    Q_EMIT ended();
}

} // namespace quenmira
