#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quenmira::testing {

void endWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
}

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent)
{
    const pid_t self = ::getpid();
    setChildProcessModifier([self] { endWithParent(self); });
}

bool waitForEnd(QProcess &process, int timeoutMs)
{
    return QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

XvfbServer::XvfbServer(const QStringList &screens) : m_screens(screens)
{
    start(QString());
}

bool XvfbServer::restart()
{
    const QString display = m_display;
    m_process.terminate();
    if (!m_process.waitForFinished(kStepTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStepTimeoutMs);
    }
    m_display.clear();
    start(display);
    if (isRunning() && m_display != display)
        m_error = QStringLiteral("Xvfb started on %1, not on %2").arg(m_display, display);
    return isRunning() && m_display == display;
}

void XvfbServer::start(const QString &display)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe failed");
        return;
    }
    // Keep the write end open across exec for Xvfb to report its display number on.
    fcntl(fds[1], F_SETFD, 0);
    QStringList args{QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-noreset"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    if (!display.isEmpty())
        args.prepend(display);
    for (int i = 0; i < m_screens.size(); ++i)
        args << QStringLiteral("-screen") << QString::number(i) << m_screens.at(i);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("Xvfb"), args);
    const bool started = m_process.waitForStarted(kStepTimeoutMs);
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        m_error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
        return;
    }
    QByteArray number;
    char c;
    // Blocking read is fine here: this is test setup and Xvfb writes the number once it is ready.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(fds[0]);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb reported no display");
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
}

XvfbServer::~XvfbServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStepTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(kStepTimeoutMs);
        }
    }
}

QProcessEnvironment applicationEnvironment(const QString &display, const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    return env;
}

QString fakeTimeLibrary()
{
    QStringList candidates{QStringLiteral("/usr/lib/faketime/libfaketime.so.1")};
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString &dir : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << lib.filePath(dir + QStringLiteral("/faketime/libfaketime.so.1"));
    for (const QString &path : candidates)
        if (QFile::exists(path))
            return path;
    return {};
}

QString builtExecutable(const QString &name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("QUENMIRA_BINARY_DIR"));
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    return QDir(dir).absoluteFilePath(name);
}

} // namespace quenmira::testing
