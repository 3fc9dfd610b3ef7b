#include "app/SettingsFileNotice.h"
#include "app/root/QuenmiraDependencies.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "dailycycle/SolarLocationController.h"
#include "display/UniformDisplayDimmingController.h"
#include "settingswindows/advancedsettings/DiagnosticsModel.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/FrontmostApplicationProviding.h"
#include "core/QuenmiraState.h"
#include "foundation/Clock.h"
#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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

        // The daily cycle ticks every 5 s, 30 times a second while a fade runs, and fades in 2.0 s.
        const DailyCycleController &cycle = root.dailyCycleController();
        QCOMPARE(cycle.updateInterval(), Period(5000ms));
        QCOMPARE(cycle.transitionUpdateInterval(), Period::perSecond(30));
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

    // Local times are built in the system's zone, built once: the environment's zone changed alone
    // does not reach it, a change where the system's zone is set does.
    void theSystemZoneIsBuiltOnceAndAgainWhenItsSettingChanges()
    {
        QTemporaryDir config, etc;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QByteArray zoneBefore = qgetenv("TZ");
        const auto restore = qScopeGuard([zoneBefore] {
            zoneBefore.isNull() ? qunsetenv("TZ") : qputenv("TZ", zoneBefore);
            systemTimeZoneMayHaveChanged();
        });
        qputenv("TZ", "Europe/Berlin");
        systemTimeZoneMayHaveChanged(); // nothing kept from before, as in a new process
        QuenmiraDependencies root({}, {}, etc.path());
        QCOMPARE(systemTimeZone().id(), QByteArray("Europe/Berlin"));

        qputenv("TZ", "Asia/Tokyo");
        QCOMPARE(systemTimeZone().id(), QByteArray("Europe/Berlin"));
        QFile localtime(etc.filePath(QStringLiteral("localtime")));
        QVERIFY(localtime.open(QIODevice::WriteOnly) && localtime.write("TZif") == 4);
        localtime.close();
        QTRY_COMPARE_WITH_TIMEOUT(systemTimeZone().id(), QByteArray("Asia/Tokyo"), testing::kStepTimeoutMs);
    }

    // A settings file Quenmira cannot use is moved aside at start, and the start then saves (the
    // copy of older preferences, the schedule under its current keys). The notice, made after
    // those saves as the application makes it, still tells it, once; Diagnostics names it for the
    // rest of the run, past the user's own changes.
    void anUnusableSettingsFileIsToldOnceAfterTheStartUpSaves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("earlierPreferences");
        QTest::newRow("bad JSON") << "bad JSON" << false;
        QTest::newRow("bad JSON, with earlier preferences to copy") << "bad JSON" << true;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a FIFO") << "FIFO" << false;
        QTest::newRow("a link to /dev/zero") << "zero" << false;
        QTest::newRow("10 MB of random bytes") << "random" << false;
        QTest::newRow("nested 100 000 deep") << "nested" << false;
    }
    void anUnusableSettingsFileIsToldOnceAfterTheStartUpSaves()
    {
        QFETCH(QString, kind);
        QFETCH(bool, earlierPreferences);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString folder = config.filePath(QStringLiteral("quenmira"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/settings.json");
        const auto write = [](const QString &file, const QByteArray &content) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
        if (kind == QLatin1String("bad JSON")) {
            QVERIFY(write(path, "{\"app.isEnabled\": tr"));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(write(path, QByteArray()));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("FIFO")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("random")) {
            QByteArray bytes(10 * 1024 * 1024, Qt::Uninitialized);
            QRandomGenerator generator(49);
            generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            QVERIFY(write(path, bytes));
        } else {
            QVERIFY(write(path, QByteArray(100000, '[') + QByteArray(100000, ']')));
        }
        if (earlierPreferences)
            QVERIFY(write(folder + QStringLiteral("/com.quenmira.prototype0.json"), R"({"comfort.mode": "manual"})"));

        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        QuenmiraDependencies root;
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(root.userDefaults().saveCount(), 1);
        QVERIFY(root.userDefaults().lastWriteSucceeded());
        QCOMPARE(QDir(folder).entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::AllEntries | QDir::System).size(), 1);

        QStringList told;
        const SettingsFileNotice notice(root.userDefaults(), [&](const QString &summary, const QString &) { told << summary; });
        QCOMPARE(told, QStringList{QStringLiteral("Quenmira settings were reset")});
        DiagnosticsModel::Services services;
        services.userDefaults = &root.userDefaults();
        const DiagnosticsModel diagnostics(root.state(), root.dailyCycleController(), &root.displayDimmingController(),
                                           nullptr, services);
        const QString named = QStringLiteral("Settings file: Quenmira could not read its settings file ") + path;
        QVERIFY2(diagnostics.report().contains(named), qPrintable(diagnostics.report()));

        root.state().setEnabled(!root.state().isEnabled());
        root.userDefaults().flush();
        QVERIFY(root.userDefaults().lastWriteSucceeded());
        QCOMPARE(told.size(), 1);
        QVERIFY(diagnostics.report().contains(named));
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
