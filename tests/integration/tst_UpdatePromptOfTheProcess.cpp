#include "support/DBusMenuClient.h"
#include "support/QuenmiraSession.h"
#include "support/X11Windows.h"

#include "foundation/UserDefaults.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>

#include <csignal>

#include <X11/Xlib.h>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

const QString promptTitle = QStringLiteral("Quenmira Updates");

// A connection to the X server on which errors are ignored: a window may be destroyed between
// listing it and asking about it, and Xlib's default handler would end the test there.
class XConnection
{
public:
    explicit XConnection(const QString &display)
        : m_previous(XSetErrorHandler([](Display *, XErrorEvent *) { return 0; })),
          m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
    }
    ~XConnection()
    {
        if (m_display)
            XCloseDisplay(m_display); // waits for the server's last errors
        XSetErrorHandler(m_previous);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    Display *display() const { return m_display; }

private:
    XErrorHandler m_previous;
    Display *m_display;
};

// The viewable top-level window of the X server with this title, or 0.
unsigned long viewableWindowTitled(const QString &display, const QString &title)
{
    const XConnection connection(display);
    Display *x = connection.display();
    if (!x)
        return 0;
    unsigned long found = 0;
    for (int screen = 0; screen < ScreenCount(x) && !found; ++screen) {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, RootWindow(x, screen), &root, &parent, &children, &count))
            continue;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            char *name = nullptr;
            if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable
                && XFetchName(x, children[i], &name) && name) {
                if (QString::fromUtf8(name) == title)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
    }
    return found;
}

// Every update setting in the settings file.
QVariantMap updateSettings(const QString &path)
{
    const UserDefaults stored(path);
    QVariantMap settings;
    for (const QString &key : stored.keys())
        if (key.startsWith(QLatin1String("updates.")))
            settings.insert(key, stored.object(key));
    return settings;
}

} // namespace

// The real binary as a first-run user: the question whether to check for updates automatically
// opens at launch. Quitting (the tray's Quit, the termination signals a session's end sends)
// leaves it unanswered in the settings file, so the next launch asks again; only the user's close
// of the window answers it with no.
class TestUpdatePromptOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quittingLeavesThePermissionUnanswered_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariantMap>("expectedSettings");
        const QVariantMap unanswered;
        QTest::newRow("tray Quit") << QStringLiteral("tray") << unanswered;
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM") << unanswered;
        QTest::newRow("SIGINT") << QStringLiteral("SIGINT") << unanswered;
        QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP") << unanswered;
        QTest::newRow("close button")
            << QStringLiteral("close")
            << QVariantMap{{QStringLiteral("updates.permissionAnswered"), true}, {QStringLiteral("updates.automatic"), false}};
    }
    void quittingLeavesThePermissionUnanswered()
    {
        QFETCH(QString, how);
        QFETCH(QVariantMap, expectedSettings);
        QuenmiraSession s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        s.writeSettings(false);
        const QString settingsFile = s.configDir() + QStringLiteral("/settings.json");
        QCOMPARE(updateSettings(settingsFile), QVariantMap());

        // Under a test host the application never starts its update controller. Without an answer
        // to the question the controller makes no request, so this run may start it.
        s.setClock(QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc()));
        QProcessEnvironment env = s.environment();
        env.remove(QStringLiteral("QUENMIRA_TEST_HOST"));
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.run.start(env);
        QVERIFY(s.process.waitForStarted());
        unsigned long prompt = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((prompt = viewableWindowTitled(s.x.display(), promptTitle)) != 0, s.output.constData(),
                                  15000);

        if (how == QLatin1String("tray")) {
            QVERIFY2(registered.count() || registered.wait(15000), s.output.constData());
            DBusMenuClient menu(s.panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));
            QVERIFY(menu.aboutToShow(0));
            QVERIFY(menu.event(0, QStringLiteral("opened")));
            QString error;
            const std::optional<DBusMenuNode> layout = menu.layout(&error);
            QVERIFY2(layout, qPrintable(error));
            const std::optional<DBusMenuNode> quit = layout->find(QStringLiteral("Quit Quenmira"));
            QVERIFY(quit);
            QVERIFY(menu.event(quit->id, QStringLiteral("clicked")));
        } else if (how == QLatin1String("close")) {
            QVERIFY(requestClose(s.x.display(), prompt));
            QTRY_VERIFY_WITH_TIMEOUT(!viewableWindowTitled(s.x.display(), promptTitle), 10000);
            ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        } else {
            const int signalNumber = how == QLatin1String("SIGTERM") ? SIGTERM : how == QLatin1String("SIGINT") ? SIGINT : SIGHUP;
            ::kill(static_cast<pid_t>(s.process.processId()), signalNumber);
        }
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, 10000);
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quenmira terminated cleanly"), s.output.constData());
        QCOMPARE(updateSettings(settingsFile), expectedSettings);
    }
};

QTEST_GUILESS_MAIN(TestUpdatePromptOfTheProcess)
#include "tst_UpdatePromptOfTheProcess.moc"
