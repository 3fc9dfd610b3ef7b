/*
 * Puts an overlay panel over each listed display that has none and reports the outcome as a
 * snapshot. A pass of showOverlays lists the displays, asks the window factory for the missing
 * panels and stores a record per display ID, whether or not a panel could be made.
 * removeImmediately hides the panels and drops the records. Both end in publishSnapshot, which
 * rebuilds the snapshot from the records.
 */
#include "display/protection/ContentOverlayController.h"

#include "foundation/Json.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContentOverlay, "ContentOverlay", QtInfoMsg)

namespace quenmira {

ContentOverlayController::ContentOverlayController(const ContentOverlayConfiguration &configuration,
                                                   DisplayProvider displayProvider, WindowFactory windowFactory,
                                                   Clock clock, QObject *parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_displayProvider(std::move(displayProvider))
    , m_windowFactory(std::move(windowFactory))
    , m_clock(std::move(clock))
{
}

ContentOverlayController::~ContentOverlayController() = default;

void ContentOverlayController::showOverlays()
{
    auto displays = m_displayProvider();
    // The signal goes out before this pass makes any panel, so a listener that reads the records
    // then still finds the earlier ones.
    if (displays != m_connectedDisplays) {
        m_connectedDisplays = std::move(displays);
        Q_EMIT connectedDisplaysChanged();
    }

    const double opacity = clampFinite(m_configuration.opacity, 0, 1, 0);
    const QDateTime now = m_clock();
    for (const QuenmiraDisplay &display : m_connectedDisplays) {
        // A display whose panel could not be made is tried again.
        if (const auto it = m_records.find(display.id); it != m_records.end() && it->second.window)
            continue;
        OverlayRecord record{display, m_windowFactory(display, opacity), {}};
        auto &s = record.snapshot;
        s.id = display.id;
        s.displayDescription = display.description();
        s.protectedRegionDescription = QStringLiteral("%1×%2 at %3, %4")
                                           .arg(display.frame.width)
                                           .arg(display.frame.height)
                                           .arg(display.frame.x)
                                           .arg(display.frame.y);
        if (record.window) {
            record.window->orderFront();
            s.phase = ContentOverlayDisplaySnapshot::Phase::activeUntilDisabled;
            s.effectCount = 1;
            s.opacity = opacity;
            s.protectionReadyAt = now;
            s.lastTransitionAt = now;
        } else {
            s.phase = ContentOverlayDisplaySnapshot::Phase::failed;
            s.lastError = QStringLiteral("Could not create an overlay window for display ID %1.").arg(display.id);
            qCCritical(lcContentOverlay, "%s", qUtf8Printable(*s.lastError));
        }
        // Replaces the record of an earlier failed attempt; a plain insert would keep the old one
        // and drop the new panel's record.
        m_records.insert_or_assign(display.id, std::move(record));
    }
    publishSnapshot();
}

void ContentOverlayController::removeImmediately()
{
    // The panels are held by shared pointers, so clearing the map alone need not take a panel off
    // the screen.
    for (auto &[id, record] : m_records) {
        if (record.window)
            record.window->orderOut();
    }
    m_records.clear();
    publishSnapshot();
    qCInfo(lcContentOverlay, "All persistent content overlays removed");
}

void ContentOverlayController::publishSnapshot()
{
    // std::map keeps the records in ascending display ID.
    ContentOverlaySnapshot snapshot;
    for (const auto &[id, record] : m_records)
        snapshot.displays.push_back(record.snapshot);
    // A pass that changes nothing stays silent: with two displays recorded and both covered, a
    // second showOverlays builds the same two entries and returns here.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

} // namespace quenmira
