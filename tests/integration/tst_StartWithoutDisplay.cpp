#include "app/DisplayRequirement.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;
using namespace quenmira::testing;

// Quenmira needs an X display: without one it says so in one line and ends with status 1 instead
// of Qt's abort.
class TestStartWithoutDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theMessageNamesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("expected"); // a part of the message, or empty: no message
        QTest::newRow("X11 session") << ":0" << "" << "" << true << "";
        QTest::newRow("Wayland with Xwayland") << ":1" << "wayland-0" << "" << true << "";
        QTest::newRow("no DISPLAY") << "" << "" << "" << true << "DISPLAY is not set";
        QTest::newRow("Wayland without X") << "" << "wayland-0" << "" << true << "this Wayland session has none";
        QTest::newRow("display that does not open") << ":7" << "" << "" << false << "could not open the X display \":7\"";
        QTest::newRow("X11 asked for explicitly") << "" << "" << "xcb" << true << "DISPLAY is not set";
        QTest::newRow("another platform on purpose") << "" << "" << "offscreen" << true << "";
    }

    void theMessageNamesWhatIsMissing()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(bool, opens);
        QFETCH(QString, expected);
        const std::optional<QString> message = missingDisplayMessage({display, wayland, platform, opens});
        if (expected.isEmpty()) {
            QVERIFY2(!message, qPrintable(message.value_or(QString())));
            return;
        }
        QVERIFY(message);
        QVERIFY2(message->contains(expected), qPrintable(*message));
        QVERIFY(!message->contains(QLatin1Char('\n')));
    }

    void theProgramSaysItInOneLineAndEndsWithStatusOne_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::newRow("no DISPLAY") << "" << "";
        QTest::newRow("Wayland without X") << "" << "wayland-0";
        QTest::newRow("no X server") << ":97" << "";
    }

    void theProgramSaysItInOneLineAndEndsWithStatusOne()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QTemporaryDir home;
        QProcessEnvironment env = applicationEnvironment(display, home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        if (wayland.isEmpty())
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        else
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        ChildProcess p;
        p.setProcessEnvironment(env);
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(waitForEnd(p));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.startsWith("Quenmira "), err.constData());
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // The command line is checked first, wherever Quenmira runs: a wrong option or argument says
    // so (status 2) with or without a display, and Qt's own options pass on to the display check.
    void theCommandLineIsCheckedBeforeTheDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown option, no DISPLAY") << "" << QStringList{"--bogus"} << 2 << "Unknown option 'bogus'.";
        QTest::newRow("unknown option, no X server") << ":97" << QStringList{"--bogus"} << 2 << "Unknown option 'bogus'.";
        QTest::newRow("argument, no DISPLAY") << "" << QStringList{"now"} << 2 << "Unexpected argument: now";
        QTest::newRow("after Qt's options") << "" << QStringList{"-style", "fusion", "--reverse", "-x"} << 2
                                            << "Unknown option 'x'.";
        QTest::newRow("Qt's options alone") << "" << QStringList{"-platform", "xcb", "-style=fusion", "--sync"} << 1
                                            << "DISPLAY is not set";
    }
    void theCommandLineIsCheckedBeforeTheDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QProcessEnvironment env = applicationEnvironment(display, home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        ChildProcess p;
        p.setProcessEnvironment(env);
        p.start(builtExecutable(QStringLiteral("quenmira")), arguments);
        QVERIFY(waitForEnd(p));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(err.contains(expected), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStartWithoutDisplay)
#include "tst_StartWithoutDisplay.moc"
