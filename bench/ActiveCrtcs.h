// The active CRTCs of every screen of an X connection, for the benchmarks that read their ramps.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

// Waits for one reply per screen and one more per CRTC, so call it outside any timed stretch. A
// CRTC without a mode drives nothing and is left out.
inline std::vector<xcb_randr_crtc_t> activeCrtcs(xcb_connection_t *connection)
{
    std::vector<xcb_randr_crtc_t> crtcs;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen)) {
        xcb_randr_get_screen_resources_current_reply_t *resources = xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, screen.data->root), nullptr);
        // A failed query costs only this screen; the others are still listed.
        if (!resources)
            continue;
        // These IDs lie inside the reply's own memory, so resources may be freed only after the
        // inner loop.
        const xcb_randr_crtc_t *ids = xcb_randr_get_screen_resources_current_crtcs(resources);
        for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources); ++i) {
            xcb_randr_get_crtc_info_reply_t *info =
                xcb_randr_get_crtc_info_reply(connection, xcb_randr_get_crtc_info(connection, ids[i], 0), nullptr);
            // A failed CRTC query gives null, which free() accepts.
            if (info && info->mode != XCB_NONE)
                crtcs.push_back(ids[i]);
            std::free(info);
        }
        std::free(resources);
    }
    return crtcs;
}
