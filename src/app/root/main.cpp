#include "app/DisplayRequirement.h"
#include "app/root/QuenmiraApp.h"
#include "display/BaseTableJournalFolders.h"
#include "display/DisplayScope.h"
#include "foundation/CommandLineHelp.h"
#include "foundation/Logging.h"
#include "foundation/RuntimeFolder.h"
#include "platform/linux/SessionBusConnector.h"
#include "platform/linux/X11InstanceSelection.h"
#include "platform/linux/X11DisplayProbe.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <QIcon>
#include <QSysInfo>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// The command line: --help (also --help-all) and --version print and leave; Qt's own options
// (-platform, ...) are left to QApplication.
QCommandLineParser &commandLine()
{
    static QCommandLineParser parser;
    static bool built = false;
    if (!built) {
        built = true;
        parser.setApplicationDescription(
            QStringLiteral("Makes every screen gentler in the evening. Starting it again while it runs opens its "
                           "Advanced Settings window."));
        quenmira::commandlinehelp::addOptions(parser);
        parser.addVersionOption();
    }
    return parser;
}

// Answers the command line before any display is needed, wherever Quenmira runs: --help and
// --version print and leave (0), an unknown option or an argument says so (2); -1 to go on.
int answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    for (const QString &argument : std::as_const(arguments).mid(1)) {
        if (quenmira::commandlinehelp::isHelpArgument(argument)) {
            QTextStream(stdout) << quenmira::commandlinehelp::text(commandLine(), QStringLiteral("quenmira"));
            return 0;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            QTextStream(stdout) << QStringLiteral("quenmira %1\n").arg(QStringLiteral(QUENMIRA_VERSION));
            return 0;
        }
    }
    // Qt's own options are QApplication's to take, later.
    if (!commandLine().parse(quenmira::commandlinehelp::withoutQtGuiOptions(arguments))
        || !commandLine().positionalArguments().isEmpty()) {
        const QString error = commandLine().errorText().isEmpty()
            ? QStringLiteral("Unexpected argument: %1").arg(commandLine().positionalArguments().join(QLatin1Char(' ')))
            : commandLine().errorText();
        QTextStream(stderr) << error << QStringLiteral("\nTry quenmira --help.\n");
        return 2;
    }
    return -1;
}

// Asks the Quenmira that runs in this session to bring its Advanced Settings window forward, so a
// user without a tray can always get back to it by starting it again. Waits at most 5 s for the
// session bus and 5 s for the answer. False when the bus did not answer: Qt still waits for its
// daemon then, and the process must end without waiting for Qt.
bool askRunningInstanceToOpenAdvancedSettings()
{
    quenmira::SessionBusConnector connector;
    std::optional<QDBusConnection> bus;
    {
        QEventLoop loop;
        QObject::connect(&connector, &quenmira::SessionBusConnector::answered, &loop, [&](const QDBusConnection &answered) {
            bus = answered;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        connector.start();
        loop.exec();
    }
    if (!bus) {
        qCWarning(lcLifecycle, "The session bus does not answer: the running Quenmira cannot be asked to open Advanced Settings");
        return false;
    }
    if (!bus->isConnected()) {
        qCWarning(lcLifecycle, "There is no session bus to reach the running Quenmira");
        return true;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("app.quenmira.Quenmira"), QStringLiteral("/app/quenmira/Quenmira"),
        QStringLiteral("app.quenmira.Quenmira.Automation"), QStringLiteral("OpenAdvancedSettings"));
    QDBusPendingCallWatcher watcher(bus->asyncCall(call, 5000));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(6000, &loop, &QEventLoop::quit);
    loop.exec();
    if (watcher.isFinished() && !watcher.isError())
        qCInfo(lcLifecycle, "Asked the running Quenmira to open Advanced Settings");
    else
        qCWarning(lcLifecycle, "The running Quenmira did not answer: %s", qUtf8Printable(watcher.error().message()));
    return true;
}

// A second start asks the first one and ends; when the bus left it waiting, without waiting for Qt.
int endSecondStart()
{
    if (!askRunningInstanceToOpenAdvancedSettings()) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{if-critical}error: %{endif}%{message}"));
    QCoreApplication::setApplicationName(QStringLiteral("quenmira"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENMIRA_VERSION));
    if (const int exitCode = answerCommandLine(argc, argv); exitCode >= 0)
        return exitCode;
    // Without an X display Qt would abort with its own message; say instead what is needed.
    quenmira::DisplayEnvironment environment{qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                                             qEnvironmentVariable("QT_QPA_PLATFORM"), true};
    if (!environment.display.isEmpty())
        environment.displayOpens = quenmira::canOpenX11Display();
    if (const std::optional<QString> message = quenmira::missingDisplayMessage(environment)) {
        std::fprintf(stderr, "%s\n", qPrintable(*message));
        return 1;
    }

    QApplication application(argc, argv);
    Q_INIT_RESOURCE(quenmira);
    Q_INIT_RESOURCE(automation);
    QApplication::setApplicationName(QStringLiteral("Quenmira"));
    QApplication::setApplicationVersion(QStringLiteral(QUENMIRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quenmira"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quenmira.svg")));

    // One Quenmira per X display, before any ramp is touched: a second one would take the first
    // one's dimmed ramps for the displays' own and dim them again.
    // A copy that has just been killed may still own the selection for a moment, until the
    // server has seen its connection close: look again a few times before giving up.
    quenmira::X11InstanceSelection selection;
    auto owned = selection.acquire();
    for (int attempt = 0; attempt < 5 && owned == quenmira::X11InstanceSelection::Outcome::ownedByAnother; ++attempt) {
        QThread::msleep(60);
        owned = selection.acquire();
    }
    if (owned == quenmira::X11InstanceSelection::Outcome::ownedByAnother) {
        // Another user's copy dims this display: it is not in this session, and it is not asked.
        if (const std::optional<unsigned int> owner = selection.ownerUserId(); owner && *owner != ::getuid()) {
            qCInfo(lcLifecycle, "Quenmira of another user already dims this X display (%s); one copy per display",
                   qUtf8Printable(selection.displayName()));
            return 0;
        }
        qCInfo(lcLifecycle, "Quenmira is already running in this session");
        return endSecondStart();
    }
    // The journal and the lock follow the X display, not the spelling of its name.
    const quenmira::DisplayScope scope(
        QSysInfo::machineHostName(),
        selection.displayName().isEmpty() ? qEnvironmentVariable("DISPLAY") : selection.displayName());

    // The private folder of the saved base tables and of the lock; never run without them.
    std::optional<quenmira::RuntimeFolder> runtimeFolder = quenmira::RuntimeFolder::locate();
    if (!runtimeFolder) {
        qCCritical(lcLifecycle, "Quenmira cannot run without a private folder for its runtime files");
        return 1;
    }
    quenmira::RuntimeFolder::LockOutcome outcome;
    QString why;
    const std::unique_ptr<quenmira::RuntimeFolder::Lock> instanceLock =
        runtimeFolder->tryLock(QStringLiteral("instance-") + scope.name() + QStringLiteral(".lock"), &outcome, &why);
    if (outcome == quenmira::RuntimeFolder::LockOutcome::heldElsewhere) {
        qCInfo(lcLifecycle, "Quenmira is already running in this session");
        return endSecondStart();
    }
    if (!instanceLock) {
        qCCritical(lcLifecycle, "Could not take the instance lock in %s: %s", qPrintable(runtimeFolder->path()),
                   qPrintable(why));
        return 1;
    }

    // The saved base tables live in this user's state folder, which every start of the user finds
    // whatever its environment; earlier versions kept them in the runtime folder, which still takes
    // them when the state folder cannot (a full or read-only disk).
    quenmira::QuenmiraApp app(quenmira::BaseTableJournalFolders::open(quenmira::BaseTableJournalFolders::journalPath(),
                                                                      quenmira::BaseTableJournalFolders::earlierPaths(),
                                                                      runtimeFolder),
                              scope);
    return app.run();
}
