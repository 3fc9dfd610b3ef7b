// Times the Daily Cycle window from the click to what the user sees, against a bare Qt WebEngine
// window started the same way, in interleaved runs on the X display in $DISPLAY (an Xvfb does):
//   mapped:  the process is started (the click) → its window is mapped;
//   settled: the process is started → the last change of the window's pixels (grabbed every few
//            milliseconds until long after the page loaded), i.e. the first frame that stays.
// The Daily Cycle window gets what Quenmira sends it: a full state as its first line at the start,
// and the same state again once the page says it has loaded.
//   build/bench_daily_cycle_window [runs] [program]   (program: build/quenmira-daily-cycle)
// The bare window is this program with --bare: a QWebEngineView showing a small static page.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QWebEngineView>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int windowWidth = 1000;
constexpr int windowHeight = 418;
// How long a window is watched after it mapped: far beyond any settling.
constexpr qint64 watchAfterMapMs = 3500;
constexpr qint64 mapTimeoutMs = 15000;

// A full state as Quenmira sends it (Manual mode, evening).
const char *stateScript =
    R"(window.QuenmiraNative?.applyState({"ambientLight":{"available":true,"enabled":false,"lux":null,"sourceName":null,)"
    R"("status":"inactive"},"automatic":{"effects":{"dimming":{"level":30,"time":21},"warmth":{"level":60,"time":21}},)"
    R"("effectsOffBy":7,"schedule":{"bedtime":23,"evening":19,"wake":7}},"current":{"dimming":14,"warmth":53},)"
    R"("enabled":true,"learning":{"enabled":false,"onboardingCompleted":false,"pending":false,"recordingAvailable":false},)"
    R"("manual":{"effects":{"dimming":{"level":25,"time":20.5},"warmth":{"level":50,"time":21}},"effectsOffBy":6,)"
    R"("schedule":{"bedtime":23,"evening":19,"wake":7}},"mode":"manual","suppression":null,"trayAvailable":true});)";

int runBare(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWebEngineView view;
    view.setHtml(QStringLiteral("<html><body style='background:#030e1c;color:#e8eef6;font:13px system-ui;padding:10px'>"
                                "<h2>Now</h2><p>On</p><p>Warmth 53% · Dimming 14%</p></body></html>"));
    view.resize(windowWidth, windowHeight);
    view.show();
    return application.exec();
}

struct Timing
{
    double mappedMs = 0;
    double settledMs = 0;
};

class WindowWatch
{
public:
    WindowWatch()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "No X display\n");
            std::exit(1);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~WindowWatch() { xcb_disconnect(m_connection); }

    // The next top-level window mapped, waiting at most until the deadline.
    std::optional<xcb_window_t> nextMapped(const QElapsedTimer &clock, qint64 deadlineMs)
    {
        while (clock.elapsed() < deadlineMs) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                const xcb_window_t window = map->window;
                const bool overrideRedirect = map->override_redirect;
                std::free(event);
                if (mapped && !overrideRedirect)
                    return window;
            }
            QThread::usleep(500);
        }
        return std::nullopt;
    }

    // The window's pixels, or nothing once it is gone.
    std::optional<std::vector<uint8_t>> grab(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        const uint16_t width = geometry->width;
        const uint16_t height = geometry->height;
        std::free(geometry);
        const xcb_get_image_cookie_t cookie =
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return std::nullopt;
        const uint8_t *data = xcb_get_image_data(reply);
        std::vector<uint8_t> pixels(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

std::optional<Timing> measure(WindowWatch &display, const QString &program, const QStringList &arguments, bool sendState)
{
    display.drain();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    bool stateAgain = false;
    if (sendState) {
        // Written as soon as the process runs, as Quenmira's event loop does (this one has none).
        process.waitForStarted();
        process.write(QByteArray(R"({"type":"script","script":)") + '"' + QByteArray(stateScript).replace('"', "\\\"")
                      + "\"}\n");
        process.waitForBytesWritten();
    }
    const std::optional<xcb_window_t> window = display.nextMapped(clock, mapTimeoutMs);
    if (!window) {
        std::fprintf(stderr, "%s: no window mapped\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    Timing timing;
    timing.mappedMs = clock.nsecsElapsed() / 1e6;
    std::vector<uint8_t> last;
    double lastChangeMs = timing.mappedMs;
    const qint64 until = clock.elapsed() + watchAfterMapMs;
    while (clock.elapsed() < until) {
        // Quenmira's part: the state again once the page has loaded.
        if (sendState && !stateAgain) {
            process.waitForReadyRead(0);
            if (process.readAllStandardOutput().contains(R"("type":"pageLoaded")")) {
                stateAgain = true;
                process.write(QByteArray(R"({"type":"script","script":)") + '"'
                              + QByteArray(stateScript).replace('"', "\\\"") + "\"}\n");
                process.waitForBytesWritten();
            }
        }
        const double at = clock.nsecsElapsed() / 1e6;
        std::optional<std::vector<uint8_t>> pixels = display.grab(*window);
        if (!pixels)
            break;
        if (*pixels != last) {
            last = std::move(*pixels);
            lastChangeMs = at;
        }
        QThread::usleep(3000);
    }
    timing.settledMs = lastChangeMs;
    process.closeWriteChannel();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished();
    }
    return timing;
}

void report(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    std::printf("  %-28s median %7.0f ms  mean %7.0f ms  min %7.0f ms  max %7.0f ms\n", what,
                values[values.size() / 2], sum / values.size(), values.front(), values.back());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv);
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quenmira-daily-cycle"));
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "No program %s\n", qPrintable(program));
        return 1;
    }
    // The window's process turns its sandbox off itself as root; the bare window is told to.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WindowWatch display;
    std::vector<double> ourMapped, ourSettled, bareMapped, bareSettled, ratio;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, the order swapped each run.
        for (int k = 0; k < 2; ++k) {
            const bool ours = (i + k) % 2 == 0;
            const std::optional<Timing> t = ours ? measure(display, program, {}, true)
                                                 : measure(display, QCoreApplication::applicationFilePath(),
                                                           {QStringLiteral("--bare")}, false);
            if (!t)
                return 1;
            (ours ? ourMapped : bareMapped).push_back(t->mappedMs);
            (ours ? ourSettled : bareSettled).push_back(t->settledMs);
        }
        ratio.push_back(ourSettled.back() / bareSettled.back());
    }
    std::printf("%d interleaved runs, click (process start) to:\n", runs);
    report("Daily Cycle window mapped", ourMapped);
    report("bare WebEngine mapped", bareMapped);
    report("Daily Cycle window settled", ourSettled);
    report("bare WebEngine settled", bareSettled);
    std::sort(ratio.begin(), ratio.end());
    std::printf("  settled, Daily Cycle / bare (per run): median %.2f\n", ratio[ratio.size() / 2]);
    return 0;
}
