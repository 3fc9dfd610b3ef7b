// The settings window's controller on Quenmira's side, with a shell script standing in for the
// window's process: what travels each way, what is refused, and how each end of the process ends
// the page's coordinator.

#include "settingswindows/dailycyclebridge/PageBridgeRig.h"
#include "support/TestSupport.h"

#include "dailycycle/SolarLocationController.h"
#include "foundation/UserDefaults.h"
#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace quenmira;
using namespace quenmira::test;

namespace {

constexpr int processTimeoutMs = quenmira::testing::kStepTimeoutMs;

// The stand-in: records its arguments and every line it reads, says the lines of the file "say" at
// start, runs the shell text of "on-raise" when it reads a raise line, and notes the end of its input.
const char *standInScript = R"SH(dir="$1"; shift
printf '%s\n' "$*" > "$dir/arguments"
[ -f "$dir/say" ] && cat "$dir/say"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$dir/received"
  case "$line" in
    *'"type":"raise"'*) [ -f "$dir/on-raise" ] && . "$dir/on-raise" ;;
  esac
done
echo closed > "$dir/input-closed"
)SH";

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Resident memory of this process in KiB, from /proc.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// Whether the process is gone and reaped (a zombie still answers signal 0).
bool isReaped(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// Everything this process logs while it lives, instead of the test's own output.
class CapturedLog
{
public:
    CapturedLog() : m_previous(qInstallMessageHandler(&CapturedLog::handle)) { s_current = this; }
    ~CapturedLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;
    qint64 bytes = 0;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_current->lines << message;
        s_current->bytes += message.toUtf8().size() + 1;
    }
    static inline CapturedLog *s_current = nullptr;
    QtMessageHandler m_previous;
};

// What the controller showed the user: the title and text of each message box.
struct ShownFailure
{
    QString title;
    QString text;
};

// The rig's store and daily cycle, a counting location controller and the controller under test,
// which starts the stand-in, on the rig's virtual time, showing its failure messages into a list.
struct Rig
{
    Rig()
        : dir(testing::makeTemporaryDir())
        , location(nullptr, [] { return LocationAuthorizationStatus::authorizedAlways; }, [] {},
                   [this] { ++locationRequests; }, [](const SolarLocationController::Action &) {})
        , controller(bridge.state.get(), &bridge.cycle, &bridge.flow, &location, &bridge.session, bridge.defaults.get(),
                     bridge.scheduler)
    {
        location.setRequestsEnabled(true);
        bridge.state->setUsesLocationForLocalSunlight(true);
        writeFile(file(QStringLiteral("stand-in.sh")), standInScript);
        controller.program = QStringLiteral("/bin/sh");
        controller.arguments = {file(QStringLiteral("stand-in.sh")), dir->path()};
        controller.showFailure = [this](const QString &title, const QString &text) { failures << ShownFailure{title, text}; };
    }
    QString file(const QString &name) const { return dir->filePath(name); }
    QString received() const { return readAll(file(QStringLiteral("received"))); }
    // Runs the shell text instead of the stand-in; "$1" is the rig's folder.
    void runInstead(const QString &shellText)
    {
        controller.arguments = {QStringLiteral("-c"), shellText, QStringLiteral("stand-in"), dir->path()};
    }

    PageBridgeRig bridge;
    std::unique_ptr<QTemporaryDir> dir;
    int locationRequests = 0;
    SolarLocationController location;
    QuenmiraSettingsWindowController controller;
    QList<ShownFailure> failures;
};

} // namespace

class TestQuenmiraSettingsWindowController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePagesMessagesReachTheStoreAndItsStateReachesTheWindow()
    {
        Rig rig;
        writeFile(rig.file(QStringLiteral("say")),
                  R"({"type":"pageLoaded"})" "\n"
                  R"({"type":"pageMessage","body":{"type":"setMode","mode":"automatic"}})" "\n");
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.show();
        QVERIFY(rig.controller.isOpen());
        QPointer<DailyCycleWebViewCoordinator> coordinator = rig.controller.webCoordinator();
        QVERIFY(coordinator);
        QCOMPARE(rig.locationRequests, 1);

        // The page's mode reaches the store; the full state reaches the window as a script line.
        QTRY_COMPARE_WITH_TIMEOUT(rig.bridge.state->comfortSettings().mode, ComfortMode::automatic, processTimeoutMs);
        QVERIFY(coordinator->isReady());
        QTRY_VERIFY_WITH_TIMEOUT(rig.received().contains(QStringLiteral(R"("type":"script")")), processTimeoutMs);
        const QStringList lines = rig.received().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QJsonObject first = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QVERIFY(first.value(QStringLiteral("script")).toString().startsWith(QStringLiteral("window.QuenmiraNative?.applyState({")));
        QCOMPARE(closed.size(), 0);
    }

    // A tray that appears while the window is open reaches its page, and so does a tray host that
    // quits; without a window nothing happens.
    void aTrayThatComesOrGoesReachesTheOpenWindow()
    {
        Rig rig;
        bool tray = false;
        rig.controller.isTrayAvailable = [&tray] { return tray; };
        rig.controller.trayAvailabilityChanged();
        writeFile(rig.file(QStringLiteral("say")), R"({"type":"pageLoaded"})" "\n");
        rig.controller.show();
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.webCoordinator()->isReady(), processTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.received().contains(QStringLiteral(R"(\"trayAvailable\":false)")), processTimeoutMs);

        tray = true;
        rig.controller.trayAvailabilityChanged();
        QTRY_VERIFY_WITH_TIMEOUT(rig.received().contains(QStringLiteral(R"(\"trayAvailable\":true)")), processTimeoutMs);

        tray = false;
        rig.controller.trayAvailabilityChanged();
        QTRY_COMPARE_WITH_TIMEOUT(rig.received().count(QStringLiteral(R"(\"trayAvailable\":false)")), 2, processTimeoutMs);
    }

    void linesThatFailTheCheckAreLoggedAndDroppedAndTheRestStillArrives()
    {
        Rig rig;
        writeFile(rig.file(QStringLiteral("say")),
                  "not json\n"
                  "[1]\n"
                  R"({"type":"setMode","mode":"automatic"})" "\n"
                  R"({"type":"pageMessage"})" "\n"
                  R"({"type":"windowClosed","frame":{"x":1}})" "\n"
                  R"({"type":"pageMessage","body":{"type":"setLearning","enabled":true}})" "\n"
                  R"({"type":"pageLoaded")");
        // They come in one burst: the first is logged with its reason, the rest (the cut-off last
        // line too) are counted at the end.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window sent a line that was dropped, not JSON .*: not json$")));
        QTest::ignoreMessage(QtCriticalMsg, "…and 5 more bad lines from the daily-cycle window");
        rig.controller.show();
        QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.state->isLearningEnabled(), processTimeoutMs);
        QCOMPARE(rig.bridge.state->comfortSettings().mode, ComfortMode::manual);
        QVERIFY(!rig.controller.lastFrame());

        // A script that is not one of the page's calls never leaves.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^A script for the daily-cycle page was not sent")));
        rig.controller.windowProcess()->evaluateScript(QStringLiteral("document.body.remove()"));
        // The process's input closes at the end; the cut-off last line is reported then.
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.webCoordinator()->shutdown();
        QVERIFY(closed.wait(processTimeoutMs));
        QVERIFY(!rig.received().contains(QStringLiteral("remove")));
        QCOMPARE(readAll(rig.file(QStringLiteral("input-closed"))), QStringLiteral("closed\n"));
    }

    void showingAgainRaisesAndTheWindowsCloseShutsTheCoordinatorDown()
    {
        Rig rig;
        // The stand-in's window closes when it is raised; the process then waits for its input to end.
        writeFile(rig.file(QStringLiteral("on-raise")),
                  R"(printf '%s\n' '{"type":"windowClosed","frame":{"x":5,"y":6,"width":700,"height":380,"screen":"DP-1"}}')");
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.show();
        QPointer<DailyCycleWebViewCoordinator> coordinator = rig.controller.webCoordinator();
        QPointer<DailyCycleWindowProcess> process = rig.controller.windowProcess();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rig.file(QStringLiteral("arguments"))), QStringLiteral("\n"),
                                  processTimeoutMs); // no frame yet
        // Its first line is the state its page draws its first frame from, sent before it is ready.
        const QString firstLine = QStringLiteral("{\"script\":\"window.QuenmiraNative?.applyState({");
        QTRY_VERIFY_WITH_TIMEOUT(rig.received().startsWith(firstLine) && rig.received().endsWith(u'\n'), processTimeoutMs);
        QCOMPARE(rig.received().count(u'\n'), 1);
        QVERIFY(!coordinator->isReady());
        QVERIFY(!coordinator->lastConfigurationSignature());

        rig.location.locationManagerDidUpdateLocations({{52.5, 13.4}}); // the first request is answered
        // A preview the page left behind.
        coordinator->receiveScriptMessage(DailyCycleWebViewCoordinator::messageHandlerName(),
                                          QJsonObject{{QStringLiteral("type"), QStringLiteral("previewMax")},
                                                      {QStringLiteral("enabled"), true},
                                                      {QStringLiteral("warmth"), 0.5},
                                                      {QStringLiteral("dimming"), 0.5}});
        QCOMPARE(rig.bridge.cycle.previewLevel(), std::optional(ComfortLevel{0.5, 0.5}));
        rig.controller.show(); // open: raised, nothing new started, no new location request
        QCOMPARE(rig.controller.webCoordinator(), coordinator.data());
        QCOMPARE(rig.locationRequests, 1);
        QVERIFY(closed.wait(processTimeoutMs));
        QVERIFY(rig.received().startsWith(firstLine));
        QVERIFY(rig.received().endsWith(QStringLiteral("\n{\"type\":\"raise\"}\n")));
        QCOMPARE(rig.received().count(u'\n'), 2);
        QVERIFY(!coordinator); // shut down and gone
        QVERIFY(!rig.controller.isOpen());
        QVERIFY(!rig.bridge.cycle.previewLevel());
        const SettingsWindowFrame where{QRect(5, 6, 700, 380), QStringLiteral("DP-1")};
        QCOMPARE(rig.controller.lastFrame(), std::optional(where));
        // Its input was closed, so the process ends, and then it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!process, processTimeoutMs);
        QVERIFY(QFile::exists(rig.file(QStringLiteral("input-closed"))));
        QCOMPARE(closed.size(), 1); // its end is not a second close

        // The next opening starts where the window was, with a new coordinator and location request.
        rig.controller.show();
        QVERIFY(rig.controller.webCoordinator());
        QCOMPARE(rig.locationRequests, 2);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rig.file(QStringLiteral("arguments"))),
                                  QStringLiteral(R"(--frame={"height":380,"screen":"DP-1","width":700,"x":5,"y":6})" "\n"),
                                  processTimeoutMs);
    }

    // Where the window comes to rest is saved in the settings at once (a Quenmira that is killed
    // while the window is open keeps it too), again where it closes, and the next start of Quenmira
    // opens it there.
    void whereTheWindowComesToRestIsKeptAcrossRestarts()
    {
        Rig rig;
        writeFile(rig.file(QStringLiteral("say")),
                  R"({"type":"windowMoved","frame":{"x":-1800,"y":40,"width":1000,"height":418,"screen":"DP-2"}})" "\n");
        writeFile(rig.file(QStringLiteral("on-raise")),
                  R"(printf '%s\n' '{"type":"windowClosed","frame":{"x":30,"y":50,"width":980,"height":409,"screen":"eDP-1"}}')");
        const QString path = rig.bridge.defaults->path();
        auto saved = [&path] { return SettingsWindowFrame::load(UserDefaults(path)); };
        rig.controller.show();
        const SettingsWindowFrame moved{QRect(-1800, 40, 1000, 418), QStringLiteral("DP-2")};
        QTRY_COMPARE_WITH_TIMEOUT(saved(), std::optional(moved), processTimeoutMs);
        QCOMPARE(UserDefaults(path).dictionaryValue(QStringLiteral("QuenmiraSettingsWindow.v3")),
                 std::optional(QVariantMap{{QStringLiteral("x"), -1800}, {QStringLiteral("y"), 40},
                                           {QStringLiteral("width"), 1000}, {QStringLiteral("height"), 418},
                                           {QStringLiteral("screen"), QStringLiteral("DP-2")}}));
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.show();
        QVERIFY(closed.wait(processTimeoutMs));
        const SettingsWindowFrame last{QRect(30, 50, 980, 409), QStringLiteral("eDP-1")};
        QCOMPARE(saved(), std::optional(last));

        // Quenmira starts again on the same settings: the window opens where it was.
        UserDefaults reopened(path);
        QuenmiraSettingsWindowController next(rig.bridge.state.get(), &rig.bridge.cycle, &rig.bridge.flow, nullptr,
                                              &rig.bridge.session, &reopened, rig.bridge.scheduler);
        next.program = rig.controller.program;
        next.arguments = rig.controller.arguments;
        QCOMPARE(next.lastFrame(), std::optional(last));
        QFile::remove(rig.file(QStringLiteral("arguments")));
        next.show();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.file(QStringLiteral("arguments"))), processTimeoutMs);
        QVERIFY2(readAll(rig.file(QStringLiteral("arguments"))).contains(DailyCycleWindowProtocol::frameArgument(last)),
                 qPrintable(readAll(rig.file(QStringLiteral("arguments")))));
    }

    // A saved frame that is not one is logged and left as it is until the window says where it is.
    void aSavedFrameThatIsNotOneIsIgnored()
    {
        Rig rig;
        const QVariantMap bad{{QStringLiteral("x"), 1}, {QStringLiteral("y"), QStringLiteral("top")},
                              {QStringLiteral("width"), 700}, {QStringLiteral("height"), 380}};
        rig.bridge.defaults->setDictionary(QStringLiteral("QuenmiraSettingsWindow.v3"), bad);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
            "^The saved frame of the Daily Cycle window \\(\"QuenmiraSettingsWindow.v3\"\\) is ignored: .*\"y\"")));
        QuenmiraSettingsWindowController controller(rig.bridge.state.get(), &rig.bridge.cycle, &rig.bridge.flow, nullptr,
                                                    &rig.bridge.session, rig.bridge.defaults.get(), rig.bridge.scheduler);
        controller.program = rig.controller.program;
        controller.arguments = rig.controller.arguments;
        QVERIFY(!controller.lastFrame());
        controller.show();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rig.file(QStringLiteral("arguments"))), QStringLiteral("\n"), processTimeoutMs);
        QCOMPARE(rig.bridge.defaults->dictionaryValue(QStringLiteral("QuenmiraSettingsWindow.v3")), std::optional(bad));
    }

    // Ctrl+Q in the window asks this side to quit; the window itself stays until Quenmira ends it.
    void aQuitFromTheWindowIsPassedOn()
    {
        Rig rig;
        writeFile(rig.file(QStringLiteral("say")), R"({"type":"quit"})" "\n");
        QSignalSpy quit(&rig.controller, &QuenmiraSettingsWindowController::quitRequested);
        rig.controller.show();
        QVERIFY(quit.wait(processTimeoutMs));
        QCOMPARE(quit.size(), 1);
        QVERIFY(rig.controller.isOpen());
    }

    void quittingClosesTheWindowsInputAndItEnds()
    {
        auto rig = std::make_unique<Rig>();
        rig->controller.show();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig->file(QStringLiteral("arguments"))), processTimeoutMs);
        const QString marker = rig->file(QStringLiteral("input-closed"));
        QVERIFY(!QFile::exists(marker));
        const std::unique_ptr<QTemporaryDir> keep = std::move(rig->dir);
        rig.reset(); // waits for the process to end
        QCOMPARE(readAll(marker), QStringLiteral("closed\n"));
    }

    void aWindowThatCannotStartOrCrashesEndsItsCoordinator()
    {
        Rig rig;
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.program = rig.file(QStringLiteral("missing/quenmira-daily-cycle"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window could not be started: .*missing/quenmira-daily-cycle")));
        rig.controller.show();
        QVERIFY(closed.wait(processTimeoutMs));
        QVERIFY(!rig.controller.isOpen() && !rig.controller.webCoordinator());

        rig.controller.program = QStringLiteral("/bin/sh");
        writeFile(rig.file(QStringLiteral("on-raise")), "kill -KILL $$");
        rig.controller.show();
        QVERIFY(rig.controller.isOpen());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window's process /bin/sh crashed")));
        rig.controller.show();
        QVERIFY(closed.wait(processTimeoutMs));
        QCOMPARE(closed.size(), 2);
        QVERIFY(!rig.controller.isOpen() && !rig.controller.webCoordinator());
    }

    void aWindowThatEndsBeforeOpeningTellsTheUserWhy_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("shellText");
        QTest::addColumn<QString>("logged");  // the logged error, a pattern
        QTest::addColumn<QString>("reason");  // in the message; empty: no message
        QTest::newRow("cannot start") << QStringLiteral("missing/quenmira-daily-cycle") << QString()
                                      << QStringLiteral("^The daily-cycle window could not be started: .*missing/quenmira-daily-cycle")
                                      << QStringLiteral("could not be started (execvp: No such file or directory)");
        QTest::newRow("exits 1 at once") << QString() << QStringLiteral("exit 1")
                                         << QStringLiteral("^The daily-cycle window's process /bin/sh ended with status 1$")
                                         << QStringLiteral("its process ended with status 1");
        QTest::newRow("crashes at once") << QString() << QStringLiteral("kill -SEGV $$")
                                         << QStringLiteral("^The daily-cycle window's process /bin/sh crashed \\(signal 11\\)$")
                                         << QStringLiteral("its process crashed (signal 11, Segmentation fault)");
        QTest::newRow("only bad lines, then status 3")
            << QString() << QStringLiteral("echo '{\"type\":\"pageLoaded\"'; exit 3")
            << QStringLiteral("^The daily-cycle window's process /bin/sh ended with status 3$")
            << QStringLiteral("its process ended with status 3");
        QTest::newRow("ends cleanly") << QString() << QStringLiteral("exit 0") << QString() << QString();
    }

    void aWindowThatEndsBeforeOpeningTellsTheUserWhy()
    {
        QFETCH(QString, program);
        QFETCH(QString, shellText);
        QFETCH(QString, logged);
        QFETCH(QString, reason);
        Rig rig;
        if (!program.isEmpty())
            rig.controller.program = rig.file(program);
        else
            rig.runInstead(shellText);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(logged));
        if (shellText.contains(QLatin1String("pageLoaded")))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window sent a line that was dropped")));
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.show();
        QVERIFY(closed.wait(processTimeoutMs));
        QVERIFY(!rig.controller.isOpen() && !rig.controller.webCoordinator());
        if (reason.isEmpty()) {
            QCOMPARE(rig.failures.size(), 0);
            return;
        }
        QCOMPARE(rig.failures.size(), 1);
        QCOMPARE(rig.failures.first().title, QStringLiteral("Daily Cycle"));
        const QStringList lines = rig.failures.first().text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("The Daily Cycle window could not be opened: ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(reason), qPrintable(lines.first()));
        QCOMPARE(lines.last(), QStringLiteral("Quenmira's log (its standard error) has the details."));
    }

    void aWindowThatCrashesWhileOpenIsLoggedAndOpensAgain()
    {
        Rig rig;
        writeFile(rig.file(QStringLiteral("say")), R"({"type":"pageLoaded"})" "\n");
        writeFile(rig.file(QStringLiteral("on-raise")), "kill -SEGV $$");
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.show();
        QSignalSpy loaded(rig.controller.windowProcess(), &DailyCycleWindowProcess::pageLoaded);
        QVERIFY(loaded.wait(processTimeoutMs));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window's process /bin/sh crashed \\(signal 11\\)$")));
        rig.controller.show(); // raised: it crashes
        QVERIFY(closed.wait(processTimeoutMs));
        QVERIFY(!rig.controller.isOpen());
        QCOMPARE(rig.failures.size(), 0); // it had opened: logged, no message

        // The next opening starts it again.
        rig.controller.show();
        QVERIFY(rig.controller.isOpen() && rig.controller.webCoordinator());
        QSignalSpy loadedAgain(rig.controller.windowProcess(), &DailyCycleWindowProcess::pageLoaded);
        QVERIFY(loadedAgain.wait(processTimeoutMs));
        QVERIFY(rig.controller.isOpen());
    }

    void badLinesAreLoggedOneBurstAtATime()
    {
        Rig rig;
        writeFile(rig.file(QStringLiteral("say")), "bad 1\nbad 2\nbad 3\n" R"({"type":"pageLoaded"})" "\n");
        writeFile(rig.file(QStringLiteral("on-raise")), R"(printf '%s\n' 'bad 4' 'bad 5' '{"type":"pageLoaded"}')");
        CapturedLog log;
        rig.controller.show();
        QSignalSpy loaded(rig.controller.windowProcess(), &DailyCycleWindowProcess::pageLoaded);
        QVERIFY(loaded.wait(processTimeoutMs));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(QStringLiteral("The daily-cycle window sent a line that was dropped, not JSON")), qPrintable(log.lines.first()));
        QVERIFY(log.lines.first().endsWith(QStringLiteral(": bad 1")));

        // The count comes after the burst's interval; a quiet interval ends the burst.
        rig.bridge.scheduler.advance(DailyCycleWindowProcess::badLineSummaryInterval);
        QCOMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines.last(), QStringLiteral("…and 2 more bad lines from the daily-cycle window"));
        rig.bridge.scheduler.advance(DailyCycleWindowProcess::badLineSummaryInterval);
        QCOMPARE(log.lines.size(), 2);

        // The next bad line opens a new burst; its count is logged when the process ends.
        rig.controller.show();
        QVERIFY(loaded.wait(processTimeoutMs));
        QCOMPARE(log.lines.size(), 3);
        QVERIFY2(log.lines.last().endsWith(QStringLiteral(": bad 4")), qPrintable(log.lines.last()));
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.webCoordinator()->shutdown();
        QVERIFY(closed.wait(processTimeoutMs));
        QCOMPARE(log.lines.size(), 4);
        QCOMPARE(log.lines.last(), QStringLiteral("…and 1 more bad lines from the daily-cycle window"));
    }

    void aFloodingWindowIsEndedAndLeavesNeitherMemoryNorALongLog()
    {
        Rig rig;
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        // One opening first, so that what a first opening sets up once is not counted.
        writeFile(rig.file(QStringLiteral("say")), R"({"type":"pageMessage","body":{"type":"ready"}})" "\n");
        rig.controller.show();
        QTRY_VERIFY_WITH_TIMEOUT(rig.received().contains(QStringLiteral("applyState")), processTimeoutMs);
        rig.controller.webCoordinator()->shutdown();
        QVERIFY(closed.wait(processTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.findChildren<DailyCycleWindowProcess *>().isEmpty(), processTimeoutMs);
        const qint64 before = residentKiB();

        // 150,000 lines that fail the check, then 100,000 times the page's "ready", each answered
        // with the whole state; the process never reads its input, and would stay ten minutes:
        // only ending it closes the window within the wait below.
        rig.runInstead(QStringLiteral(
            "awk 'BEGIN { for (i = 0; i < 150000; i++) print \"not json \" i; "
            "for (i = 0; i < 100000; i++) print \"{\\\"type\\\":\\\"pageMessage\\\",\\\"body\\\":{\\\"type\\\":\\\"ready\\\"}}\" }'; "
            "sleep 600"));
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 peak = 0;
        QStringList logged;
        qint64 loggedBytes = 0;
        {
            CapturedLog log;
            rig.controller.show();
            QPointer<DailyCycleWindowProcess> process = rig.controller.windowProcess();
            const qint64 pid = process->processId();
            QTRY_VERIFY_WITH_TIMEOUT((peak = std::max(peak, residentKiB()), closed.size() == 2), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!process, processTimeoutMs);
            QVERIFY(isReaped(pid));
            logged = log.lines;
            loggedBytes = log.bytes;
        }
        const qint64 took = elapsed.elapsed();
        const qint64 after = residentKiB();
        qInfo("resident memory: %lld KiB before the flood, %lld KiB at most during it, %lld KiB after (%lld ms)",
              before, peak, after, took);
        qInfo("the flood's log, %lld lines, %lld bytes:\n  %s", qint64(logged.size()), loggedBytes,
              qPrintable(logged.mid(0, 5).join(QStringLiteral("\n  "))));
        QVERIFY(logged.size() <= 4);
        QVERIFY(loggedBytes < 2000);
        QCOMPARE(logged.filter(QRegularExpression(QStringLiteral("^The daily-cycle window's process has not read the last \\d+ bytes sent to it; it is ended$"))).size(), 1);
        // Every bad line after the first is counted (and a last line cut off by the end).
        const QRegularExpression count(QStringLiteral("^…and (\\d+) more bad lines from the daily-cycle window$"));
        const QStringList counts = logged.filter(count);
        QCOMPARE(counts.size(), 1);
        QVERIFY2(count.match(counts.first()).captured(1).toLongLong() >= 149999, qPrintable(counts.first()));
#ifndef __SANITIZE_ADDRESS__ // which holds freed memory back to catch late uses of it
        QVERIFY2(after - before < 4 * 1024, "the flood's memory went back");
#endif
        QCOMPARE(rig.failures.size(), 0); // the page had said it was ready
    }

    void quittingEndsAWindowThatIgnoresItWithinHalfASecond()
    {
        auto rig = std::make_unique<Rig>();
        // It ignores SIGTERM and never reads its input.
        rig->runInstead(QStringLiteral("trap '' TERM; echo started > \"$1/started\"; exec sleep 60"));
        rig->controller.show();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig->file(QStringLiteral("started"))), processTimeoutMs);
        const qint64 pid = rig->controller.windowProcess()->processId();
        const std::unique_ptr<QTemporaryDir> keep = std::move(rig->dir);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window's process \\d+ did not end at quit; it was killed$")));
        // The three waits of the end at quit make its half second; the run below shows they are
        // the only ones: ended, killed and reaped before the controller is gone, with no wait of
        // a process's usual 30 s anywhere (the bound leaves a loaded machine ten times the room).
        static_assert(DailyCycleWindowProcess::quitGraceMs + DailyCycleWindowProcess::quitTerminateMs
                          + DailyCycleWindowProcess::quitKillMs <= 500);
        QElapsedTimer elapsed;
        elapsed.start();
        rig.reset();
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(isReaped(pid));
    }
};

QTEST_GUILESS_MAIN(TestQuenmiraSettingsWindowController)
#include "tst_QuenmiraSettingsWindowController.moc"
