#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

namespace quenmira::testing {

// How long a test waits for a step whose speed it does not check: a process starting or ending, a
// line in its log, the ramps, a window being managed. A machine busy many times over slows any of
// them by seconds, so the bound is generous; each test's ctest timeout is well above it.
constexpr int kStepTimeoutMs = 60000;

// In a child between fork and exec: asks for SIGKILL when parent, the test process, ends, and ends
// at once when it has already ended. Call it after any change of user (which clears the request).
void endWithParent(pid_t parent);

// A QProcess whose program is killed when the test process ends, however it ends (a failed check,
// a crash, an abort, ctest's timeout): nothing a test starts outlives it. The test process must
// start it from its main thread (the request follows the thread that forked).
class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject *parent = nullptr);
};

// Waits for the process to end with the event loop running, so that stand-ins this test process
// serves keep answering meanwhile; false when it still runs after timeoutMs.
bool waitForEnd(QProcess &process, int timeoutMs = kStepTimeoutMs);

// A private Xvfb server for one test: started with -displayfd (so it picks a free display) and
// -noreset (so gamma ramps survive clients disconnecting); killed when the object goes away.
class XvfbServer
{
public:
    // screens: one "WxHxD" entry per screen, e.g. {"800x600x24", "1024x768x24"}.
    explicit XvfbServer(const QStringList &screens = {QStringLiteral("800x600x24"), QStringLiteral("1024x768x24")});
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Ends the server and starts a new one on the same display number (as when an X server dies
    // and the next one starts); false, with the reason in error(), when that could not be done.
    bool restart();

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N", or empty when the server did not start.
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    void start(const QString &display);

    QStringList m_screens;
    ChildProcess m_process;
    QString m_display;
    QString m_error;
};

// The environment of a quenmira process under test: this process's environment with the X display
// and a home of its own (settings under home/config, runtime files in home).
QProcessEnvironment applicationEnvironment(const QString &display, const QTemporaryDir &home);

// The preloaded library of the faketime package, or empty when it is not installed.
QString fakeTimeLibrary();

// Absolute path of a built executable (from QUENMIRA_BINARY_DIR, set by ctest).
QString builtExecutable(const QString &name);

} // namespace quenmira::testing
