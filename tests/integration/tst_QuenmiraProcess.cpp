#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quenmira::testing;

// Runs the real quenmira binary on a private X server with its own config folder.
class TestQuenmiraProcess : public QObject
{
    Q_OBJECT

private:
    static bool waitForOutput(QProcess &p, const QByteArray &text, QByteArray &seen, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!seen.contains(text) && t.elapsed() < ms) {
            p.waitForReadyRead(200);
            seen += p.readAll();
            if (p.state() == QProcess::NotRunning)
                break;
        }
        seen += p.readAll();
        return seen.contains(text);
    }

private Q_SLOTS:
    void endsCleanlyOnTerminationSignals_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void endsCleanlyOnTerminationSignals()
    {
        QFETCH(int, signalNumber);
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QVERIFY2(waitForOutput(p, "Quenmira launched", out), out.constData());
        ::kill(static_cast<pid_t>(p.processId()), signalNumber);
        QVERIFY(p.waitForFinished(10000));
        out += p.readAll();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains("Quit requested"), out.constData());
        QVERIFY2(out.contains("Quenmira terminated cleanly"), out.constData());
        QVERIFY(out.indexOf("Quit requested") < out.indexOf("Quenmira terminated cleanly"));
    }
};

QTEST_GUILESS_MAIN(TestQuenmiraProcess)
#include "tst_QuenmiraProcess.moc"
