/*
 * Each test starts its own X server and temporary home, launches the built program against them,
 * and judges it by its printed messages, exit status and process state. waitForOutput is the
 * synchronising step: a test signals a process or starts a rival copy only after the expected line
 * has been read. Copies that should meet share one display, while the home and user decide whether
 * they count as the same session.
 */
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <grp.h>
#include <unistd.h>

using namespace quenmira::testing;

// Runs the real quenmira binary on a private X server with its own config folder.
class TestQuenmiraProcess : public QObject
{
    Q_OBJECT

private:
    // Appends to seen rather than replacing it, so text read by an earlier call still matches at
    // once. The limit is checked between waits of up to 200 ms, so a call can overrun ms slightly.
    static bool waitForOutput(QProcess &p, const QByteArray &text, QByteArray &seen, int ms = kStepTimeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!seen.contains(text) && t.elapsed() < ms) {
            p.waitForReadyRead(200);
            seen += p.readAll();
            // An ended process prints nothing more, so waiting out the limit is pointless; the
            // read after the loop collects what is left.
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
        // Declared after the server and the home, so it is destroyed before them on every return,
        // including a failed QVERIFY.
        ChildProcess p;
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        p.setProcessEnvironment(env);
        // One merged stream lets the test find a message whichever channel carries it, and compare
        // positions within out.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QVERIFY2(waitForOutput(p, "Quenmira launched", out), out.constData());
        ::kill(static_cast<pid_t>(p.processId()), signalNumber);
        QVERIFY(waitForEnd(p));
        out += p.readAll();
        // A process killed by the signal's default action would report CrashExit, so this shows
        // that the signal was handled.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains("Quit requested"), out.constData());
        QVERIFY2(out.contains("Quenmira terminated cleanly"), out.constData());
        // indexOf gives -1 for missing text, which would pass this comparison; the two contains
        // checks above rule that out.
        QVERIFY(out.indexOf("Quit requested") < out.indexOf("Quenmira terminated cleanly"));
    }

    // A second start in the same session leaves at once and the first one runs on; once the first
    // has been killed, a new one starts normally.
    void secondInstanceLeavesTheFirstAlone()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir home;
        // Every copy gets the same display and home, which puts them in one session.
        const auto start = [&](QProcess &p) {
            p.setProcessEnvironment(applicationEnvironment(x.display(), home));
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(builtExecutable(QStringLiteral("quenmira")), {});
            return p.waitForStarted();
        };
        ChildProcess first, second, third;
        QByteArray out1, out2, out3;
        QVERIFY(start(first));
        QVERIFY2(waitForOutput(first, "Quenmira launched", out1), out1.constData());
        QVERIFY(start(second));
        QVERIFY2(waitForOutput(second, "Quenmira is already running in this session", out2), out2.constData());
        QVERIFY(waitForEnd(second));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!out2.contains("Quenmira launched"), out2.constData());
        QCOMPARE(first.state(), QProcess::Running);

        // QProcess::kill sends SIGKILL, so the first copy cannot tidy up; the third must start
        // despite anything left behind.
        first.kill();
        QVERIFY(waitForEnd(first));
        QVERIFY(start(third));
        QVERIFY2(waitForOutput(third, "Quenmira launched", out3), out3.constData());
        ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
        QVERIFY(waitForEnd(third));
        QCOMPARE(third.exitCode(), 0);
    }

    // A copy of another user on the same display is not in this user's session: it is told that
    // another user's Quenmira dims the display, and asks nothing of anyone.
    void anotherUsersCopyIsToldWhoseDisplayItIs()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to start a copy as another user");
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir home;
        QTemporaryDir otherHome;
        // The directory is created for the test's user alone; the copy running as 65534 needs to
        // own it to use it.
        QCOMPARE(::chown(QFile::encodeName(otherHome.path()).constData(), 65534, 65534), 0);
        ChildProcess first, other;
        QByteArray out1, out2;
        first.setProcessEnvironment(applicationEnvironment(x.display(), home));
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(first.waitForStarted());
        QVERIFY2(waitForOutput(first, "Quenmira launched", out1), out1.constData());

        QProcessEnvironment env = applicationEnvironment(x.display(), otherHome);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::MergedChannels);
        // Taken before the fork, because getpid inside the modifier would return the child's own
        // id.
        const pid_t test = ::getpid();
        other.setChildProcessModifier([test] {
            // Groups go first and the user id last, since giving up root also gives up the right
            // to change groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(10);
            endWithParent(test);
        });
        other.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(other.waitForStarted());
        QVERIFY2(waitForOutput(other, "Quenmira of another user already dims this X display", out2), out2.constData());
        QVERIFY(waitForEnd(other));
        QCOMPARE(other.exitCode(), 0);
        QVERIFY2(!out2.contains("in this session"), out2.constData());
        QVERIFY2(!out2.contains("Quenmira launched"), out2.constData());
        QCOMPARE(first.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        QVERIFY(waitForEnd(first));
    }
};

// The test process needs no display of its own; the guiless main leaves X to the programs it
// launches.
QTEST_GUILESS_MAIN(TestQuenmiraProcess)
#include "tst_QuenmiraProcess.moc"
