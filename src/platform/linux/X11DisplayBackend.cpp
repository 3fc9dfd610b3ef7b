#include "platform/linux/X11DisplayBackend.h"

#include "foundation/Logging.h"
#include "platform/linux/Edid.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSet>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quenmira {

namespace {

// Records the X errors of one connection while it is alive, instead of Xlib's default handler
// (which ends the process). Errors of other connections go to the handler that was installed before.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display) : m_display(display), m_outer(s_current)
    {
        s_current = this;
        m_previous = XSetErrorHandler(&ErrorTrap::handle);
    }
    ~ErrorTrap()
    {
        XSetErrorHandler(m_previous);
        s_current = m_outer;
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // The first X error code seen, 0 when none.
    int code() const { return m_code; }

private:
    static int handle(Display *display, XErrorEvent *event)
    {
        for (ErrorTrap *t = s_current; t; t = t->m_outer) {
            if (t->m_display == display) {
                if (t->m_code == 0)
                    t->m_code = event->error_code != 0 ? event->error_code : X11DisplayBackend::kResultFailure;
                return 0;
            }
        }
        if (s_current && s_current->m_previous)
            return s_current->m_previous(display, event);
        return 0;
    }

    Display *m_display;
    ErrorTrap *m_outer;
    XErrorHandler m_previous = nullptr;
    int m_code = 0;
    static inline ErrorTrap *s_current = nullptr;
};

bool isBuiltInConnector(const QString &name)
{
    return name.startsWith(QLatin1String("eDP"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("LVDS"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("DSI"), Qt::CaseInsensitive);
}

unsigned short toRampValue(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    // v * 65535 is exact in double, so adding one half and truncating rounds as lround does.
    return static_cast<unsigned short>(static_cast<double>(v) * 65535.0 + 0.5);
}

// Frees what XCB allocated for a reply or an error.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

struct X11DisplayBackend::ScreenResources {
    XRRScreenResources *resources = nullptr;
    ~ScreenResources()
    {
        if (resources)
            XRRFreeScreenResources(resources);
    }
};

uint32_t X11DisplayBackend::unitNumberOf(int screen, const QString &connector)
{
    // FNV-1a over "screen/connector": the same connector keeps its number across mode changes
    // and restarts of the server.
    uint32_t hash = 2166136261u;
    for (const char c : QByteArray::number(screen) + '/' + connector.toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

X11DisplayBackend::X11DisplayBackend(const QString &displayName, QObject *parent) : QObject(parent)
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display) {
        qCCritical(lcDimming, "Could not open the X display %s", name.isEmpty() ? qgetenv("DISPLAY").constData() : name.constData());
        return;
    }
    int major = 0, minor = 0;
    if (!XRRQueryExtension(m_display, &m_randrEventBase, &m_randrErrorBase) || !XRRQueryVersion(m_display, &major, &minor)
        || major < 1 || (major == 1 && minor < 3)) {
        qCCritical(lcDimming, "The X display has no RandR 1.3 or later");
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    m_xcb = XGetXCBConnection(m_display);
    m_edidAtom = XInternAtom(m_display, RR_PROPERTY_RANDR_EDID, False);
    for (int s = 0; s < ScreenCount(m_display); ++s)
        XRRSelectInput(m_display, RootWindow(m_display, s),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask
                           | RROutputPropertyNotifyMask);
    XFlush(m_display);

    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { handleEvents(true); });
    waitedForServer(false); // the set-up's answers
}

void X11DisplayBackend::waitedForServer(bool throughXcb)
{
    // Answers read while waiting for the server can carry events along (through XCB, events that
    // only a read through Xlib hands over), which the socket will not signal again: they are
    // picked up before the event loop sleeps next. The event loop is not asked to call back before
    // every sleep, only before the next one after such a wait.
    m_eventsMayWait = m_eventsMayWait || throughXcb;
    if (m_beforeSleep)
        return;
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        m_beforeSleep = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            disconnect(std::exchange(m_beforeSleep, {}));
            handleEvents(std::exchange(m_eventsMayWait, false));
        });
}

X11DisplayBackend::~X11DisplayBackend()
{
    if (m_display) {
        dropPrefetches();
        collectWriteErrors(true); // XCB keeps the outcome of every checked request until asked
    }
    m_screens.clear();
    if (m_display)
        XCloseDisplay(m_display);
}

void X11DisplayBackend::processEvents()
{
    handleEvents(true);
}

void X11DisplayBackend::handleEvents(bool readFromSocket)
{
    if (!m_display)
        return;
    if (XEventsQueued(m_display, readFromSocket ? QueuedAfterReading : QueuedAlready) == 0)
        return;
    while (XEventsQueued(m_display, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == m_randrEventBase + RRScreenChangeNotify || event.type == m_randrEventBase + RRNotify) {
            for (Prefetch &p : m_prefetches)
                p.valid = false;
            m_crtcOfOutput.clear();
            m_lastReads.clear();
            m_gammaSizeOfCrtc.clear();
            m_listing.reset();
        }
        if (event.type == m_randrEventBase + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            announceChange();
        } else if (event.type == m_randrEventBase + RRNotify) {
            const auto *notify = reinterpret_cast<XRRNotifyEvent *>(&event);
            if (notify->subtype == RRNotify_OutputChange) {
                m_hardwareCache.remove(static_cast<uint32_t>(reinterpret_cast<XRROutputChangeNotifyEvent *>(&event)->output));
                announceChange();
            } else if (notify->subtype == RRNotify_CrtcChange) {
                announceChange();
            } else if (notify->subtype == RRNotify_OutputProperty) {
                const auto *p = reinterpret_cast<XRROutputPropertyNotifyEvent *>(&event);
                if (p->property == m_edidAtom) {
                    m_hardwareCache.remove(static_cast<uint32_t>(p->output));
                    announceChange();
                }
            }
        }
    }
}

void X11DisplayBackend::announceChange()
{
    if (m_changePending)
        return;
    m_changePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changePending = false;
            Q_EMIT screenParametersChanged();
        },
        Qt::QueuedConnection);
}

X11DisplayBackend::OutputHardware X11DisplayBackend::hardwareOf(unsigned long output, XRRScreenResources *resources)
{
    const auto cached = m_hardwareCache.constFind(static_cast<uint32_t>(output));
    if (cached != m_hardwareCache.constEnd())
        return *cached;

    OutputHardware hw;
    {
        ErrorTrap trap(m_display);
        if (XRROutputInfo *info = XRRGetOutputInfo(m_display, resources, output)) {
            hw.connector = QString::fromLocal8Bit(info->name, info->nameLen);
            XRRFreeOutputInfo(info);
        }
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char *data = nullptr;
    {
        ErrorTrap trap(m_display);
        // 128 longs = 512 bytes: the base block and up to three extension blocks.
        const int status = XRRGetOutputProperty(m_display, output, m_edidAtom, 0, 128, False, False, AnyPropertyType,
                                                &type, &format, &items, &remaining, &data);
        if (status == Success && trap.code() == 0 && data && format == 8) {
            const auto edid = parseEdid(QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(items)));
            if (edid) {
                hw.hasEdid = true;
                hw.vendor = edid->vendorNumber;
                hw.model = edid->modelNumber;
                hw.serial = edid->serialNumber;
                hw.monitorName = edid->monitorName;
                hw.uuid = edid->uuid;
            }
        }
    }
    if (data)
        XFree(data);
    m_hardwareCache.insert(static_cast<uint32_t>(output), hw);
    return hw;
}

std::vector<QuenmiraDisplay> X11DisplayBackend::onlineDisplays()
{
    std::vector<QuenmiraDisplay> displays;
    if (!m_display)
        return displays;
    handleEvents(true);
    if (m_listing)
        return *m_listing;

    std::vector<std::unique_ptr<ScreenResources>> screens;
    QHash<uint32_t, int> screenOfOutput;
    QHash<uint32_t, unsigned long> crtcOfOutput;
    int mainIndex = -1;
    for (int s = 0; s < ScreenCount(m_display); ++s) {
        ErrorTrap trap(m_display);
        const Window root = RootWindow(m_display, s);
        auto screen = std::make_unique<ScreenResources>();
        screen->resources = XRRGetScreenResourcesCurrent(m_display, root);
        XRRScreenResources *res = screen->resources;
        screens.push_back(std::move(screen));
        if (!res || trap.code() != 0)
            continue;
        const RROutput primary = XRRGetOutputPrimary(m_display, root);
        for (int c = 0; c < res->ncrtc; ++c) {
            XRRCrtcInfo *crtc = XRRGetCrtcInfo(m_display, res, res->crtcs[c]);
            if (!crtc)
                continue;
            if (crtc->mode == None || crtc->noutput == 0) {
                XRRFreeCrtcInfo(crtc);
                continue;
            }
            // Clones share one CRTC and so one ramp: list the CRTC once, by its primary output if any.
            RROutput output = crtc->outputs[0];
            for (int o = 0; o < crtc->noutput; ++o)
                if (crtc->outputs[o] == primary)
                    output = primary;

            const OutputHardware hw = hardwareOf(output, res);

            QuenmiraDisplay d;
            d.id = static_cast<uint32_t>(output);
            d.localizedName = hw.monitorName.isEmpty() ? hw.connector : hw.monitorName;
            d.isBuiltIn = isBuiltInConnector(hw.connector);
            d.pixelWidth = static_cast<int>(crtc->width);
            d.pixelHeight = static_cast<int>(crtc->height);
            d.frame = {double(crtc->x), double(crtc->y), double(crtc->width), double(crtc->height)};
            d.visibleFrame = d.frame;
            d.vendorNumber = hw.vendor;
            d.modelNumber = hw.model;
            d.serialNumber = hw.serial;
            d.unitNumber = unitNumberOf(s, hw.connector);
            if (hw.hasEdid)
                d.displayUUID = hw.uuid;
            if (mainIndex < 0 && output == primary)
                mainIndex = static_cast<int>(displays.size());
            screenOfOutput.insert(d.id, s);
            crtcOfOutput.insert(d.id, res->crtcs[c]);
            displays.push_back(std::move(d));
            XRRFreeCrtcInfo(crtc);
        }
    }

    // Forget the hardware of outputs that no longer drive a display, so a monitor swapped while
    // its connector was off is read afresh.
    for (auto it = m_hardwareCache.begin(); it != m_hardwareCache.end();) {
        if (!screenOfOutput.contains(it.key()))
            it = m_hardwareCache.erase(it);
        else
            ++it;
    }
    if (!displays.empty())
        displays[static_cast<size_t>(mainIndex < 0 ? 0 : mainIndex)].isMain = true;
    m_screens = std::move(screens);
    m_screenOfOutput = std::move(screenOfOutput);
    m_crtcOfOutput = std::move(crtcOfOutput);
    m_listing = displays;
    waitedForServer(false); // the listing's answers
    return displays;
}

int32_t X11DisplayBackend::crtcOfDisplay(uint32_t displayID, unsigned long *crtc, bool readEvents)
{
    *crtc = None;
    if (!m_display)
        return kResultFailure;
    // A change announced since the listing drops the cached CRTCs before they are used.
    if (readEvents)
        handleEvents(true);
    if (const auto cached = m_crtcOfOutput.constFind(displayID); cached != m_crtcOfOutput.constEnd()) {
        *crtc = *cached;
        return 0;
    }
    const int screen = m_screenOfOutput.value(displayID, -1);
    if (screen < 0 || screen >= static_cast<int>(m_screens.size()) || !m_screens[static_cast<size_t>(screen)]->resources)
        return kResultUnknownDisplay;
    ErrorTrap trap(m_display);
    ++m_roundTrips;
    waitedForServer(false);
    XRROutputInfo *info = XRRGetOutputInfo(m_display, m_screens[static_cast<size_t>(screen)]->resources, displayID);
    if (trap.code() != 0) {
        if (info)
            XRRFreeOutputInfo(info);
        return trap.code();
    }
    if (!info)
        return kResultUnknownDisplay;
    *crtc = info->crtc;
    XRRFreeOutputInfo(info);
    if (*crtc == None)
        return kResultUnknownDisplay;
    m_crtcOfOutput.insert(displayID, *crtc);
    return 0;
}

int32_t X11DisplayBackend::gammaTableCapacity(uint32_t displayID, uint32_t *capacity)
{
    *capacity = 0;
    RRCrtc crtc = None;
    if (const int32_t code = crtcOfDisplay(displayID, &crtc); code != 0)
        return code;
    int size = m_gammaSizeOfCrtc.value(crtc, -1);
    if (size < 0) {
        ErrorTrap trap(m_display);
        ++m_roundTrips;
        waitedForServer(false);
        size = XRRGetCrtcGammaSize(m_display, crtc);
        if (trap.code() != 0)
            return trap.code();
        m_gammaSizeOfCrtc.insert(crtc, size);
    }
    // No ramp, or one of an absurd size: the display exposes no table.
    if (size > 0 && static_cast<uint32_t>(size) <= kLargestGammaSize)
        *capacity = static_cast<uint32_t>(size);
    return 0;
}

int32_t X11DisplayBackend::getTransferByTable(uint32_t displayID, uint32_t capacity, float *red, float *green,
                                              float *blue, uint32_t *sampleCount)
{
    *sampleCount = 0;
    RRCrtc crtc = None;
    if (const int32_t code = crtcOfDisplay(displayID, &crtc); code != 0)
        return code;
    ErrorTrap trap(m_display);
    ++m_roundTrips;
    waitedForServer(false);
    XRRCrtcGamma *gamma = XRRGetCrtcGamma(m_display, crtc);
    if (trap.code() != 0 || !gamma) {
        if (gamma)
            XRRFreeGamma(gamma);
        return trap.code() != 0 ? trap.code() : kResultFailure;
    }
    const uint32_t n = std::min(capacity, static_cast<uint32_t>(std::max(0, gamma->size)));
    for (uint32_t i = 0; i < n; ++i) {
        red[i] = static_cast<float>(gamma->red[i]) / 65535.0f;
        green[i] = static_cast<float>(gamma->green[i]) / 65535.0f;
        blue[i] = static_cast<float>(gamma->blue[i]) / 65535.0f;
    }
    *sampleCount = n;
    XRRFreeGamma(gamma);
    collectWriteErrors(false);
    return 0;
}

int32_t X11DisplayBackend::setTransferByTable(uint32_t displayID, uint32_t sampleCount, const float *red,
                                              const float *green, const float *blue)
{
    RRCrtc crtc = None;
    if (const int32_t code = crtcOfDisplay(displayID, &crtc); code != 0)
        return code;
    if (sampleCount > kLargestRampSent)
        return BadValue;
    invalidatePrefetch(displayID);
    const unsigned int sequence = sendRamp(crtc, sampleCount, red, green, blue);
    // The request has no reply: wait for the server so that a rejected ramp is reported here.
    ++m_roundTrips;
    waitedForServer(true);
    const std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(m_xcb, xcb_void_cookie_t{sequence}));
    // Batched writes sent before are answered by now; this display's own is superseded by this one.
    collectWriteErrors(false);
    if (error)
        return error->error_code != 0 ? error->error_code : kResultFailure;
    m_writeErrors.remove(displayID);
    return 0;
}

unsigned int X11DisplayBackend::sendRamp(unsigned long crtc, size_t n, const float *red, const float *green,
                                         const float *blue)
{
    m_rampBuffer.resize(3 * n);
    for (size_t k = 0; k < n; ++k) {
        m_rampBuffer[k] = toRampValue(red[k]);
        m_rampBuffer[n + k] = toRampValue(green[k]);
        m_rampBuffer[2 * n + k] = toRampValue(blue[k]);
    }
    return xcb_randr_set_crtc_gamma_checked(m_xcb, static_cast<xcb_randr_crtc_t>(crtc), static_cast<uint16_t>(n),
                                            m_rampBuffer.data(), m_rampBuffer.data() + n, m_rampBuffer.data() + 2 * n)
        .sequence;
}

void X11DisplayBackend::collectWriteErrors(bool wait)
{
    if (!m_xcb)
        return;
    bool waited = false;
    size_t kept = 0;
    for (const PendingWrite &write : m_pendingWrites) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_xcb, write.sequence, &reply, &error)) {
            if (!wait) {
                m_pendingWrites[kept++] = write;
                continue;
            }
            if (!waited) {
                ++m_roundTrips; // the first check waits for the server; the later ones are answered then
                waited = true;
                waitedForServer(true);
            }
            error = xcb_request_check(m_xcb, xcb_void_cookie_t{write.sequence});
        }
        std::free(reply);
        if (error) {
            m_writeErrors.insert(write.displayID, error->error_code != 0 ? error->error_code : kResultFailure);
            std::free(error);
        }
    }
    m_pendingWrites.resize(kept);
}

void X11DisplayBackend::invalidatePrefetch(uint32_t displayID)
{
    for (Prefetch &p : m_prefetches)
        if (p.displayID == displayID)
            p.valid = false;
}

void X11DisplayBackend::dropPrefetches()
{
    for (const Prefetch &p : m_prefetches)
        xcb_discard_reply(m_xcb, p.sequence);
    m_prefetches.clear();
    m_notifier->setEnabled(true);
}

void X11DisplayBackend::readTables(const std::vector<uint32_t> &displayIDs,
                                   std::vector<DisplayTransferTableReadResult> &results)
{
    results.clear();
    results.resize(displayIDs.size());
    if (!m_display) {
        for (auto &r : results)
            r.error = DisplayTransferTableError::readFailed(kResultFailure);
        return;
    }
    handleEvents(true);
    m_readSequences.assign(displayIDs.size(), 0);
    m_readCrtcs.assign(displayIDs.size(), None);
    for (size_t i = 0; i < displayIDs.size(); ++i) {
        RRCrtc crtc = None;
        if (const int32_t code = crtcOfDisplay(displayIDs[i], &crtc, false); code != 0) {
            results[i].error = DisplayTransferTableError::readFailed(code);
            continue;
        }
        m_readCrtcs[i] = crtc;
        // The answer to a read sent at the end of the last batch serves, when it still tells the truth.
        for (Prefetch &p : m_prefetches) {
            if (p.displayID == displayIDs[i] && p.valid && p.crtc == crtc && p.sequence != 0) {
                m_readSequences[i] = p.sequence;
                p.sequence = 0;
                break;
            }
        }
    }
    for (const Prefetch &p : m_prefetches)
        if (p.sequence != 0)
            xcb_discard_reply(m_xcb, p.sequence);
    m_prefetches.clear();
    // Every other request goes out before the first answer is awaited.
    bool sent = false;
    for (size_t i = 0; i < displayIDs.size(); ++i) {
        if (m_readCrtcs[i] == None || m_readSequences[i] != 0)
            continue;
        m_readSequences[i] = xcb_randr_get_crtc_gamma(m_xcb, static_cast<xcb_randr_crtc_t>(m_readCrtcs[i])).sequence;
        sent = true;
    }
    // Only a wait for the server lets XCB read events along with the answers; the answers sent
    // ahead were read with the events by the look at the socket above.
    if (sent) {
        ++m_roundTrips;
        waitedForServer(true);
    }
    for (size_t i = 0; i < displayIDs.size(); ++i) {
        if (m_readSequences[i] == 0)
            continue;
        xcb_generic_error_t *rawError = nullptr;
        std::unique_ptr<xcb_randr_get_crtc_gamma_reply_t, FreeDeleter> reply(
            xcb_randr_get_crtc_gamma_reply(m_xcb, xcb_randr_get_crtc_gamma_cookie_t{m_readSequences[i]}, &rawError));
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(rawError);
        if (error || !reply) {
            results[i].error = DisplayTransferTableError::readFailed(error && error->error_code != 0 ? error->error_code
                                                                                                 : kResultFailure);
            continue;
        }
        const uint32_t size = reply->size;
        if (size == 0 || size > kLargestGammaSize) {
            results[i].error = DisplayTransferTableError::unsupported();
            continue;
        }
        const int lengths = std::min({xcb_randr_get_crtc_gamma_red_length(reply.get()),
                                      xcb_randr_get_crtc_gamma_green_length(reply.get()),
                                      xcb_randr_get_crtc_gamma_blue_length(reply.get())});
        const uint32_t n = std::min(size, static_cast<uint32_t>(std::max(0, lengths)));
        if (n < 2) {
            results[i].error = DisplayTransferTableError::readFailed(0);
            continue;
        }
        const uint16_t *r = xcb_randr_get_crtc_gamma_red(reply.get());
        const uint16_t *g = xcb_randr_get_crtc_gamma_green(reply.get());
        const uint16_t *b = xcb_randr_get_crtc_gamma_blue(reply.get());
        const size_t bytes = n * sizeof(uint16_t);
        const auto last = m_lastReads.find(displayIDs[i]);
        if (last != m_lastReads.end() && last->ramp.size() == 3 * size_t(n) && std::memcmp(last->ramp.data(), r, bytes) == 0
            && std::memcmp(last->ramp.data() + n, g, bytes) == 0
            && std::memcmp(last->ramp.data() + 2 * size_t(n), b, bytes) == 0) {
            results[i].table = last->table;
            continue;
        }
        std::vector<float> red(n), green(n), blue(n);
        std::vector<uint16_t> ramp(3 * size_t(n));
        for (uint32_t k = 0; k < n; ++k) {
            red[k] = static_cast<float>(r[k]) / 65535.0f;
            green[k] = static_cast<float>(g[k]) / 65535.0f;
            blue[k] = static_cast<float>(b[k]) / 65535.0f;
        }
        std::memcpy(ramp.data(), r, bytes);
        std::memcpy(ramp.data() + n, g, bytes);
        std::memcpy(ramp.data() + 2 * size_t(n), b, bytes);
        results[i].table = DisplayTransferTable(std::move(red), std::move(green), std::move(blue));
        m_lastReads.insert(displayIDs[i], LastRead{std::move(ramp), *results[i].table});
    }
    // The writes of the last batch were answered before these reads.
    collectWriteErrors(false);
    for (size_t i = 0; i < displayIDs.size(); ++i) {
        const auto failed = m_writeErrors.constFind(displayIDs[i]);
        if (failed == m_writeErrors.constEnd())
            continue;
        results[i] = {std::nullopt, DisplayTransferTableError::writeFailed(*failed)};
        m_writeErrors.erase(failed);
    }

    // The same reads for the next batch. Their answers arrive while the process sleeps; the
    // socket is left unwatched meanwhile, so that they do not wake it.
    for (size_t i = 0; i < displayIDs.size(); ++i) {
        if (m_readCrtcs[i] == None)
            continue;
        const unsigned int sequence =
            xcb_randr_get_crtc_gamma(m_xcb, static_cast<xcb_randr_crtc_t>(m_readCrtcs[i])).sequence;
        m_prefetches.push_back({displayIDs[i], m_readCrtcs[i], sequence, true});
    }
    if (!m_prefetches.empty()) {
        xcb_flush(m_xcb);
        m_notifier->setEnabled(false);
    } else {
        m_notifier->setEnabled(true);
    }
}

void X11DisplayBackend::writeTables(const std::vector<DisplayTransferTableWrite> &writes,
                                    std::vector<DisplayTransferTableWriteResult> &results)
{
    results.clear();
    results.resize(writes.size());
    if (!m_display) {
        for (auto &r : results)
            r = DisplayTransferTableError::writeFailed(kResultFailure);
        return;
    }
    handleEvents(true);
    // The last batch's failures are known before its displays are written again; when no read
    // has been answered since, this waits for the server once.
    collectWriteErrors(true);
    bool sent = false;
    for (size_t i = 0; i < writes.size(); ++i) {
        const uint32_t id = writes[i].displayID;
        if (const auto failed = m_writeErrors.constFind(id); failed != m_writeErrors.constEnd()) {
            results[i] = DisplayTransferTableError::writeFailed(*failed);
            m_writeErrors.erase(failed);
            continue;
        }
        RRCrtc crtc = None;
        if (const int32_t code = crtcOfDisplay(id, &crtc, false); code != 0) {
            results[i] = DisplayTransferTableError::writeFailed(code);
            continue;
        }
        invalidatePrefetch(id);
        const DisplayTransferTable &table = *writes[i].table;
        const size_t n = static_cast<size_t>(table.size());
        if (n > kLargestRampSent) {
            results[i] = DisplayTransferTableError::writeFailed(BadValue);
            continue;
        }
        m_pendingWrites.push_back({id, sendRamp(crtc, n, table.red().data(), table.green().data(), table.blue().data())});
        sent = true;
    }
    if (sent)
        xcb_flush(m_xcb);
}

} // namespace quenmira
