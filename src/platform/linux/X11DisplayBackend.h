#pragma once

#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;
struct _XRRScreenResources;
struct xcb_connection_t;
class QSocketNotifier;

namespace quenmira {

// The displays of an X server through RandR, on a connection of its own:
//  - every output that drives an active CRTC is a display (one per CRTC; the primary output is
//    preferred among clones); its ID is the output's XID;
//  - vendor, model, serial and name come from the output's EDID (cached per output until RandR
//    reports a change of that output), the unit number from the screen and connector; eDP, LVDS
//    and DSI connectors are built in; the main display is a screen's primary output, else the
//    first display;
//  - a display's table is its CRTC's gamma ramp (uint16 <-> float, 65535 = 1.0).
// The single reads and writes wait for the server each; the batches pipeline: every read of a
// batch is sent before the first answer is awaited, and a batch of writes is sent without
// waiting at all. A batched write's failure is learnt when the next answer from the server
// arrives and reported by the next batch that names its display. A batch of reads also sends
// the same reads for the next batch, whose answers are then waiting when it comes: the next
// batch answers with those tables (as they were at the end of this one) unless a write to that
// display or a RandR change came in between. While such answers are on their way the socket is
// not watched, so that they do not wake the process; RandR events are then taken in by the next
// batch, until a batch of no displays ends the reads.
// X protocol errors are trapped per call and come back as result codes (the X error code); the
// codes below stand for failures that are not X errors.
// RandR screen, CRTC and output changes are announced by screenParametersChanged(), once per
// burst of events, on a later turn of the event loop.
class X11DisplayBackend : public QObject, public DisplayEnumerating, public DisplayTransferTableAccessing
{
    Q_OBJECT
public:
    static constexpr int32_t kResultFailure = 1000;          // no X connection or no RandR
    static constexpr int32_t kResultUnknownDisplay = 1001;   // not an output that drives a CRTC
    static constexpr uint32_t kLargestGammaSize = 65536;
    // A ramp's size travels as 16 bits.
    static constexpr uint32_t kLargestRampSent = 65535;

    // displayName: an X display such as ":1"; empty means $DISPLAY.
    explicit X11DisplayBackend(const QString &displayName = QString(), QObject *parent = nullptr);
    ~X11DisplayBackend() override;

    bool isConnected() const { return m_display != nullptr; }

    // A display's unit number: non-zero and stable for an X screen's connector (e.g. "DP-1"), so
    // a display without EDID keeps its hardware identity when its mode changes.
    static uint32_t unitNumberOf(int screen, const QString &connector);

    std::vector<QuenmiraDisplay> onlineDisplays() override;

    int32_t gammaTableCapacity(uint32_t displayID, uint32_t *capacity) override;
    int32_t getTransferByTable(uint32_t displayID, uint32_t capacity, float *red, float *green, float *blue,
                               uint32_t *sampleCount) override;
    int32_t setTransferByTable(uint32_t displayID, uint32_t sampleCount, const float *red, const float *green,
                               const float *blue) override;
    void readTables(const std::vector<uint32_t> &displayIDs, std::vector<DisplayTransferTableReadResult> &results) override;
    void writeTables(const std::vector<DisplayTransferTableWrite> &writes,
                     std::vector<DisplayTransferTableWriteResult> &results) override;

    // Reads pending X events now (normally done by the event loop).
    void processEvents();

    // How many times so far the client waited for the server's answer (for measurements); a batch
    // of reads waits once.
    uint64_t roundTrips() const { return m_roundTrips; }

Q_SIGNALS:
    void screenParametersChanged();

private:
    struct ScreenResources;
    struct OutputHardware {
        bool hasEdid = false;
        uint32_t vendor = 0, model = 0, serial = 0;
        QString connector;
        QString monitorName;
        QString uuid;
    };

    struct PendingWrite {
        uint32_t displayID;
        unsigned int sequence;
    };
    struct Prefetch {
        uint32_t displayID;
        unsigned long crtc;
        unsigned int sequence;
        bool valid; // no write to the display and no RandR change since it was sent
    };

    // readEvents: first take in the RandR events that arrived, so that a CRTC of a changed
    // configuration is not used.
    int32_t crtcOfDisplay(uint32_t displayID, unsigned long *crtc, bool readEvents = true);
    // Takes the outcome of the batched writes the server has answered for (all of them when
    // wait, waiting once if needed) into m_writeErrors.
    void collectWriteErrors(bool wait);
    // Sends a ramp (red, green, blue of n entries each) as a checked request, without waiting; its
    // outcome is asked for by the sequence number returned.
    unsigned int sendRamp(unsigned long crtc, size_t n, const float *red, const float *green, const float *blue);
    void invalidatePrefetch(uint32_t displayID);
    // Discards the answers of reads sent ahead and watches the socket again.
    void dropPrefetches();
    OutputHardware hardwareOf(unsigned long output, _XRRScreenResources *resources);
    void handleEvents(bool readFromSocket);
    // After a wait for the server's answer (through XCB, or through Xlib): see the definition.
    void waitedForServer(bool throughXcb);
    void announceChange();

    _XDisplay *m_display = nullptr;
    int m_randrEventBase = 0;
    int m_randrErrorBase = 0;
    unsigned long m_edidAtom = 0;
    std::vector<std::unique_ptr<ScreenResources>> m_screens;
    QHash<uint32_t, int> m_screenOfOutput;
    QHash<uint32_t, OutputHardware> m_hardwareCache;
    // The CRTC of each listed output and the gamma size of each CRTC, so that the reads and
    // writes of every maintenance tick cost one round trip each; dropped on any RandR change.
    QHash<uint32_t, unsigned long> m_crtcOfOutput;
    QHash<unsigned long, int> m_gammaSizeOfCrtc;
    // The last listing, valid until a RandR event says the configuration changed: the engine
    // re-lists on every level change, up to 30 times a second during a fade.
    std::optional<std::vector<QuenmiraDisplay>> m_listing;
    xcb_connection_t *m_xcb = nullptr;
    std::vector<unsigned int> m_readSequences;
    std::vector<unsigned long> m_readCrtcs;
    std::vector<PendingWrite> m_pendingWrites;
    std::vector<Prefetch> m_prefetches;
    // Failed batched writes not yet reported: display ID -> X error code.
    QHash<uint32_t, int32_t> m_writeErrors;
    std::vector<uint16_t> m_rampBuffer;
    // The last ramp each display answered a batched read with, and the table made from it: an
    // unchanged ramp gives back that same table, without converting it again.
    struct LastRead {
        std::vector<uint16_t> ramp; // red, green, blue one after the other
        DisplayTransferTable table;
    };
    QHash<uint32_t, LastRead> m_lastReads;
    // Answers were read through XCB, which may have queued events that Xlib has not seen yet.
    bool m_eventsMayWait = false;
    // The call before the event loop's next sleep, while one is wanted.
    QMetaObject::Connection m_beforeSleep;
    QSocketNotifier *m_notifier = nullptr;
    bool m_changePending = false;
    uint64_t m_roundTrips = 0;
};

} // namespace quenmira
