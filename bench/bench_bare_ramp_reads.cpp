// The least a program that watches the displays' ramps ten times a second can cost: it reads the
// gamma ramp of every active CRTC of every screen of $DISPLAY in one pipelined batch (all requests
// sent, then every answer taken in) every 100 ms, and does nothing else. Plain XCB, no Qt and no
// code of Quenmira, so that bench_night_upkeep can set the application against it. Runs until
// SIGTERM or SIGINT.
#include "ActiveCrtcs.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void stop(int)
{
    g_stop = 1;
}

} // namespace

int main()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "No X display (set DISPLAY)\n");
        return 1;
    }
    const std::vector<xcb_randr_crtc_t> crtcs = activeCrtcs(connection);
    std::printf("reading %zu CRTC ramps ten times a second\n", crtcs.size());
    std::fflush(stdout);

    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    std::vector<xcb_randr_get_crtc_gamma_cookie_t> cookies(crtcs.size());
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!g_stop) {
        next.tv_nsec += 100'000'000;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            next.tv_sec += 1;
        }
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0)
            continue; // a signal: the loop's condition decides
        for (size_t i = 0; i < crtcs.size(); ++i)
            cookies[i] = xcb_randr_get_crtc_gamma(connection, crtcs[i]);
        xcb_flush(connection);
        for (const xcb_randr_get_crtc_gamma_cookie_t &cookie : cookies)
            std::free(xcb_randr_get_crtc_gamma_reply(connection, cookie, nullptr));
        if (xcb_connection_has_error(connection))
            return 1;
    }
    xcb_disconnect(connection);
    return 0;
}
