#pragma once

#include "settingswindows/DailyCycleWindowProtocol.h"
#include "settingswindows/PageScriptSink.h"

#include <QJsonValue>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QStringList>

namespace quenmira {

// Quenmira's end of the process that shows the daily-cycle window: starts it, sends it the page
// bridge's scripts and "raise" on its standard input, and reads on its standard output what the
// page and the window report. Its standard error goes to Quenmira's. Nothing here waits for the
// process, except the destructor at quit, briefly.
class DailyCycleWindowProcess : public QObject, public PageScriptSink
{
    Q_OBJECT
public:
    explicit DailyCycleWindowProcess(QObject *parent = nullptr);
    // A process still running has its input closed, which ends it; one that does not end within
    // 3 s is killed.
    ~DailyCycleWindowProcess() override;

    // Starts the program once; a failure to start is reported by ended() on a later turn.
    void start(const QString &program, const QStringList &arguments);
    // Asks the window to come up again on the screen under the pointer.
    void raise();
    qint64 processId() const { return m_process->processId(); }
    bool hasEnded() const { return m_ended; }

    // PageScriptSink: sends the script when it is one of the page bridge's calls; any other text
    // is dropped with a logged error.
    void evaluateScript(const QString &script) override;
    // Stops sending and delivering, and closes the process's input: it ends.
    void detachFromPage() override;

Q_SIGNALS:
    void pageLoaded();
    void pageMessage(const QJsonValue &body);
    // Where the window was when it closed.
    void windowClosed(const QRect &frame);
    // The process ended (or never started); emitted once.
    void ended();

private:
    void readOutput();
    void handleLine(const JsonLineSplitter::Piece &piece);
    void send(const QByteArray &line);
    void finish();

    QProcess *m_process;
    JsonLineSplitter m_splitter;
    QString m_program;
    bool m_detached = false;
    bool m_ended = false;
};

} // namespace quenmira
