// The daily-cycle settings window in a process of its own, started by Quenmira at each opening of
// the window. It shows the page and relays: the page's messages, the end of its loading, where the
// window comes to rest and the user's Ctrl+Q go out as lines on standard output, the page bridge's
// calls and "raise" come in as lines on standard input (see DailyCycleWindowProtocol). It ends when
// its window closes, after saying where the window was, or when its input closes (Quenmira quit or
// went away). As root it turns Chromium's sandbox off itself, which Chromium requires there.

#include "dailycyclewindow/QuenmiraSettingsWindow.h"
#include "dailycyclewindow/StdioLineChannel.h"
#include "foundation/Logging.h"
#include "platform/linux/X11FrameExtents.h"
#include "settingswindows/dailycyclebridge/DailyCycleWindowProtocol.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QTimer>

#include <csignal>
#include <memory>
#include <cstdio>
#include <unistd.h>
#include <utility>

using namespace quenmira;
using namespace quenmira::DailyCycleWindowProtocol;

namespace {

// How long the window waits for the window manager to say what it will draw around it.
constexpr int frameExtentsWaitMs = 300;
// How long the window waits for the page's first state before it opens without.
constexpr int firstStateWaitMs = 1000;

// Where the window was last, from "--frame={…}"; nothing (with a logged error) when it is malformed.
std::optional<SettingsWindowFrame> frameArgument(const QStringList &arguments)
{
    const Parsed<SettingsWindowFrame> parsed = parseFrameArgument(arguments);
    if (!parsed.error.isEmpty())
        qCCritical(lcLifecycle, "Ignoring a malformed window frame: %s", qUtf8Printable(parsed.error));
    return parsed.value;
}

} // namespace

int main(int argc, char *argv[])
{
    // A write to a Quenmira that is gone must end in an error to handle, not in a signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{if-critical}error: %{endif}%{message}"));
    // Chromium refuses to start as root with its sandbox on, and the window would never show: as
    // root the page runs without it. Qt WebEngine reads this when it starts.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qCInfo(lcLifecycle, "Running as root: the daily-cycle page runs without Chromium's sandbox");
    }
    // The web page needs this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(quenmira);
    QApplication::setApplicationName(QStringLiteral("Quenmira"));
    QApplication::setDesktopFileName(QStringLiteral("quenmira"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quenmira.svg")));

    StdioLineChannel channel(STDIN_FILENO, STDOUT_FILENO);
    std::unique_ptr<QuenmiraSettingsWindow> window;
    std::unique_ptr<X11FrameExtents> frameExtents;

    // The window, with the page drawing its first frame from firstState when there is one.
    auto openWindow = [&](const std::optional<QString> &firstState) {
        window = std::make_unique<QuenmiraSettingsWindow>([](const QUrl &url) { QDesktopServices::openUrl(url); },
                                                          DailyCycleWebView::defaultPageUrl(),
                                                          frameArgument(QApplication::arguments()));
        DailyCycleWebView *view = window->webView();
        // In the same turn as the construction that began loading the page: its document gets it.
        if (firstState)
            view->setFirstState(*firstState);
        QObject::connect(view, &DailyCycleWebView::pageLoaded, &channel, [&channel] { channel.write(pageLoadedLine()); });
        QObject::connect(view, &DailyCycleWebView::messagePosted, &channel,
                         [&channel](const QJsonValue &body) { channel.write(pageMessageLine(body)); });
        QObject::connect(window.get(), &QuenmiraSettingsWindow::moved, &channel,
                         [&channel](const SettingsWindowFrame &frame) { channel.write(windowMovedLine(frame)); });
        QObject::connect(window.get(), &QuenmiraSettingsWindow::quitRequested, &channel,
                         [&channel] { channel.write(quitLine()); });
        QObject::connect(window.get(), &QuenmiraSettingsWindow::closing, &channel,
                         [&channel](const SettingsWindowFrame &frame) {
                             channel.write(windowClosedLine(frame));
                             if (channel.isDrained())
                                 QCoreApplication::quit();
                             else
                                 QObject::connect(&channel, &StdioLineChannel::drained, &channel, &QCoreApplication::quit);
                         });

        // The window is shown once the window manager has said what it will draw around it (or did
        // not answer in time), so that the frame, title bar included, fits the screen from the start.
        QuenmiraSettingsWindow *w = window.get();
        auto shown = std::make_shared<bool>(false);
        auto showOnce = [w, shown] {
            if (!std::exchange(*shown, true))
                w->showOnTargetScreen();
        };
        w->winId();
        frameExtents = X11FrameExtents::create();
        const bool answerComing = frameExtents && frameExtents->watch(w->windowHandle(), [w, showOnce](const QMargins &extents) {
            w->setDecorations(extents);
            showOnce();
        });
        if (answerComing)
            QTimer::singleShot(frameExtentsWaitMs, w, showOnce);
        else
            showOnce();
    };

    // Quenmira's first line is the page's first state, written as the process starts, so it is
    // there by the time the event loop runs; a start without one opens the window all the same.
    QTimer firstStateWait;
    firstStateWait.setSingleShot(true);
    QObject::connect(&firstStateWait, &QTimer::timeout, &application, [&] {
        if (!window) {
            qCWarning(lcLifecycle, "Quenmira sent no first state; the page waits for it");
            openWindow(std::nullopt);
        }
    });
    firstStateWait.start(firstStateWaitMs);

    JsonLineSplitter splitter;
    QObject::connect(&channel, &StdioLineChannel::received, &application, [&](const QByteArray &bytes) {
        for (const JsonLineSplitter::Piece &piece : splitter.append(bytes)) {
            if (piece.tooLong) {
                qCCritical(lcLifecycle, "Quenmira sent a line longer than %lld bytes; it was dropped: %s…",
                           qint64(maximumLineLength), piece.line.constData());
                continue;
            }
            if (piece.line.isEmpty())
                continue;
            const Parsed<Command> parsed = parseCommand(piece.line);
            if (!parsed.value) {
                qCCritical(lcLifecycle, "Quenmira sent a line that was dropped, %s: %s", qUtf8Printable(parsed.error),
                           piece.line.left(200).constData());
                continue;
            }
            if (!window) {
                firstStateWait.stop();
                const std::optional<QString> firstState = parsed.value->kind == Command::Kind::script
                    ? applyStateArgument(parsed.value->script)
                    : std::nullopt;
                openWindow(firstState);
                if (firstState)
                    continue;
            }
            if (parsed.value->kind == Command::Kind::script)
                window->webView()->evaluateScript(parsed.value->script);
            else
                window->showOnTargetScreen();
        }
    });
    // Quenmira quit, went away or let go of the page: the window goes too.
    QObject::connect(&channel, &StdioLineChannel::inputClosed, &application, &QCoreApplication::quit);

    return application.exec();
}
