// The settings window's controller on Quenmira's side, with a shell script standing in for the
// window's process: what travels each way, what is refused, and how each end of the process ends
// the page's coordinator.

#include "settingswindows/PageBridgeRig.h"

#include "dailycycle/SolarLocationController.h"
#include "settingswindows/QuenmiraSettingsWindowController.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace quenmira::test;

namespace {

constexpr int processTimeoutMs = 10000;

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

// The rig's store and daily cycle, a counting location controller and the controller under test,
// which starts the stand-in.
struct Rig
{
    Rig()
        : dir(testing::makeTemporaryDir())
        , location(nullptr, [] { return LocationAuthorizationStatus::authorizedAlways; }, [] {},
                   [this] { ++locationRequests; }, [](const SolarLocationController::Action &) {})
        , controller(bridge.state.get(), &bridge.cycle, &location, &bridge.session)
    {
        location.setRequestsEnabled(true);
        bridge.state->setUsesLocationForLocalSunlight(true);
        writeFile(file(QStringLiteral("stand-in.sh")), standInScript);
        controller.program = QStringLiteral("/bin/sh");
        controller.arguments = {file(QStringLiteral("stand-in.sh")), dir->path()};
    }
    QString file(const QString &name) const { return dir->filePath(name); }
    QString received() const { return readAll(file(QStringLiteral("received"))); }

    PageBridgeRig bridge;
    std::unique_ptr<QTemporaryDir> dir;
    int locationRequests = 0;
    SolarLocationController location;
    QuenmiraSettingsWindowController controller;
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
        const QStringList reasons{QStringLiteral("not JSON"), QStringLiteral("not a JSON object"),
                                  QStringLiteral("unknown type \"setMode\""), QStringLiteral("without a \"body\""),
                                  QStringLiteral("without a frame")};
        for (const QString &reason : reasons)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window sent a line that was dropped, .*")
                                                                   + QRegularExpression::escape(reason)));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^The daily-cycle window's last line was cut off")));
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
                  R"(printf '%s\n' '{"type":"windowClosed","frame":{"x":5,"y":6,"width":700,"height":380}}')");
        QSignalSpy closed(&rig.controller, &QuenmiraSettingsWindowController::closed);
        rig.controller.show();
        QPointer<DailyCycleWebViewCoordinator> coordinator = rig.controller.webCoordinator();
        QPointer<DailyCycleWindowProcess> process = rig.controller.windowProcess();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rig.file(QStringLiteral("arguments"))), QStringLiteral("\n"),
                                  processTimeoutMs); // no frame yet
        QVERIFY(rig.received().isEmpty());

        rig.location.locationManagerDidUpdateLocations({{52.5, 13.4}}); // the first request is answered
        rig.bridge.cycle.setPreviewLevel(ComfortLevel{0.5, 0.5}); // a preview the page left behind
        rig.controller.show(); // open: raised, nothing new started, no new location request
        QCOMPARE(rig.controller.webCoordinator(), coordinator.data());
        QCOMPARE(rig.locationRequests, 1);
        QVERIFY(closed.wait(processTimeoutMs));
        QCOMPARE(rig.received(), QStringLiteral("{\"type\":\"raise\"}\n"));
        QVERIFY(!coordinator); // shut down and gone
        QVERIFY(!rig.controller.isOpen());
        QVERIFY(!rig.bridge.cycle.previewLevel());
        QCOMPARE(rig.controller.lastFrame(), std::optional<QRect>(QRect(5, 6, 700, 380)));
        // Its input was closed, so the process ends, and then it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!process, processTimeoutMs);
        QVERIFY(QFile::exists(rig.file(QStringLiteral("input-closed"))));
        QCOMPARE(closed.size(), 1); // its end is not a second close

        // The next opening starts where the window was, with a new coordinator and location request.
        rig.controller.show();
        QVERIFY(rig.controller.webCoordinator());
        QCOMPARE(rig.locationRequests, 2);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(rig.file(QStringLiteral("arguments"))),
                                  QStringLiteral("--frame=5,6,700,380\n"), processTimeoutMs);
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
};

QTEST_GUILESS_MAIN(TestQuenmiraSettingsWindowController)
#include "tst_QuenmiraSettingsWindowController.moc"
