#include "app/root/QuenmiraDependencies.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "dailycycle/SolarLocationController.h"
#include "display/UniformDisplayDimmingController.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/FrontmostApplicationProviding.h"
#include "core/QuenmiraState.h"
#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

// The real composition root, built as the application builds it (settings in a folder of the
// test's own): the timing every controller gets from it.
class TestCompositionRoot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theControllersGetTheirTiming()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QuenmiraDependencies root;

        // The daily cycle ticks every 5 s, every 0.033 s while a fade runs, and fades in 2.0 s.
        const DailyCycleController &cycle = root.dailyCycleController();
        QCOMPARE(cycle.updateInterval(), Duration(5000ms));
        QCOMPARE(cycle.transitionUpdateInterval(), Duration(33ms));
        QCOMPARE(cycle.comfortTransitionDuration(), 2.0);
        QCOMPARE(root.displayDimmingController().configuration().comfortTransitionDurationSeconds, 2.0);

        // A learning session commits 10 s after the last direct change, 60 s once automation took part.
        QCOMPARE(root.learningAdjustmentSession().directDebounceDuration(), Duration(10s));
        QCOMPARE(root.learningAdjustmentSession().automationDebounceDuration(), Duration(60s));

        // A failed location request is retried once, 15 s later (the controller's own retry, which
        // the root does not replace).
        QCOMPARE(SolarLocationController::retryDelay, Duration(15s));

        // Built on the settings file in the user's config folder; the first load (the copy of older
        // preferences, the schedule under its current keys) wrote it in one save.
        QCOMPARE(root.userDefaults().path(), config.filePath(QStringLiteral("quenmira/settings.json")));
        QCOMPARE(root.userDefaults().saveCount(), 1);
    }

    // The Daily Cycle window's process is Quenmira to effect suppression: its window in front keeps
    // a pause until the next application switch, another application's window ends it.
    void theDailyCycleWindowIsQuenmirasOwnApplication()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QuenmiraDependencies root;
        QuenmiraSettingsWindowController &windows = root.settingsWindowController();
        windows.program = QStringLiteral("/bin/sleep"); // stands in for the window's program
        windows.arguments = {QStringLiteral("60")};
        FrontmostApplicationProviding &workspace = root.frontmostApplicationProvider();
        auto activate = [&workspace](qint64 pid) {
            Q_EMIT workspace.applicationActivated(
                FrontmostApplicationIdentity{qint32(pid), QStringLiteral("quenmira.desktop"), QStringLiteral("Quenmira")});
        };

        root.startEffectSuppression();
        activate(QCoreApplication::applicationPid()); // Advanced Settings in front
        root.effectSuppressionController().pauseUntilApplicationSwitch();
        windows.show();
        QTRY_VERIFY(windows.windowProcess() && windows.windowProcess()->processId() > 0);
        activate(windows.windowProcess()->processId());
        QVERIFY(root.state().isEffectSuppressed());
        activate(QCoreApplication::applicationPid());
        QVERIFY(root.state().isEffectSuppressed());

        Q_EMIT workspace.applicationActivated(
            FrontmostApplicationIdentity{1, QStringLiteral("editor.desktop"), QStringLiteral("Editor")});
        QVERIFY(!root.state().isEffectSuppressed());
    }
};

QTEST_MAIN(TestCompositionRoot)
#include "tst_CompositionRoot.moc"
