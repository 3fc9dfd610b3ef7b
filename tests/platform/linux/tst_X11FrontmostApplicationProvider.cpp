/*
 * Runs the X11 frontmost-application provider against a private Xvfb server, with a second X
 * client acting as the window manager. That client puts identifying properties on windows and
 * names one of them in _NET_ACTIVE_WINDOW on the root window; the provider has to turn this into a
 * process id, a desktop file and a name, using only the entries in a temporary folder. Changes
 * reach the test as signals, so it runs the event loop until the expected number has arrived, and
 * each count builds on the steps before it. The remaining tests cover a window that was active
 * before the provider existed, and environments in which the provider must stay unavailable.
 */
#include "platform/linux/X11FrontmostApplicationProvider.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

using namespace quenmira;
using namespace quenmira::testing;

using Identity = std::optional<FrontmostApplicationIdentity>;

// A second X client that plays the window manager: it creates application windows and announces
// the active one on the root window. Each change returns once the server has made it, so that the
// client under test, asking next, sees it.
class FakeWindowManager
{
public:
    // XOpenDisplay gives null when it cannot connect. The other methods use the display unchecked,
    // so isOpen() has to hold before they are called.
    explicit FakeWindowManager(const QString &display) : m_display(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~FakeWindowManager()
    {
        // XCloseDisplay must not be given null. Closing the connection also makes the server
        // destroy the windows this client created, so they last only as long as this object.
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // The window is never mapped: it matters only as a carrier of properties. An argument left
    // null or 0 leaves its property off altogether, which is how a test removes one clue and
    // forces identification by another.
    Window createWindow(const char *instance, const char *className, long pid = 0, const char *gtkApplicationId = nullptr)
    {
        const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        if (instance || className) {
            // XClassHint has non-const members, hence the casts; XSetClassHint only reads the
            // strings.
            XClassHint hint{const_cast<char *>(instance), const_cast<char *>(className)};
            XSetClassHint(m_display, w, &hint);
        }
        // Xlib takes format 32 data as an array of long, even where long has 64 bits. That is why
        // pid is a long and its address can be passed directly.
        if (pid > 0)
            XChangeProperty(m_display, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&pid), 1);
        // Format 8 counts bytes, and the terminating zero is not part of the property.
        if (gtkApplicationId)
            XChangeProperty(m_display, w, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(gtkApplicationId), int(qstrlen(gtkApplicationId)));
        XSync(m_display, False);
        return w;
    }

    void activate(Window w)
    {
        // Written as one format 32 item, so it has to be a long. None is 0: it stores a property
        // with the value 0 and does not delete the property.
        long value = long(w);
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
        XSync(m_display, False);
    }

    void destroy(Window w)
    {
        // The id remains usable as a plain number afterwards. The server does not check window ids
        // inside property data, so activate() can still announce it.
        XDestroyWindow(m_display, w);
        XSync(m_display, False);
    }

private:
    // False creates the atom if no client has used the name yet, so a fresh server does not answer
    // None.
    Atom atom(const char *name) { return XInternAtom(m_display, name, False); }
    Display *m_display;
};

class TestX11FrontmostApplicationProvider : public QObject
{
    Q_OBJECT

    static void write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // When this fails, QVERIFY returns from this helper only; the calling test carries on with
        // the failure recorded.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text reaches the disk when f is destroyed at the end of the call, before the caller
        // builds a provider that reads it.
        f.write(text);
    }

    // Built from nothing instead of copied from the process, so a run inside a Wayland session
    // gives the same result as one under X11.
    static QProcessEnvironment x11Environment()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        return env;
    }

private Q_SLOTS:
    void followsTheActiveWindowOfAnotherClient()
    {
        // Declared first so that it is destroyed last, after the provider and the window manager
        // have closed their connections.
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir tmp;
        const QString apps = tmp.filePath(QStringLiteral("applications"));
        // The class PictureViewer appears nowhere in the file name, so a match has to come from
        // StartupWMClass.
        write(apps + QStringLiteral("/org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Picture Viewer\nStartupWMClass=PictureViewer\n");
        write(apps + QStringLiteral("/org.example.Notes.desktop"), "[Desktop Entry]\nType=Application\nName=Notes\n");
        write(apps + QStringLiteral("/org.example.Tray.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tray Tool\nHidden=true\nStartupWMClass=TrayTool\n");
        // Exec is the path of this running test, which lets a window carrying the test's own
        // process id lead to this entry.
        write(apps + QStringLiteral("/tester.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tester\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + "\n");

        X11FrontmostApplicationProvider provider({x.display(), x11Environment(), {apps}});
        QVERIFY(provider.isAvailable());
        QCOMPARE(provider.frontmostApplication(), Identity()); // nothing active yet

        QList<Identity> activations;
        connect(&provider, &FrontmostApplicationProviding::applicationActivated, this,
                [&](const Identity &app) { activations.append(app); });

        FakeWindowManager wm(x.display());
        QVERIFY(wm.isOpen());

        // By WM_CLASS against StartupWMClass.
        const Window viewer = wm.createWindow("viewer", "PictureViewer", 4242);
        wm.activate(viewer);
        // The change arrives through the event loop, which QTRY_COMPARE keeps running until the
        // count fits or its time is up.
        QTRY_COMPARE(activations.size(), 1);
        const Identity expectedViewer = FrontmostApplicationIdentity{4242, QStringLiteral("org.example.Viewer.desktop"),
                                                                     QStringLiteral("Picture Viewer")};
        QCOMPARE(activations.last(), expectedViewer);
        QCOMPARE(provider.frontmostApplication(), expectedViewer);

        // A second window of the same application is not another activation.
        const Window viewer2 = wm.createWindow("viewer", "PictureViewer", 4242);
        // There is no signal to wait for here, so the test goes straight on; the count expected
        // after Notes is 2, not 3.
        wm.activate(viewer2);
        // By _GTK_APPLICATION_ID (WM_CLASS would not match).
        const Window notes = wm.createWindow("x", "Unrelated", 5151, "org.example.Notes");
        wm.activate(notes);
        QTRY_COMPARE(activations.size(), 2);
        QCOMPARE(activations.last(), (Identity(FrontmostApplicationIdentity{5151, QStringLiteral("org.example.Notes.desktop"),
                                                                            QStringLiteral("Notes")})));

        // By the executable of _NET_WM_PID (this test process) against Exec.
        const Window self = wm.createWindow(nullptr, nullptr, long(::getpid()));
        wm.activate(self);
        QTRY_COMPARE(activations.size(), 3);
        QCOMPARE(activations.last(), (Identity(FrontmostApplicationIdentity{qint32(::getpid()), QStringLiteral("tester.desktop"),
                                                                            QStringLiteral("Tester")})));

        // No desktop entry: the window's class is the name, and there is no bundle identifier.
        const Window unknown = wm.createWindow("term", "Terminal", 777);
        wm.activate(unknown);
        QTRY_COMPARE(activations.size(), 4);
        QCOMPARE(activations.last(), (Identity(FrontmostApplicationIdentity{777, std::nullopt, QStringLiteral("Terminal")})));

        // No active window: no frontmost application.
        wm.activate(None);
        // Going from an application to none counts as a change too and is signalled with an empty
        // optional.
        QTRY_COMPARE(activations.size(), 5);
        QCOMPARE(activations.last(), Identity());

        // An active window that is already gone is an unknown application, not a failure.
        const Window gone = wm.createWindow("viewer", "PictureViewer", 4242);
        wm.destroy(gone);
        wm.activate(gone);
        QTRY_COMPARE(activations.size(), 6);
        // An optional holding a blank identity differs from the empty one of the previous step:
        // some window is active, but nothing is known about it.
        QCOMPARE(activations.last(), (Identity(FrontmostApplicationIdentity{})));

        // An entry kept out of menus (Hidden=true) still names its application, so excluding it
        // by its file takes effect.
        const Window tray = wm.createWindow("tray", "TrayTool", 999);
        wm.activate(tray);
        QTRY_COMPARE(activations.size(), 7);
        QCOMPARE(activations.last(), (Identity(FrontmostApplicationIdentity{999, QStringLiteral("org.example.Tray.desktop"),
                                                                            QStringLiteral("Tray Tool")})));
    }

    // The reverse order of the test above: the window is active before the provider is built, and
    // no event loop runs before the question, so the provider must read the state by itself.
    void startsWithTheWindowAlreadyActive()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir tmp;
        const QString apps = tmp.filePath(QStringLiteral("applications"));
        write(apps + QStringLiteral("/viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\n");
        FakeWindowManager wm(x.display());
        wm.activate(wm.createWindow("viewer", "Viewer", 99));

        X11FrontmostApplicationProvider provider({x.display(), x11Environment(), {apps}});
        QCOMPARE(provider.frontmostApplication(),
                 (Identity(FrontmostApplicationIdentity{99, QStringLiteral("viewer.desktop"), QStringLiteral("Viewer")})));
    }

    // An empty variable marks the row that changes the display instead of the environment.
    void noSourceMeansNoFrontmostApplication_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("wayland display") << "WAYLAND_DISPLAY" << "wayland-0";
        QTest::newRow("wayland session") << "XDG_SESSION_TYPE" << "wayland";
        QTest::newRow("no X display") << "" << "";
    }
    void noSourceMeansNoFrontmostApplication()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        FakeWindowManager wm(x.display());
        // A window is active in each row, so an empty answer comes from the provider declining the
        // source and not from a lack of windows.
        wm.activate(wm.createWindow("viewer", "Viewer", 99));

        QProcessEnvironment env;
        if (!variable.isEmpty())
            env.insert(variable, value);
        // The Wayland rows keep the working display, which shows that the environment alone rules
        // the provider out.
        const QString display = variable.isEmpty() ? QStringLiteral(":65000") : x.display();
        X11FrontmostApplicationProvider provider({display, env, {}});
        QVERIFY(!provider.isAvailable());
        QCOMPARE(provider.frontmostApplication(), Identity());
    }
};

// Creates a QCoreApplication and no GUI application, so Qt itself needs no display; the X servers
// come from the tests.
QTEST_GUILESS_MAIN(TestX11FrontmostApplicationProvider)
#include "tst_X11FrontmostApplicationProvider.moc"
