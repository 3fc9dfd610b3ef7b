#include "support/DBusMenuClient.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace quenmira::testing;

namespace {

// Resident memory of a process in KiB, from /proc; 0 when it is gone.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The processes whose parent is pid.
QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> result;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 child = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(child));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpression line(QStringLiteral("^PPid:\\s+(\\d+)"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
        if (m.hasMatch() && m.captured(1).toLongLong() == pid)
            result << child;
    }
    return result;
}

// The X window titled title on the display, or 0.
unsigned long windowTitled(const QProcessEnvironment &env, const QString &title)
{
    QProcess xwininfo;
    xwininfo.setProcessEnvironment(env);
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(5000);
    const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"%1\"").arg(QRegularExpression::escape(title)));
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(xwininfo.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toULong(nullptr, 16) : 0;
}

// Asks the window to close as a window manager's close button does.
bool requestClose(const QString &display, unsigned long window)
{
    Display *x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return sent != 0;
}

} // namespace

// The real binary on a private X server with a stand-in tray: "Daily Cycle…" opens the settings
// window with its web page; closing it ends the page's renderer and gives memory back.
class TestSettingsWindowOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dailyCycleOpensTheSettingsWindowAndClosingGivesItBack()
    {
        XvfbServer x;
        PrivateDBus sessionBus{PrivateDBus::Kind::session};
        PrivateDBus systemBus{PrivateDBus::Kind::system};
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QVERIFY2(sessionBus.isRunning() && systemBus.isRunning(), "no private bus");
        QTemporaryDir home;
        QDBusConnection panel =
            sessionBus.connect(QStringLiteral("panel-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        StandInStatusNotifierWatcher watcher{panel};
        QVERIFY(watcher.isRegistered());

        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        env.remove(QStringLiteral("XDG_SESSION_ID"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        connect(&process, &QProcess::readyRead, this, [&] { output += process.readAll(); });
        QSignalSpy registered(&watcher, &StandInStatusNotifierWatcher::itemRegistered);
        process.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(process.waitForStarted());
        QVERIFY2(registered.wait(15000), output.constData());
        const qint64 pid = process.processId();
        QTest::qWait(1500); // launch settles
        const qint64 idle = residentKiB(pid);
        QVERIFY(childProcesses(pid).isEmpty()); // no WebEngine before the window opens

        DBusMenuClient menu(panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));
        QVERIFY(menu.aboutToShow(0));
        QString error;
        const std::optional<DBusMenuNode> layout = menu.layout(&error);
        QVERIFY2(layout, qPrintable(error));
        const std::optional<DBusMenuNode> item = layout->find(QStringLiteral("Daily Cycle\u2026"));
        QVERIFY(item);
        QVERIFY(menu.event(item->id, QStringLiteral("clicked")));

        unsigned long window = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((window = windowTitled(env, QStringLiteral("Quenmira Settings"))) != 0,
                                  output.constData(), 20000);
        QTest::qWait(3000); // the page loads and draws
        qint64 open = residentKiB(pid);
        for (qint64 child : childProcesses(pid))
            open += residentKiB(child);

        QVERIFY(requestClose(x.display(), window));
        QTRY_VERIFY_WITH_TIMEOUT(windowTitled(env, QStringLiteral("Quenmira Settings")) == 0, 10000);
        QTest::qWait(3000); // the page's processes end
        const QList<qint64> left = childProcesses(pid);
        qint64 closed = residentKiB(pid);
        for (qint64 child : left)
            closed += residentKiB(child);
        // The page's renderer ends with the window; only WebEngine's zygotes stay, which Chromium
        // keeps for the life of the process.
        for (qint64 child : left) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
            QVERIFY(!cmdline.open(QIODevice::ReadOnly) || cmdline.readAll().contains("--type=zygote"));
        }
        qInfo("RSS of Quenmira with its children: idle %lld KiB, window open %lld KiB, after closing %lld KiB "
              "(%lld child processes left)",
              idle, open, closed, qint64(left.size()));
        QVERIFY(process.state() == QProcess::Running);
        QVERIFY2(closed < open, "closing gives memory back");

        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWindowOfTheProcess)
#include "tst_SettingsWindowOfTheProcess.moc"
