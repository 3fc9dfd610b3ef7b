// A session bus that does not answer when Quenmira starts (its daemon stopped) stalls nothing that
// does not need it: the real program on a private X server dims the displays at night, and SIGTERM
// gives them their tables back and ends it at once; a second start gives up asking it after its
// bound. When the bus answers, what needs it joins: the tray icon, the automation service, the
// notification told meanwhile, and logind on the system bus.

#include "support/DBusStandIns.h"
#include "support/QuenmiraSession.h"
#include "support/TestSupport.h"

#include "display/UniformDisplayDimmingController.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace quenmira;
using namespace quenmira::testing;

class TestSessionBusAtStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aStoppedBusStallsNothingAtStart()
    {
        QuenmiraSession s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(s.seedIdentityRamps());
        s.writeSettings(true);
        const auto bus = pid_t(s.sessionBus.processId());
        QVERIFY(bus > 0);
        QCOMPARE(::kill(bus, SIGSTOP), 0);
        auto resume = qScopeGuard([bus] { ::kill(bus, SIGCONT); });

        s.start(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc()));
        QVERIFY(s.process.waitForStarted());
        const DisplayChannelScales night = DisplayChannelScales::forLevel(0.4, 0.4, DisplayEffectRangeSettings{});
        QTRY_VERIFY2_WITH_TIMEOUT(s.allRampsMatch([&](int size) {
            return DisplayTransferTable::identity(size).applyingChannelScales(night.red, night.green, night.blue);
        }),
                                  s.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.contains("The session bus does not answer yet"), s.output.constData(), kStepTimeoutMs);

        // A second start cannot ask this one to open its window: it says so and ends.
        QuenmiraRun second;
        QElapsedTimer secondTook;
        secondTook.start();
        second.start(s.environment());
        QVERIFY(waitForEnd(second.process));
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(second.output.contains("The session bus does not answer: the running Quenmira cannot be asked to open "
                                        "Advanced Settings"),
                 second.output.constData());
        qInfo("A second start ended after %lld ms", secondTook.elapsed());

        QElapsedTimer quitting;
        quitting.start();
        QCOMPARE(::kill(pid_t(s.process.processId()), SIGTERM), 0);
        QVERIFY2(waitForEnd(s.process), s.output.constData());
        // A quit that waited for the bus would never end; a busy machine may take a few seconds over
        // any quit.
        QVERIFY2(quitting.elapsed() < 15000, qPrintable(QString::number(quitting.elapsed())));
        qInfo("SIGTERM to exit with the bus stopped: %lld ms", quitting.elapsed());
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quenmira terminated cleanly"), s.output.constData());
        QVERIFY(s.allRampsMatch([](int size) { return DisplayTransferTable::identity(size); }));
    }

    void whatNeedsTheBusJoinsWhenItAnswers()
    {
        QuenmiraSession s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        StandInNotifications notifications(s.panel);
        QVERIFY(notifications.isRegistered());
        // A settings file that does not parse is moved aside at start, and the user told.
        QDir().mkpath(s.configDir());
        QFile spoilt(s.configDir() + QStringLiteral("/settings.json"));
        QVERIFY(spoilt.open(QIODevice::WriteOnly));
        spoilt.write("{ not json");
        spoilt.close();
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        const auto bus = pid_t(s.sessionBus.processId());
        QCOMPARE(::kill(bus, SIGSTOP), 0);
        auto resume = qScopeGuard([bus] { ::kill(bus, SIGCONT); });

        s.start(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.contains("The session bus does not answer yet"), s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.contains("Quenmira launched"), s.output.constData());
        QVERIFY(registered.isEmpty());

        QCOMPARE(::kill(bus, SIGCONT), 0);
        resume.dismiss();
        QTRY_VERIFY2_WITH_TIMEOUT(!registered.isEmpty(), s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.contains("The session bus answered"), s.output.constData());
        QTRY_VERIFY_WITH_TIMEOUT(s.panel.interface()->isServiceRegistered(QStringLiteral("app.quenmira.Quenmira")).value(),
                                 kStepTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.summaries, QStringList{QStringLiteral("Quenmira settings were reset")},
                                  kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(s.followsLogind(), kStepTimeoutMs);
        QVERIFY2(!s.output.contains("No system tray is available"), s.output.constData());

        s.process.terminate();
        QVERIFY(waitForEnd(s.process));
        QCOMPARE(s.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSessionBusAtStart)
#include "tst_SessionBusAtStart.moc"
