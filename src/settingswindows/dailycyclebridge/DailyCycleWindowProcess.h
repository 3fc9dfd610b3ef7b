#pragma once

#include "foundation/Scheduler.h"
#include "settingswindows/dailycyclebridge/DailyCycleWindowProtocol.h"
#include "settingswindows/dailycyclebridge/PageScriptSink.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace quenmira {

// Quenmira's end of the process that shows the daily-cycle window: starts it, sends it the page
// bridge's scripts and "raise" on its standard input, and reads on its standard output what the
// page and the window report. Its standard error goes to Quenmira's. Nothing here waits for the
// process, except the end at quit, for half a second at most.
//
// A window process is kept within bounds whatever it does: what waits to be written to its input
// is capped (past maximumQueuedBytes it is ended, with one logged line), and the lines it sends
// that fail the check are logged a burst at a time (the first with its reason, then a count every
// badLineSummaryInterval while more come, and at its end).
class DailyCycleWindowProcess : public QObject, public PageScriptSink
{
    Q_OBJECT
public:
    // Room for a full line of the protocol's longest beyond one more: only a process that stopped
    // reading ever has this much waiting.
    static constexpr qint64 maximumQueuedBytes = 2 * DailyCycleWindowProtocol::maximumLineLength;
    static constexpr Duration badLineSummaryInterval{2000};
    // How long the end at quit waits for the process after closing its input, after SIGTERM and
    // after SIGKILL (it is reaped in that last span).
    static constexpr int quitGraceMs = 200;
    static constexpr int quitTerminateMs = 150;
    static constexpr int quitKillMs = 100;

    explicit DailyCycleWindowProcess(Scheduler &scheduler = defaultScheduler(), QObject *parent = nullptr);
    // A process still running is ended as by endAtQuit().
    ~DailyCycleWindowProcess() override;

    // Ends the running processes together, without delivering anything more from them: their
    // input is closed, those still running after quitGraceMs get SIGTERM, and those still running
    // quitTerminateMs later are killed and reaped. Returns within about half a second.
    static void endAtQuit(const QList<DailyCycleWindowProcess *> &processes);

    // Starts the program once; a failure to start is reported by ended() on a later turn.
    void start(const QString &program, const QStringList &arguments);
    // Asks the window to come up again on the screen under the pointer.
    void raise();
    qint64 processId() const { return m_process->processId(); }
    bool hasEnded() const { return m_ended; }
    // Once ended: why the window never opened, when the process could not start, or ended with an
    // error (a failing status, a crash, or ended here) before it reported anything; one line.
    std::optional<QString> failureBeforeOpening() const { return m_failureBeforeOpening; }

    // PageScriptSink: sends the script when it is one of the page bridge's calls; any other text
    // is dropped with a logged error.
    void evaluateScript(const QString &script) override;
    // Stops sending and delivering, and closes the process's input: it ends.
    void detachFromPage() override;

Q_SIGNALS:
    void pageLoaded();
    void pageMessage(const QJsonValue &body);
    // Where the window is after a move came to rest.
    void windowMoved(const quenmira::SettingsWindowFrame &window);
    // Where the window was when it closed.
    void windowClosed(const quenmira::SettingsWindowFrame &window);
    // The user asked to quit Quenmira from the window.
    void quitRequested();
    // The process ended (or never started); emitted once.
    void ended();

private:
    void readOutput();
    void handleLine(QByteArrayView line, bool tooLong);
    // Counts a bad line into the current burst: false when it opens one and is to be logged.
    bool countBadLine();
    void summarizeBadLines();
    void send(const QByteArray &line);
    void finish(const std::optional<QString> &error);

    Scheduler &m_scheduler;
    QProcess *m_process;
    JsonLineSplitter m_splitter;
    QString m_program;
    bool m_detached = false;
    bool m_ended = false;
    // Set once a line passed the check: the window is up.
    bool m_reported = false;
    // Set when the process was ended here because it stopped reading its input.
    bool m_endedForNotReading = false;
    std::optional<QString> m_failureBeforeOpening;
    // The bad lines of the current burst counted but not yet logged; the burst lasts while its
    // summary call waits.
    qint64 m_unloggedBadLines = 0;
    ScheduledCall m_badLineSummary;
};

} // namespace quenmira
