/*
 * Drives an EffectSuppressionController through pauses, application switches and excluded
 * applications, and checks the labels, snapshots and effect levels that result. Input enters
 * through calls on the controller, activations of a fake workspace, or edits to the excluded
 * applications in the store. Results are read from recorded snapshots and suppression flags, and
 * from the level shown by the cycle. Time moves only when a test advances the virtual scheduler,
 * so fades and countdowns can be checked at chosen moments. Most tests call start() first, because
 * the controller publishes nothing before it.
 */
#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/EffectSuppressionController.h"
#include "support/VirtualTime.h"
#include "dailycycle/CycleOnFakeEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;
using Identity = std::optional<FrontmostApplicationIdentity>;

// Activations the test makes happen.
class FakeWorkspace : public FrontmostApplicationProviding
{
public:
    Identity front;
    Identity frontmostApplication() const override { return front; }
    // Sets `front` before emitting, so a slot that asks frontmostApplication() during the signal
    // already sees the new application. Assigning `front` directly changes the answer without a
    // signal, which tests use to put an application in front before start().
    void activate(Identity app)
    {
        front = app;
        Q_EMIT applicationActivated(app);
    }
};

// Without a name the bundle identifier doubles as one: app(1, "a.desktop") is also named
// "a.desktop".
FrontmostApplicationIdentity app(qint32 pid, const QString &bundle, const QString &name = {})
{
    return {pid, bundle, name.isEmpty() ? bundle : name};
}

// The store, a running daily cycle on a fake engine (evening, effects at their night level), the
// fake workspace and the controller under test, all on virtual time.
struct Fixture : test::CycleOnFakeEngine
{
    // Declared before the controller, which keeps a pointer to it, so it is built first and
    // destroyed last.
    FakeWorkspace workspace;
    EffectSuppressionController controller;
    QList<EffectSuppressionSnapshot> published;
    QList<bool> flags;

    // `state`, `cycle` and `scheduler` come from the base class and so exist before the controller
    // is built. Both connections use the controller as context and end with it. One list records
    // each published snapshot, the other each change of the store's suppression flag, so a test
    // can tell repeated publishing from a real change.
    Fixture()
        : controller(state, cycle, &workspace, scheduler.clock(), {}, &scheduler)
    {
        QObject::connect(&controller, &EffectSuppressionController::snapshotChanged, &controller,
                         [this](const EffectSuppressionSnapshot &s) { published.append(s); });
        QObject::connect(&state, &QuenmiraState::isEffectSuppressedChanged, &controller,
                         [this](bool f) { flags.append(f); });
    }

    std::optional<QString> label() const { return controller.snapshot().statusLabel(); }
};

class TestEffectSuppressionController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_apps;

    // A desktop entry the store can read into an excluded application.
    QString desktopEntry(const QString &id, const QString &name)
    {
        // The file name doubles as the identifier: tests put an application with that bundle
        // identifier in front and remove the entry by it.
        const QString path = m_apps.filePath(QStringLiteral("applications/") + id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n").arg(name).toUtf8());
        // `f` closes as the function returns, which flushes the text before the caller hands the
        // path to the store.
        return path;
    }

private Q_SLOTS:
    void statusLabel_data()
    {
        QTest::addColumn<std::optional<TemporaryPauseState>>("pause");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<std::optional<QString>>("label");
        // Must stay the same moment as `evaluatedAt` in statusLabel(), since the rows give their
        // pause ends relative to it.
        const QDateTime t(QDate(2024, 5, 1), QTime(22, 0), QTimeZone::utc());
        using P = TemporaryPauseState;
        QTest::newRow("until switch") << std::optional(P::untilApplicationSwitch(7)) << false
                                      << std::optional(QStringLiteral("Paused · until app switch"));
        // Remaining time is rounded up to whole minutes: 30 s and 60 s both give 1, while 61 s
        // gives 2.
        QTest::newRow("30 s") << std::optional(P::timed(t.addSecs(30))) << false << std::optional(QStringLiteral("Paused · 1 min left"));
        QTest::newRow("60 s") << std::optional(P::timed(t.addSecs(60))) << false << std::optional(QStringLiteral("Paused · 1 min left"));
        QTest::newRow("61 s") << std::optional(P::timed(t.addSecs(61))) << false << std::optional(QStringLiteral("Paused · 2 min left"));
        // 1741 s is just over 29 minutes and so shows as 30.
        QTest::newRow("29 min 1 s") << std::optional(P::timed(t.addSecs(29 * 60 + 1))) << false
                                    << std::optional(QStringLiteral("Paused · 30 min left"));
        // The end lies 90 s before the evaluation; the label stays at 1 and does not reach zero or
        // a negative count.
        QTest::newRow("already over") << std::optional(P::timed(t.addSecs(-90))) << false
                                      << std::optional(QStringLiteral("Paused · 1 min left"));
        // With both reasons present the label names only the pause, 600 s being 10 minutes.
        QTest::newRow("pause wins") << std::optional(P::timed(t.addSecs(600))) << true
                                    << std::optional(QStringLiteral("Paused · 10 min left"));
        QTest::newRow("excluded only") << std::optional<P>() << true << std::optional(QStringLiteral("Effects off · Viewer"));
        // No reason gives no label at all, which differs from an empty string.
        QTest::newRow("nothing") << std::optional<P>() << false << std::optional<QString>();
    }
    void statusLabel()
    {
        QFETCH(std::optional<TemporaryPauseState>, pause);
        QFETCH(bool, excluded);
        QFETCH(std::optional<QString>, label);
        EffectSuppressionSnapshot s;
        s.pause = pause;
        if (excluded)
            s.excludedApplication = ExcludedApplication(QStringLiteral("v.desktop"), QStringLiteral("Viewer"), QStringLiteral("/v"));
        s.evaluatedAt = QDateTime(QDate(2024, 5, 1), QTime(22, 0), QTimeZone::utc());
        QCOMPARE(s.statusLabel(), label);
        // Suppression depends on a pause being set, not on its end: the "already over" row still
        // counts as suppressed. Ending a pause is the controller's work, not the snapshot's.
        QCOMPARE(s.isSuppressed(), pause.has_value() || excluded);
    }

    void nothingIsPublishedBeforeStart()
    {
        Fixture f;
        f.controller.pause(600);
        f.workspace.activate(app(1, QStringLiteral("a.desktop")));
        // Lets time pass so that a task scheduled by the early pause would show itself by
        // publishing.
        f.scheduler.advance(60s);
        QVERIFY(f.published.isEmpty());
        QVERIFY(!f.state.isEffectSuppressed());
        f.controller.start();
        QCOMPARE(f.published.size(), 1);
        f.controller.start(); // once only
        QCOMPARE(f.published.size(), 1);
    }

    void timedPause_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("10 minutes") << 600 << "Paused · 10 min left";
        QTest::newRow("30 minutes") << 1800 << "Paused · 30 min left";
    }
    void timedPause()
    {
        QFETCH(int, seconds);
        QFETCH(QString, firstLabel);
        Fixture f;
        f.controller.start();
        const ComfortLevel night = f.shownLevel();
        // Guards the checks below: if the night level were already zero, the fade to
        // ComfortLevel() would prove nothing.
        QVERIFY(night.strength > 0 || night.warmth > 0);
        // The cycle may have tasks of its own, so the end of the test compares with this count and
        // not with zero.
        const int pendingBefore = f.scheduler.pendingCount();

        f.controller.pause(seconds);
        QCOMPARE(f.label(), std::optional(firstLabel));
        QVERIFY(f.state.isEffectSuppressed());
        QCOMPARE(f.flags, QList<bool>{true});
        f.scheduler.advance(2100ms); // the fade out
        QCOMPARE(f.shownLevel(), ComfortLevel());

        // Republished at least every 30 s, counting down; the last minute shows 1.
        const qsizetype before = f.published.size();
        // Takes off the 2100 ms already spent, so exactly 60 s of the pause remain: for 600 s the
        // clock stands at 540 s.
        f.scheduler.advance(std::chrono::seconds(seconds - 60) - 2100ms);
        // For 600 s this asks for 540 / 30 - 1 = 17 snapshots. The one taken off allows for the
        // 2.1 s that passed before counting began: 537.9 s hold 17 full intervals.
        QVERIFY(f.published.size() - before >= (seconds - 60) / 30 - 1);
        QCOMPARE(f.label(), std::optional(QStringLiteral("Paused · 1 min left")));
        QVERIFY(f.state.isEffectSuppressed());

        f.scheduler.advance(60s); // the pause ends at its moment
        QCOMPARE(f.controller.snapshot().pause, std::optional<TemporaryPauseState>());
        QCOMPARE(f.label(), std::optional<QString>());
        // One change each way, however many snapshots the countdown published.
        QCOMPARE(f.flags, (QList<bool>{true, false}));
        f.scheduler.advance(2100ms); // faded back in
        // Compared with the level scheduled now and not with `night`, since the whole pause has
        // passed on the clock meanwhile.
        QCOMPARE(f.shownLevel(), f.scheduledLevel());
        QCOMPARE(f.scheduler.pendingCount(), pendingBefore); // no pause task left
    }

    void nonPositivePauseChangesNothing_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
        // NaN compares false with every number, so a plain `seconds <= 0` check would let it
        // through; infinity passes such a check too.
        QTest::newRow("NaN") << qQNaN();
        QTest::newRow("infinite") << qInf();
    }
    void nonPositivePauseChangesNothing()
    {
        QFETCH(double, seconds);
        Fixture f;
        f.controller.start();
        // start() publishes a snapshot of its own, which must not be counted here.
        f.published.clear();
        f.controller.pause(seconds);
        QVERIFY(f.published.isEmpty());
        QVERIFY(!f.state.isEffectSuppressed());
    }

    void newPauseReplacesTheOld()
    {
        Fixture f;
        f.controller.start();
        f.controller.pause(1800);
        f.controller.pause(600);
        QCOMPARE(f.label(), std::optional(QStringLiteral("Paused · 10 min left")));
        // The later, shorter pause decides: the first would have 1200 s left at this point.
        f.scheduler.advance(600s);
        QVERIFY(!f.state.isEffectSuppressed());

        f.controller.pause(600);
        f.controller.pauseUntilApplicationSwitch(); // replaces the timed pause and its timer
        // Six times the replaced pause's length, so a leftover timer would have ended the new
        // pause by now.
        f.scheduler.advance(3600s);
        QCOMPARE(f.label(), std::optional(QStringLiteral("Paused · until app switch")));
    }

    void pauseUntilApplicationSwitch()
    {
        Fixture f;
        const auto a = app(100, QStringLiteral("a.desktop"));
        f.workspace.front = a;
        f.controller.start();
        f.controller.pauseUntilApplicationSwitch();
        // The pause remembers the process identifier of the application in front when it began.
        QCOMPARE(f.controller.snapshot().pause, std::optional(TemporaryPauseState::untilApplicationSwitch(100)));
        f.workspace.activate(a); // the same application again
        QVERIFY(f.state.isEffectSuppressed());
        f.workspace.activate(app(200, QStringLiteral("b.desktop"))); // another one
        QVERIFY(!f.state.isEffectSuppressed());
        QCOMPARE(f.flags, (QList<bool>{true, false}));

        // A timed pause is not ended by switching.
        f.controller.pause(600);
        // A real switch, from process 200 to 100, which would have ended a pause of the other
        // kind.
        f.workspace.activate(a);
        QVERIFY(f.state.isEffectSuppressed());
    }

    // The daily-cycle window is drawn by a process of Quenmira's own: its window in front is
    // Quenmira in front, wherever the pause began among Quenmira's windows.
    void quenmirasOwnWindowsKeepThePauseUntilApplicationSwitch_data()
    {
        QTest::addColumn<bool>("pausedInTheWindowProcess");
        QTest::newRow("paused with a window of this process in front") << false;
        QTest::newRow("paused with the daily-cycle window in front") << true;
    }
    void quenmirasOwnWindowsKeepThePauseUntilApplicationSwitch()
    {
        QFETCH(bool, pausedInTheWindowProcess);
        const qint32 windowProcess = 4242;
        // Both identities share a bundle identifier and differ only in process identifier, as two
        // processes of one application do.
        const auto quenmira = app(qint32(QCoreApplication::applicationPid()), QStringLiteral("quenmira.desktop"));
        const auto dailyCycle = app(windowProcess, QStringLiteral("quenmira.desktop"));
        Fixture f;
        QList<qint64> asked;
        // Tells the controller which other processes draw Quenmira's windows, and records each one
        // it asks about.
        f.controller.setOwnWindowProcesses([&](qint64 pid) {
            asked << pid;
            return pid == windowProcess;
        });
        f.workspace.front = pausedInTheWindowProcess ? dailyCycle : quenmira;
        f.controller.start();
        f.controller.pauseUntilApplicationSwitch();
        QVERIFY(f.state.isEffectSuppressed());

        // The process in front now differs from the one where the pause began, yet this must not
        // count as a switch.
        f.workspace.activate(pausedInTheWindowProcess ? quenmira : dailyCycle);
        QVERIFY(f.state.isEffectSuppressed());
        f.workspace.activate(dailyCycle);
        f.workspace.activate(quenmira);
        QVERIFY(f.state.isEffectSuppressed());
        // Shows that the predicate was consulted, so the result does not rest on the shared bundle
        // identifier alone.
        QVERIFY(asked.contains(windowProcess));

        f.workspace.activate(app(300, QStringLiteral("editor.desktop"))); // another application
        QVERIFY(!f.state.isEffectSuppressed());
        QCOMPARE(f.flags, (QList<bool>{true, false}));

        // From another application, Quenmira's window (in either process) is a switch.
        f.controller.pauseUntilApplicationSwitch();
        // The pause began in the editor, process 300, so a window of Quenmira counts as another
        // application.
        f.workspace.activate(dailyCycle);
        QVERIFY(!f.state.isEffectSuppressed());
    }

    void pauseUntilSwitchWithNothingInFront()
    {
        Fixture f;
        f.controller.start();
        f.controller.pauseUntilApplicationSwitch();
        QCOMPARE(f.controller.snapshot().pause, std::optional(TemporaryPauseState::untilApplicationSwitch(std::nullopt)));
        // From nothing to nothing is no switch; the first known application after it is one and
        // ends the pause.
        f.workspace.activate(std::nullopt); // still nothing known
        QVERIFY(f.state.isEffectSuppressed());
        f.workspace.activate(app(5, QStringLiteral("any.desktop")));
        QVERIFY(!f.state.isEffectSuppressed());
    }

    void excludedApplicationInFrontFadesOutAndBack()
    {
        Fixture f;
        f.state.addExcludedApplications({desktopEntry(QStringLiteral("org.example.Player.desktop"), QStringLiteral("Player"))});
        f.controller.start();
        const ComfortLevel night = f.shownLevel();

        f.workspace.activate(app(300, QStringLiteral("org.example.Player.desktop"), QStringLiteral("Player")));
        QCOMPARE(f.label(), std::optional(QStringLiteral("Effects off · Player")));
        QVERIFY(f.state.isEffectSuppressed());
        f.scheduler.advance(1000ms);
        // Taken partway through the fade, so the warmth must lie strictly between zero and the
        // night level. The further 1100 ms bring the total to 2100 ms, past the end of the fade.
        const ComfortLevel halfway = f.shownLevel();
        QVERIFY(halfway.warmth > 0 && halfway.warmth < night.warmth); // a fade, not a cut
        f.scheduler.advance(1100ms);
        QCOMPARE(f.shownLevel(), ComfortLevel());

        // Bundle identifiers compare exactly.
        f.workspace.activate(app(301, QStringLiteral("org.example.player.desktop")));
        QVERIFY(!f.state.isEffectSuppressed());
        f.scheduler.advance(2100ms);
        QCOMPARE(f.shownLevel(), f.scheduledLevel());

        // An application without a bundle identifier is never excluded.
        f.workspace.activate(FrontmostApplicationIdentity{302, std::nullopt, QStringLiteral("Player")});
        // The name equals that of the excluded entry, so this also shows that names are not
        // matched.
        QVERIFY(!f.state.isEffectSuppressed());
    }

    void timedPauseOverAnExcludedApplication()
    {
        Fixture f;
        f.state.addExcludedApplications({desktopEntry(QStringLiteral("player.desktop"), QStringLiteral("Player"))});
        // In front before start(), so the controller has to read the current application itself
        // without waiting for an activation.
        f.workspace.front = app(1, QStringLiteral("player.desktop"));
        f.controller.start();
        f.controller.pause(300);
        QCOMPARE(f.label(), std::optional(QStringLiteral("Paused · 5 min left")));
        // Ends only the pause. The exclusion was there beneath it and becomes the reason shown,
        // with no moment of effects in between.
        f.controller.resumeEffects();
        QCOMPARE(f.label(), std::optional(QStringLiteral("Effects off · Player")));
        QVERIFY(f.state.isEffectSuppressed());
        QCOMPARE(f.flags, QList<bool>{true}); // handed on once, not again at each change of reason

        // Resuming without a pause publishes nothing.
        f.published.clear();
        f.controller.resumeEffects();
        QVERIFY(f.published.isEmpty());
    }

    void followsChangesOfTheExcludedApplications()
    {
        Fixture f;
        const QString path = desktopEntry(QStringLiteral("editor.desktop"), QStringLiteral("Editor"));
        f.workspace.front = app(9, QStringLiteral("editor.desktop"));
        f.state.addExcludedApplications({path}); // before start: nothing is published
        // Changes of the list are delivered on a later turn of the event loop; without this turn
        // the empty list below would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(f.published.isEmpty());
        // Leaves the list empty again, so start() finds no reason to suppress although the editor
        // is in front.
        f.state.removeExcludedApplication(QStringLiteral("editor.desktop"));
        f.controller.start();
        QVERIFY(!f.state.isEffectSuppressed());

        f.state.addExcludedApplications({path});
        // Turns the real event loop until the change arrives; the virtual scheduler does not move.
        QTRY_VERIFY(f.state.isEffectSuppressed()); // delivered on a later turn
        QCOMPARE(f.label(), std::optional(QStringLiteral("Effects off · Editor")));
        f.state.removeExcludedApplication(QStringLiteral("editor.desktop"));
        QTRY_VERIFY(!f.state.isEffectSuppressed());
        QCOMPARE(f.flags, (QList<bool>{true, false}));
    }
};

// Creates a QCoreApplication, so no display is needed, while processEvents() and QTRY_VERIFY still
// have an event loop to turn.
QTEST_GUILESS_MAIN(TestEffectSuppressionController)
#include "tst_EffectSuppressionController.moc"
