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

    // Reads pending X events now (normally done by the event loop).
    void processEvents();

    // How many requests so far waited for the server's answer (for measurements).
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

    int32_t crtcOfDisplay(uint32_t displayID, unsigned long *crtc);
    OutputHardware hardwareOf(unsigned long output, _XRRScreenResources *resources);
    void handleEvents(bool readFromSocket);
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
    QSocketNotifier *m_notifier = nullptr;
    bool m_changePending = false;
    uint64_t m_roundTrips = 0;
};

} // namespace quenmira
