#include "support/DBusMenuClient.h"
#include "support/QuenmiraSession.h"
#include "support/X11Windows.h"

#include "foundation/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <csignal>

#include <X11/Xatom.h>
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

// A window property of 32-bit items (windows, cardinals), empty when absent.
QList<unsigned long> longProperty(Display *x, unsigned long window, const char *name, unsigned long type)
{
    QList<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 4096, False, type, &actualType, &format, &count,
                           &after, &data) == Success && data) {
        if (actualType == type && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                values << reinterpret_cast<unsigned long *>(data)[i];
        XFree(data);
    }
    return values;
}

// The titles of the managed windows as the window manager stacks them, bottom first
// (_NET_CLIENT_LIST_STACKING): every window's and a process's own; and the title of the window it
// made active.
struct Stacking {
    QStringList all;
    QStringList titles;
    QString active;
    QHash<QString, unsigned long> windows; // title → client window
};
Stacking stackingOf(const QString &display, qint64 pid)
{
    const XConnection connection(display);
    Display *x = connection.display();
    Stacking result;
    if (!x)
        return result;
    auto titleOf = [x](unsigned long window) {
        QString title;
        char *name = nullptr;
        if (XFetchName(x, window, &name) && name) {
            title = QString::fromUtf8(name);
            XFree(name);
        }
        return title;
    };
    const unsigned long root = DefaultRootWindow(x);
    for (unsigned long window : longProperty(x, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        result.all << titleOf(window);
        result.windows.insert(result.all.last(), window);
        if (longProperty(x, window, "_NET_WM_PID", XA_CARDINAL) == QList<unsigned long>{static_cast<unsigned long>(pid)})
            result.titles << titleOf(window);
    }
    const QList<unsigned long> active = longProperty(x, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.isEmpty() && active.first())
        result.active = titleOf(active.first());
    return result;
}

// The names of a window's _NET_WM_STATE atoms.
QStringList windowStates(const QString &display, unsigned long window)
{
    const XConnection connection(display);
    Display *x = connection.display();
    QStringList names;
    if (!x)
        return names;
    for (unsigned long atom : longProperty(x, window, "_NET_WM_STATE", XA_ATOM)) {
        if (char *name = XGetAtomName(x, atom)) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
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
                                  kStepTimeoutMs);
        // With a tray the question belongs to no window of Quenmira's, and it is not kept above
        // the other applications' windows.
        const QStringList states = windowStates(s.x.display(), prompt);
        QVERIFY2(!states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(states.join(u',')));

        if (how == QLatin1String("tray")) {
            QVERIFY2(registered.count() || registered.wait(kStepTimeoutMs), s.output.constData());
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
            QTRY_VERIFY_WITH_TIMEOUT(!viewableWindowTitled(s.x.display(), promptTitle), kStepTimeoutMs);
            ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        } else {
            const int signalNumber = how == QLatin1String("SIGTERM") ? SIGTERM : how == QLatin1String("SIGINT") ? SIGINT : SIGHUP;
            ::kill(static_cast<pid_t>(s.process.processId()), signalNumber);
        }
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quenmira terminated cleanly"), s.output.constData());
        QCOMPARE(updateSettings(settingsFile), expectedSettings);
    }

    // A first run on a desktop without a tray, under a real window manager: the Advanced Settings
    // window opens at launch, after the question has appeared. The question stays above it and
    // has the keyboard, but it is an ordinary window: listed among the open
    // windows, and under another application's window raised after it. Once that window closes,
    // the question belongs to it no more.
    void thePermissionQuestionStaysAboveTheWindowsOfTheLaunchOnly()
    {
        XvfbServer x{{QStringLiteral("1024x768x24")}};
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        PrivateDBus sessionBus(PrivateDBus::Kind::session); // no tray host on it
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        QTemporaryDir home;
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.remove(QStringLiteral("QUENMIRA_TEST_HOST"));

        const Openbox windowManager(env);
        QVERIFY2(windowManager.isReady(), qPrintable(windowManager.error()));

        QuenmiraRun run;
        run.start(env);
        QVERIFY(run.process.waitForStarted());
        const QString settings = QStringLiteral("Advanced Settings");
        Stacking stacking;
        auto describe = [&stacking, &run] {
            return QString(stacking.all.join(u',') + QStringLiteral(" active: ") + stacking.active + QLatin1Char('\n')
                           + QString::fromLocal8Bit(run.output));
        };
        // Settled once both windows are there and the window manager has given one of them the
        // focus: the question, above the Advanced Settings window.
        // Each look is taken once: the question is shown again when it comes to belong to the
        // Advanced Settings window, so a second look could fall in that moment.
        const bool bothShown = QTest::qWaitFor(
            [&] {
                stacking = stackingOf(x.display(), run.process.processId());
                return stacking.titles.contains(settings) && stacking.titles.contains(promptTitle)
                    && !stacking.active.isEmpty();
            },
            kStepTimeoutMs);
        QVERIFY2(bothShown, qPrintable(describe()));
        QVERIFY2(run.output.contains("No system tray is available"), run.output.constData());
        // The Advanced Settings window comes forward 60 ms after it opens; the question then has the keyboard.
        const bool questionInFront = QTest::qWaitFor(
            [&] {
                stacking = stackingOf(x.display(), run.process.processId());
                return stacking.active == promptTitle && !stacking.titles.isEmpty() && stacking.titles.last() == promptTitle;
            },
            kStepTimeoutMs);
        QVERIFY2(questionInFront, qPrintable(describe()));
        const QStringList states = windowStates(x.display(), stacking.windows.value(promptTitle));
        QVERIFY2(!states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(states.join(u',')));
        QVERIFY2(!states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(states.join(u',')));

        // Another application's window comes to the front: it is above the question. Then a second
        // start brings the Advanced Settings window forward again: the question is above it, with
        // the keyboard.
        const XConnection other(x.display());
        QVERIFY(other.display());
        Display *d = other.display();
        const Window editor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
        XStoreName(d, editor, "Editor");
        XMapWindow(d, editor);
        XFlush(d);
        // Activated as a pager does (source 2), which the window manager heeds once it manages it.
        auto activateEditor = [d, editor] {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = editor;
            event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XFlush(d);
        };
        QTRY_VERIFY_WITH_TIMEOUT(longProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW).contains(editor), kStepTimeoutMs);
        activateEditor();
        QTRY_COMPARE_WITH_TIMEOUT((stacking = stackingOf(x.display(), run.process.processId())).active, QStringLiteral("Editor"), kStepTimeoutMs);
        QVERIFY2(stacking.all.last() == QStringLiteral("Editor"), qPrintable(describe()));
        ChildProcess second;
        second.setProcessEnvironment(env);
        second.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(waitForEnd(second));
        QCOMPARE(second.exitCode(), 0);
        // The question comes forward with it, and has the keyboard again.
        QTRY_COMPARE_WITH_TIMEOUT((stacking = stackingOf(x.display(), run.process.processId())).active, promptTitle, kStepTimeoutMs);
        QVERIFY2(stacking.all.last() == promptTitle, qPrintable(describe()));
        QVERIFY2(stacking.all.indexOf(settings) > stacking.all.indexOf(QStringLiteral("Editor")), qPrintable(describe()));

        // The Advanced Settings window closes: the question no longer names it as its owner.
        const unsigned long settingsWindow = stacking.windows.value(settings);
        const unsigned long promptWindow = stacking.windows.value(promptTitle);
        auto owner = [&] { return longProperty(d, promptWindow, "WM_TRANSIENT_FOR", XA_WINDOW); };
        QCOMPARE(owner(), QList<unsigned long>{settingsWindow});
        QVERIFY(requestClose(x.display(), settingsWindow));
        QTRY_VERIFY_WITH_TIMEOUT(!stackingOf(x.display(), run.process.processId()).titles.contains(settings), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!owner().contains(settingsWindow), qPrintable(describe()), kStepTimeoutMs);
        QVERIFY2(stackingOf(x.display(), run.process.processId()).titles.contains(promptTitle), qPrintable(describe()));

        ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
        QVERIFY(waitForEnd(run.process));
        QCOMPARE(run.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdatePromptOfTheProcess)
#include "tst_UpdatePromptOfTheProcess.moc"
