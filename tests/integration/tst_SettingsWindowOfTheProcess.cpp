#include "support/DBusMenuClient.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"
#include "support/X11Windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <unistd.h>

#include <algorithm>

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

// pid and every process below it.
QList<qint64> processTree(qint64 pid)
{
    QList<qint64> tree{pid};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree << childProcesses(tree[i]);
    return tree;
}

// The command name of a process.
QString commandName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// The resident memory of the whole tree below pid, with one line per process for the log.
qint64 treeResidentKiB(qint64 pid, QString *listing)
{
    qint64 total = 0;
    for (qint64 process : processTree(pid)) {
        const qint64 rss = residentKiB(process);
        total += rss;
        *listing += QStringLiteral("\n    %1 %2: %3 KiB").arg(process).arg(commandName(process)).arg(rss);
    }
    return total;
}

// The resident memory of the tree below pid once it has settled: no reading in the last second
// moved more than 1 % from the one before it. 0 when it does not settle within the timeout.
qint64 settledTreeResidentKiB(qint64 pid, QString *listing, int timeoutMs = kStepTimeoutMs)
{
    QList<qint64> readings;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        listing->clear();
        readings << treeResidentKiB(pid, listing);
        if (readings.size() > 5)
            readings.removeFirst();
        const auto [low, high] = std::minmax_element(readings.cbegin(), readings.cend());
        if (readings.size() == 5 && *high - *low <= *low / 100)
            return readings.last();
        QTest::qWait(250);
    }
    return 0;
}

// The X window titled title on the display, or 0.
unsigned long windowTitled(const QProcessEnvironment &env, const QString &title)
{
    ChildProcess xwininfo;
    xwininfo.setProcessEnvironment(env);
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(kStepTimeoutMs);
    const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"%1\"").arg(QRegularExpression::escape(title)));
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(xwininfo.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toULong(nullptr, 16) : 0;
}

} // namespace

// The real binary on a private X server with a stand-in tray: "Daily Cycle…" opens the settings
// window with its web page in a process of its own (also as root, with nothing in the environment
// about Chromium's sandbox); closing it ends that process with all of
// Qt WebEngine's, and the memory of the whole process tree is back near where it was before.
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
        // The window's process needs nothing from the environment to run as root.
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        ChildProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        connect(&process, &QProcess::readyRead, this, [&] { output += process.readAll(); });
        QSignalSpy registered(&watcher, &StandInStatusNotifierWatcher::itemRegistered);
        process.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(process.waitForStarted());
        QVERIFY2(registered.wait(kStepTimeoutMs), output.constData());
        const qint64 pid = process.processId();
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("Quenmira launched"), output.constData(), kStepTimeoutMs);
        QString idleListing;
        const qint64 idle = settledTreeResidentKiB(pid, &idleListing);
        QVERIFY2(idle > 0, qPrintable(idleListing));
        QVERIFY(childProcesses(pid).isEmpty()); // no window process, no WebEngine before the window opens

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
                                  output.constData(), kStepTimeoutMs);
        const QList<qint64> windowProcesses = childProcesses(pid);
        QCOMPARE(windowProcesses.size(), 1);
        QCOMPARE(commandName(windowProcesses.first()), QStringLiteral("quenmira-daily-")); // comm keeps 15 bytes
        // The page has loaded and drawn once the tree stops growing.
        QString openListing;
        const qint64 open = settledTreeResidentKiB(pid, &openListing);
        QVERIFY2(open > 0, qPrintable(openListing));
        // Opening again while open raises the same window: no second process.
        QVERIFY(menu.event(item->id, QStringLiteral("clicked")));
        QTest::qWait(500);
        QCOMPARE(childProcesses(pid), windowProcesses);

        QVERIFY(requestClose(x.display(), window));
        QTRY_VERIFY_WITH_TIMEOUT(windowTitled(env, QStringLiteral("Quenmira Settings")) == 0, kStepTimeoutMs);
        // The window's process ends with its window, and every WebEngine helper with it.
        QTRY_VERIFY_WITH_TIMEOUT(childProcesses(pid).isEmpty(), kStepTimeoutMs);
        QString closedListing;
        const qint64 closed = settledTreeResidentKiB(pid, &closedListing);
        QVERIFY2(closed > 0, qPrintable(closedListing));
        qInfo("RSS of Quenmira's process tree: before the window was opened %lld KiB:%s\n"
              "  window open %lld KiB:%s\n  after closing %lld KiB:%s",
              idle, qPrintable(idleListing), open, qPrintable(openListing), closed, qPrintable(closedListing));
        QVERIFY2(open - idle > 20000, "the window's process tree was measured while open");
        QVERIFY2(closed - idle < (open - idle) / 10, "closing gives back what opening took");
        QVERIFY2(!output.contains("was dropped"), output.constData()); // every line between the two was good
        // As root it turned Chromium's sandbox off itself, and said so once.
        QCOMPARE(output.count("runs without Chromium's sandbox"), ::geteuid() == 0 ? 1 : 0);

        QVERIFY(process.state() == QProcess::Running);
        QVERIFY2(closed < open, "closing gives memory back");

        process.terminate();
        QVERIFY(waitForEnd(process));
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWindowOfTheProcess)
#include "tst_SettingsWindowOfTheProcess.moc"
