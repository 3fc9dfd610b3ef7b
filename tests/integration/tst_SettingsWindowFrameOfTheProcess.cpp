// The Daily Cycle window of the real binaries under a real window manager (openbox on a private
// Xvfb, with a panel at the bottom that takes 40 pixels of the work area): its whole frame, title
// bar included, fits the work area; where it comes to rest is saved in settings.json and the next
// start of Quenmira opens it there, clamped into the work area, or centred once its screen is gone;
// the page never gets less than 700 × 380 where the work area has room for it; Ctrl+W closes it and Ctrl+Q quits Quenmira from it.

#include "foundation/UserDefaults.h"
#include "settingswindows/dailycyclebridge/SettingsWindowFrame.h"
#include "support/DBusMenuClient.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"
#include "support/X11Windows.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

constexpr int windowTimeoutMs = kStepTimeoutMs;

// Windows come and go while the test looks at them: a request about one that is gone is no error.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

// An X display with openbox managing it, and a connection of the test's own.
class ManagedDisplay
{
public:
    explicit ManagedDisplay(const QString &screen) : x({screen})
    {
        if (!x.isRunning()) {
            error = x.error();
            return;
        }
        XSetErrorHandler(ignoreXErrors);
        display = XOpenDisplay(x.display().toLocal8Bit().constData());
        if (!display) {
            error = QStringLiteral("no connection to %1").arg(x.display());
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        windowManager = std::make_unique<Openbox>(env, windowTimeoutMs);
        if (!windowManager->isReady())
            error = windowManager->error();
    }

    ~ManagedDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }

    Atom atom(const char *name) const { return XInternAtom(display, name, False); }

    QList<long> cardinals(Window window, const char *property, Atom type = XA_CARDINAL) const
    {
        QList<long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, atom(property), 0, 1024, False, type, &actualType, &format, &count,
                               &after, &data) == Success && data) {
            if (actualType == type && format == 32)
                for (unsigned long i = 0; i < count; ++i)
                    values << reinterpret_cast<long *>(data)[i];
            XFree(data);
        }
        return values;
    }
    QList<long> rootCardinals(const char *property, Atom type = XA_CARDINAL) const
    {
        return cardinals(DefaultRootWindow(display), property, type);
    }

    // The work area the window manager publishes.
    QRect workArea() const
    {
        const QList<long> area = rootCardinals("_NET_WORKAREA");
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
    }

    // A panel along the bottom edge that keeps `height` pixels for itself.
    void addBottomPanel(int height)
    {
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int screenHeight = DisplayHeight(display, DefaultScreen(display));
        panel = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, screenHeight - height, unsigned(width),
                                    unsigned(height), 0, 0, 0);
        const long dock = long(atom("_NET_WM_WINDOW_TYPE_DOCK"));
        XChangeProperty(display, panel, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&dock), 1);
        const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(display, panel, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 12);
        XMapWindow(display, panel);
        XFlush(display);
    }

    // The top-level client window with this title (WM_NAME), or 0.
    Window windowTitled(const QString &title) const { return find(DefaultRootWindow(display), title.toUtf8()); }

    // The window's frame as the window manager draws it: its place on the root window widened by
    // _NET_FRAME_EXTENTS.
    // Whether the window manager has taken the window in (framed and listed it).
    bool manages(Window window) const { return rootCardinals("_NET_CLIENT_LIST", XA_WINDOW).contains(long(window)); }

    // The frame of a window the window manager manages; none before that (the frame extents are
    // published on request before the window is mapped, while it still sits on the root unframed,
    // and messages about it are not heeded yet).
    QRect frameOf(Window window) const
    {
        if (!manages(window))
            return {};
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return {};
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        const QList<long> extents = cardinals(window, "_NET_FRAME_EXTENTS");
        if (extents.size() != 4)
            return {};
        return QRect(x, y, attributes.width, attributes.height)
            .marginsAdded(QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])));
    }
    QSize contentSizeOf(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) ? QSize(attributes.width, attributes.height) : QSize();
    }

    // The window the window manager has given the focus.
    Window activeWindow() const
    {
        const QList<long> active = rootCardinals("_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.isEmpty() ? 0 : Window(active.first());
    }

    // The actions the window manager allows on the window.
    QStringList allowedActions(Window window) const
    {
        QStringList names;
        for (long value : cardinals(window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
            char *name = XGetAtomName(display, Atom(value));
            names << QString::fromLatin1(name);
            XFree(name);
        }
        return names;
    }

    // Moves the window's frame as a pager does (_NET_MOVERESIZE_WINDOW, north-west gravity).
    void moveFrame(Window window, QPoint topLeft)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_MOVERESIZE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12);
        event.xclient.data.l[1] = topLeft.x();
        event.xclient.data.l[2] = topLeft.y();
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    // Presses and releases Ctrl and the key in the window, as the keyboard would.
    void pressWithControl(Window window, KeySym key)
    {
        for (const int type : {KeyPress, KeyRelease}) {
            XEvent event{};
            event.xkey.type = type;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(display);
            event.xkey.time = CurrentTime;
            event.xkey.same_screen = True;
            event.xkey.state = ControlMask;
            event.xkey.keycode = XKeysymToKeycode(display, key);
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(display);
    }

    XvfbServer x;
    QTemporaryDir home;
    std::unique_ptr<Openbox> windowManager;
    Display *display = nullptr;
    Window panel = 0;
    QString error;

private:
    Window find(Window parent, const QByteArray &title) const
    {
        Window root = 0;
        Window up = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char *name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                if (title == name)
                    found = children[i];
                XFree(name);
            }
            if (!found)
                found = find(children[i], title);
        }
        if (children)
            XFree(children);
        return found;
    }
};

// One run of Quenmira on the display, with a stand-in tray whose menu the test clicks.
class QuenmiraRun
{
public:
    QuenmiraRun(const ManagedDisplay &display, const QTemporaryDir &home)
    {
        panel = sessionBus.connect(QStringLiteral("panel-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        watcher = std::make_unique<StandInStatusNotifierWatcher>(panel);
        env = applicationEnvironment(display.x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        env.remove(QStringLiteral("XDG_SESSION_ID"));
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, &process, [this] { output += process.readAll(); });
    }
    ~QuenmiraRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kStepTimeoutMs);
        }
    }

    // Starts Quenmira and clicks "Daily Cycle…" in its tray menu.
    bool openDailyCycle(QString *error)
    {
        QSignalSpy registered(watcher.get(), &StandInStatusNotifierWatcher::itemRegistered);
        process.start(builtExecutable(QStringLiteral("quenmira")), {});
        if (!process.waitForStarted() || !registered.wait(kStepTimeoutMs)) {
            *error = QStringLiteral("no tray icon: ") + QString::fromLocal8Bit(output);
            return false;
        }
        DBusMenuClient menu(panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));
        menu.aboutToShow(0);
        const std::optional<DBusMenuNode> layout = menu.layout(error);
        const std::optional<DBusMenuNode> item = layout ? layout->find(QStringLiteral("Daily Cycle\u2026")) : std::nullopt;
        if (!item || !menu.event(item->id, QStringLiteral("clicked"))) {
            *error = QStringLiteral("no \"Daily Cycle…\" to click");
            return false;
        }
        return true;
    }

    PrivateDBus sessionBus{PrivateDBus::Kind::session};
    PrivateDBus systemBus{PrivateDBus::Kind::system};
    QDBusConnection panel{QString()};
    std::unique_ptr<StandInStatusNotifierWatcher> watcher;
    QProcessEnvironment env;
    ChildProcess process;
    QByteArray output;
};

QString settingsPath(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("config/quenmira/settings.json"));
}

std::optional<SettingsWindowFrame> savedFrame(const QTemporaryDir &home)
{
    if (!QFile::exists(settingsPath(home)))
        return std::nullopt;
    return SettingsWindowFrame::load(UserDefaults(settingsPath(home)));
}

} // namespace

class TestSettingsWindowFrameOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFrameIsSavedRestoredAndClampedAcrossRuns()
    {
        ManagedDisplay display(QStringLiteral("1280x720x24"));
        QVERIFY2(display.error.isEmpty(), qPrintable(display.error));
        display.addBottomPanel(40);
        QTRY_COMPARE_WITH_TIMEOUT(display.workArea(), QRect(0, 0, 1280, 680), windowTimeoutMs);
        // The work area inset by 10 on every side.
        const QRect inset(10, 10, 1260, 660);
        QTemporaryDir home;
        const QString title = QStringLiteral("Quenmira Settings");
        const QSize fullFrame(1000, 418);
        const QRect centred(inset.left() + (inset.width() - fullFrame.width()) / 2,
                            inset.top() + (inset.height() - fullFrame.height()) / 2, fullFrame.width(), fullFrame.height());

        // First run, nothing saved: the whole frame, title bar included, is 1000 × 418, centred in
        // the work area.
        QPoint restAt;
        {
            QuenmiraRun run(display, home);
            QString error;
            QVERIFY2(run.openDailyCycle(&error), qPrintable(error));
            Window window = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((window = display.windowTitled(title)) != 0, run.output.constData(), windowTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(display.frameOf(window), centred, windowTimeoutMs);
            QVERIFY(inset.contains(display.frameOf(window)));
            // A fixed size: neither resized nor maximised by the window manager.
            const QStringList actions = display.allowedActions(window);
            QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")), qPrintable(actions.join(u' ')));
            QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")), qPrintable(actions.join(u' ')));
            QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")), qPrintable(actions.join(u' ')));

            // Moved so that it reaches past the work area's right and bottom edges: kept there,
            // and saved as soon as it comes to rest.
            display.moveFrame(window, QPoint(900, 500));
            QTRY_COMPARE_WITH_TIMEOUT(display.frameOf(window).topLeft(), QPoint(900, 500), windowTimeoutMs);
            restAt = display.frameOf(window).topLeft();
            const SettingsWindowFrame moved{QRect(restAt, fullFrame), QStringLiteral("screen")};
            QTRY_COMPARE_WITH_TIMEOUT(savedFrame(home), std::optional(moved), windowTimeoutMs);

            run.process.terminate();
            QVERIFY(waitForEnd(run.process));
            QCOMPARE(run.process.exitCode(), 0);
            QCOMPARE(savedFrame(home), std::optional(moved));
        }

        // Second run: where it was, clamped so that the whole frame lies in the inset work area.
        {
            QuenmiraRun run(display, home);
            QString error;
            QVERIFY2(run.openDailyCycle(&error), qPrintable(error));
            Window window = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((window = display.windowTitled(title)) != 0, run.output.constData(), windowTimeoutMs);
            const QRect clamped(inset.right() + 1 - fullFrame.width(), inset.bottom() + 1 - fullFrame.height(),
                                fullFrame.width(), fullFrame.height());
            QTRY_COMPARE_WITH_TIMEOUT(display.frameOf(window), clamped, windowTimeoutMs);
            QVERIFY(restAt.x() > clamped.x() && restAt.y() > clamped.y()); // it was clamped indeed

            // Closed by the window manager: saved where it closed.
            display.moveFrame(window, QPoint(30, 40));
            QTRY_COMPARE_WITH_TIMEOUT(display.frameOf(window).topLeft(), QPoint(30, 40), windowTimeoutMs);
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = window;
            close.xclient.message_type = display.atom("WM_PROTOCOLS");
            close.xclient.format = 32;
            close.xclient.data.l[0] = long(display.atom("WM_DELETE_WINDOW"));
            close.xclient.data.l[1] = CurrentTime;
            XSendEvent(display.display, window, False, NoEventMask, &close);
            XFlush(display.display);
            QTRY_VERIFY_WITH_TIMEOUT(display.windowTitled(title) == 0, windowTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(savedFrame(home),
                                      std::optional(SettingsWindowFrame{QRect(QPoint(30, 40), fullFrame), QStringLiteral("screen")}),
                                      windowTimeoutMs);
            run.process.terminate();
            QVERIFY(waitForEnd(run.process));
            QCOMPARE(run.process.exitCode(), 0);
        }

        // Third run: the screen it was on is gone, so it opens centred on the one there is. Ctrl+Q
        // in it quits Quenmira, as the tray's Quit does.
        {
            UserDefaults settings(settingsPath(home));
            SettingsWindowFrame{QRect(QPoint(30, 40), fullFrame), QStringLiteral("HDMI-2")}.save(settings);
        }
        {
            QuenmiraRun run(display, home);
            QString error;
            QVERIFY2(run.openDailyCycle(&error), qPrintable(error));
            Window window = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((window = display.windowTitled(title)) != 0, run.output.constData(), windowTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(display.frameOf(window), centred, windowTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(display.activeWindow(), window, windowTimeoutMs);
            display.pressWithControl(window, XK_q);
            QVERIFY2(run.process.waitForFinished(windowTimeoutMs), run.output.constData());
            QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(run.process.exitCode(), 0);
            QVERIFY2(run.output.contains("Quit asked for in the Daily Cycle window"), run.output.constData());
        }
    }

    // On a screen too small for its usual minimum the frame, title bar included, fills the work
    // area inset by 10 and outgrows it nowhere. Ctrl+Q asks Quenmira to quit (a line to it) and
    // leaves the window; Ctrl+W closes it, and the process ends after saying where it was.
    void aSmallScreenIsFilledAndTheKeysReachQuenmira()
    {
        ManagedDisplay display(QStringLiteral("640x400x24"));
        QVERIFY2(display.error.isEmpty(), qPrintable(display.error));
        QTemporaryDir home;
        ChildProcess child;
        QProcessEnvironment env = applicationEnvironment(display.x.display(), home);
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QByteArray lines;
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] { lines += child.readAllStandardOutput(); });
        child.start(builtExecutable(QStringLiteral("quenmira-daily-cycle")), {});
        QVERIFY(child.waitForStarted());
        Window window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = display.windowTitled(QStringLiteral("Quenmira Settings"))) != 0, windowTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(display.frameOf(window), display.workArea().adjusted(10, 10, -10, -10), windowTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains("{\"type\":\"pageLoaded\"}"), windowTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(display.activeWindow(), window, windowTimeoutMs);

        display.pressWithControl(window, XK_q);
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains("{\"type\":\"quit\"}\n"), windowTimeoutMs);
        QVERIFY(child.state() == QProcess::Running);
        QVERIFY(display.windowTitled(QStringLiteral("Quenmira Settings")) != 0);

        const QRect frame = display.frameOf(window);
        display.pressWithControl(window, XK_w);
        QVERIFY(child.waitForFinished(windowTimeoutMs));
        QCOMPARE(child.exitCode(), 0);
        lines += child.readAllStandardOutput();
        const QRegularExpression closed(QStringLiteral("\\{\"frame\":(\\{[^}]*\\}),\"type\":\"windowClosed\"\\}"));
        const QRegularExpressionMatch m = closed.match(QString::fromUtf8(lines));
        QVERIFY2(m.hasMatch(), lines.constData());
        const std::optional<SettingsWindowFrame> reported =
            SettingsWindowFrame::fromJson(QJsonDocument::fromJson(m.captured(1).toUtf8()).object());
        QCOMPARE(reported, std::optional(SettingsWindowFrame{frame, QStringLiteral("screen")}));
    }
};

QTEST_GUILESS_MAIN(TestSettingsWindowFrameOfTheProcess)
#include "tst_SettingsWindowFrameOfTheProcess.moc"
