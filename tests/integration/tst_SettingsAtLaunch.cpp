#include "support/TestSupport.h"

#include "foundation/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quenmira;
using namespace quenmira::testing;

// Launches the real binary with a private config folder and checks what the composition root did
// to the settings file: the earlier build's preferences are copied first, then the settings store
// loads them (so the copied older schedule key shows up under the current keys); a locked settings
// folder delays saves by a second at most.
class TestSettingsAtLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void legacyPreferencesAreCopiedBeforeTheStoreLoads()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir home;
        const QString configDir = home.filePath(QStringLiteral("config/quenmira"));
        QVERIFY(QDir().mkpath(configDir));
        {
            UserDefaults legacy(configDir + QStringLiteral("/com.quenmira.prototype0.json"));
            legacy.setInteger(QStringLiteral("comfort.automatic.nightStartMinutes"), 1200);
            legacy.setString(QStringLiteral("comfort.mode"), QStringLiteral("manual"));
            legacy.setString(QStringLiteral("unknown.legacy.key"), QStringLiteral("kept"));
            UserDefaults current(configDir + QStringLiteral("/settings.json"));
            current.setString(QStringLiteral("comfort.mode"), QStringLiteral("automatic"));
        }

        ChildProcess p;
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("Quenmira launched") && p.state() != QProcess::NotRunning && t.elapsed() < kStepTimeoutMs) {
            p.waitForReadyRead(200);
            out += p.readAll();
        }
        QVERIFY2(out.contains("Quenmira launched"), out.constData());
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(waitForEnd(p));

        UserDefaults stored(configDir + QStringLiteral("/settings.json"));
        QCOMPARE(stored.boolValue(QStringLiteral("migration.prototype0.completed")), std::optional(true));
        QCOMPARE(stored.stringValue(QStringLiteral("comfort.mode")), std::optional(QStringLiteral("automatic")));
        QCOMPARE(stored.stringValue(QStringLiteral("unknown.legacy.key")), std::optional(QStringLiteral("kept")));
        QCOMPARE(stored.integerValue(QStringLiteral("comfort.schedule.eveningStartMinutes")), std::optional<qint64>(1200));
        QCOMPARE(stored.integerValue(QStringLiteral("comfort.dailyCycle.automatic.morningCutoffMinutes")),
                 std::optional<qint64>(360));
    }

    // The settings folder locked by someone else for long (a stuck program, a backup tool) holds
    // neither a request nor the quit: the quit waits about a second at most for the lock, then
    // leaves its change waiting beside the file, which is not written without the lock; the next
    // start reads it.
    void aHeldSettingsLockHoldsNeitherARequestNorTheQuit()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir home;
        const QString configDir = home.filePath(QStringLiteral("config/quenmira"));
        QVERIFY(QDir().mkpath(configDir));
        {
            UserDefaults current(configDir + QStringLiteral("/settings.json"));
            current.setBool(QStringLiteral("app.isEnabled"), false);
            current.setBool(QStringLiteral("automation.agentAccessEnabled"), true);
        }
        const int folder = ::open(QFile::encodeName(configDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        QCOMPARE(::flock(folder, LOCK_EX), 0);
        const auto unlock = qScopeGuard([folder] { ::close(folder); });

        const QProcessEnvironment env = applicationEnvironment(x.display(), home);
        ChildProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QObject::connect(&p, &QProcess::readyRead, &p, [&] { out += p.readAll(); });
        const QString token = home.filePath(QStringLiteral("quenmira/automation/token"));
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(token); }, kStepTimeoutMs), out.constData());

        // The request is answered while the lock is held: its save is postponed on the event loop,
        // never waited for on the spot (a wait there would give up after a second and leave the
        // change beside the file, which is told in the log).
        ChildProcess ctl;
        ctl.setProcessEnvironment(env);
        ctl.start(builtExecutable(QStringLiteral("quenmiractl")), {QStringLiteral("on")});
        QVERIFY(ctl.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return ctl.state() == QProcess::NotRunning; }, kStepTimeoutMs));
        QCOMPARE(ctl.exitCode(), 0);
        QVERIFY2(!out.contains("stayed locked"), out.constData());

        // The quit waits for the lock for a second, then writes the change beside the file: timed
        // to the first file made in the folder, not to the end of the process, whose flush to disk
        // and teardown take what a loaded machine makes them take.
        QFileSystemWatcher folderWatch({configDir});
        QElapsedTimer t;
        qint64 firstFileAfter = -1;
        QObject::connect(&folderWatch, &QFileSystemWatcher::directoryChanged, &folderWatch, [&] {
            if (firstFileAfter < 0)
                firstFileAfter = t.elapsed();
        });
        t.start();
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kStepTimeoutMs));
        QVERIFY2(firstFileAfter >= UserDefaults::kLockPatience.count() && firstFileAfter < 3000,
                 qPrintable(QString::number(firstFileAfter)));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(out.contains("stayed locked for over a second; left the changes in"), out.constData());
        QFile file(configDir + QStringLiteral("/settings.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(UserDefaults::decode(file.readAll())->value(QStringLiteral("app.isEnabled")), QVariant(false));
        const UserDefaults stored(configDir + QStringLiteral("/settings.json"));
        QCOMPARE(stored.boolValue(QStringLiteral("app.isEnabled")), std::optional(true));
    }
};

QTEST_GUILESS_MAIN(TestSettingsAtLaunch)
#include "tst_SettingsAtLaunch.moc"
