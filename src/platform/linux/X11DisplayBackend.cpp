#include "platform/linux/X11DisplayBackend.h"

#include "foundation/Logging.h"
#include "platform/linux/Edid.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSet>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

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
    return static_cast<unsigned short>(std::lround(static_cast<double>(v) * 65535.0));
}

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
    m_edidAtom = XInternAtom(m_display, RR_PROPERTY_RANDR_EDID, False);
    for (int s = 0; s < ScreenCount(m_display); ++s)
        XRRSelectInput(m_display, RootWindow(m_display, s),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask
                           | RROutputPropertyNotifyMask);
    XFlush(m_display);

    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { handleEvents(true); });
    // Replies read during our own requests can carry events along; pick those up before the
    // event loop sleeps, since the socket will not signal them again.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { handleEvents(false); });
}

X11DisplayBackend::~X11DisplayBackend()
{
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
            m_crtcOfOutput.clear();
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
    return displays;
}

int32_t X11DisplayBackend::crtcOfDisplay(uint32_t displayID, unsigned long *crtc)
{
    *crtc = None;
    if (!m_display)
        return kResultFailure;
    // A change announced since the listing drops the cached CRTCs before they are used.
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
    return 0;
}

int32_t X11DisplayBackend::setTransferByTable(uint32_t displayID, uint32_t sampleCount, const float *red,
                                              const float *green, const float *blue)
{
    RRCrtc crtc = None;
    if (const int32_t code = crtcOfDisplay(displayID, &crtc); code != 0)
        return code;
    if (sampleCount > kLargestGammaSize)
        return BadValue;
    XRRCrtcGamma *gamma = XRRAllocGamma(static_cast<int>(sampleCount));
    if (!gamma)
        return kResultFailure;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        gamma->red[i] = toRampValue(red[i]);
        gamma->green[i] = toRampValue(green[i]);
        gamma->blue[i] = toRampValue(blue[i]);
    }
    ErrorTrap trap(m_display);
    XRRSetCrtcGamma(m_display, crtc, gamma);
    XRRFreeGamma(gamma);
    // The request has no reply: wait for the server so that a rejected ramp is reported here.
    ++m_roundTrips;
    XSync(m_display, False);
    return trap.code();
}

} // namespace quenmira
