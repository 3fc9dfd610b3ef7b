#include "app/QuenmiraApp.h"
#include "foundation/Logging.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLockFile>

#include <memory>

namespace {

// One Quenmira per user session: a second one would take the first one's dimmed ramps for the
// displays' own and dim them again. The lock lives in the per-user runtime folder and is released
// by the kernel when the holder ends, however it ends.
std::unique_ptr<QLockFile> takeInstanceLock(bool *alreadyRunning)
{
    *alreadyRunning = false;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir().mkpath(runtime + QStringLiteral("/quenmira")))
        return nullptr;
    auto lock = std::make_unique<QLockFile>(runtime + QStringLiteral("/quenmira/instance.lock"));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    *alreadyRunning = lock->error() == QLockFile::LockFailedError;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{if-critical}error: %{endif}%{message}"));
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(quenmira);
    Q_INIT_RESOURCE(automation);
    QApplication::setApplicationName(QStringLiteral("Quenmira"));
    QApplication::setApplicationVersion(QStringLiteral(QUENMIRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quenmira"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quenmira.svg")));

    bool alreadyRunning = false;
    const std::unique_ptr<QLockFile> instanceLock = takeInstanceLock(&alreadyRunning);
    if (alreadyRunning) {
        qCInfo(lcLifecycle, "Quenmira is already running in this session");
        return 0;
    }

    quenmira::QuenmiraApp app;
    return app.run();
}
