// The least a Qt program on X can cost, idle or watching the displays' ramps: a QGuiApplication on
// $DISPLAY (its X connection and event thread, as every Qt program on X has them) that, unless
// BARE_READS=0, reads the gamma ramp of every active CRTC of every screen every 100 ms on a precise
// QTimer, over an X connection of its own so that the answers do not wake Qt's event thread: each
// tick takes in the answers to the batch the tick before sent (they are there by then, so it never
// waits) and sends the next batch. Nothing else: no window, no tray, none of Quenmira's code.
// bench_night_upkeep sets the application against it by day (BARE_READS=0) and at night. Runs until
// SIGTERM or SIGINT.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include "ActiveCrtcs.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int g_signalPipe[2] = {-1, -1};

void stop(int)
{
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "No X display (set DISPLAY)\n");
        return 1;
    }

    // SIGTERM and SIGINT end the event loop through a socket pair, as a Qt program does.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    QSocketNotifier signals(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signals, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);

    const std::vector<xcb_randr_crtc_t> crtcs = activeCrtcs(connection);

    QTimer reads;
    if (qEnvironmentVariable("BARE_READS") != QLatin1String("0")) {
        std::printf("reading %zu CRTC ramps ten times a second\n", crtcs.size());
        std::vector<xcb_randr_get_crtc_gamma_cookie_t> cookies;
        reads.setTimerType(Qt::PreciseTimer);
        reads.setInterval(100);
        QObject::connect(&reads, &QTimer::timeout, &app, [&] {
            for (const xcb_randr_get_crtc_gamma_cookie_t &cookie : cookies)
                std::free(xcb_randr_get_crtc_gamma_reply(connection, cookie, nullptr));
            cookies.clear();
            for (const xcb_randr_crtc_t crtc : crtcs)
                cookies.push_back(xcb_randr_get_crtc_gamma(connection, crtc));
            xcb_flush(connection);
        });
        reads.start();
    } else {
        std::printf("idle\n");
    }
    std::fflush(stdout);
    const int status = app.exec();
    xcb_disconnect(connection);
    return status;
}
