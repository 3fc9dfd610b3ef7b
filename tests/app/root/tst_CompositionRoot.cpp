#include "app/root/QuenmiraDependencies.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "dailycycle/SolarLocationController.h"
#include "display/UniformDisplayDimmingController.h"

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
};

QTEST_MAIN(TestCompositionRoot)
#include "tst_CompositionRoot.moc"
