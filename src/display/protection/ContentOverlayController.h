#pragma once

#include "display/DisplayProtectionControlling.h"
#include "display/QuenmiraDisplay.h"
#include "display/protection/ContentOverlayWindow.h"
#include "foundation/Clock.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quenmira {

struct ContentOverlayConfiguration {
    double opacity = 0;

    friend bool operator==(const ContentOverlayConfiguration &, const ContentOverlayConfiguration &) = default;
};

struct ContentOverlayDisplaySnapshot {
    enum class Phase { activeUntilDisabled, failed };

    uint32_t id = 0;
    Phase phase = Phase::activeUntilDisabled;
    int effectCount = 0;
    QString displayDescription;
    QString protectedRegionDescription;
    std::optional<double> opacity;
    std::optional<QDateTime> protectionReadyAt;
    std::optional<QDateTime> lastTransitionAt;
    std::optional<double> protectionLeadTimeMilliseconds;
    std::optional<QString> lastError;

    friend bool operator==(const ContentOverlayDisplaySnapshot &, const ContentOverlayDisplaySnapshot &) = default;
};

struct ContentOverlaySnapshot {
    // In ascending display ID.
    std::vector<ContentOverlayDisplaySnapshot> displays;

    friend bool operator==(const ContentOverlaySnapshot &, const ContentOverlaySnapshot &) = default;
};

// Darkens displays with an overlay panel each. Inactive: the application constructs none. It
// declares the engine's capability so that the analysis components can take either as their
// protection controller, but holds no working implementation of it: the operations do nothing.
class ContentOverlayController : public QObject, public DisplayProtectionControlling
{
    Q_OBJECT

public:
    using DisplayProvider = std::function<std::vector<QuenmiraDisplay>()>;
    // A panel for the display at the opacity, or nothing when none can be made.
    using WindowFactory = std::function<std::shared_ptr<ContentOverlayWindow>(const QuenmiraDisplay &, double opacity)>;

    struct OverlayRecord {
        QuenmiraDisplay display;
        std::shared_ptr<ContentOverlayWindow> window;
        ContentOverlayDisplaySnapshot snapshot;
    };

    ContentOverlayController(const ContentOverlayConfiguration &configuration, DisplayProvider displayProvider,
                             WindowFactory windowFactory, Clock clock, QObject *parent = nullptr);
    ~ContentOverlayController() override;

    const ContentOverlaySnapshot &snapshot() const { return m_snapshot; }
    const std::vector<QuenmiraDisplay> &connectedDisplays() const { return m_connectedDisplays; }
    const ContentOverlayConfiguration &configuration() const { return m_configuration; }
    const std::map<uint32_t, OverlayRecord> &records() const { return m_records; }

    // Lists the displays and puts an overlay over every one that has none yet.
    void showOverlays();

    // Hides every overlay and forgets them all.
    void removeImmediately() override;

    // The rest of DisplayProtectionControlling is declared only.
    ComfortLevel currentLevel() const override { return {}; }
    void activateComfort(double, double) override {}
    void deactivateComfort() override {}
    void updateEffectRange(const DisplayEffectRangeSettings &) override {}
    void refreshAfterSystemEvent() override {}
    void refreshConnectedDisplays(bool) override {}
    void removeImmediately(uint32_t) override {}

public Q_SLOTS:
    // The handler of the application's termination.
    void applicationWillTerminate() { removeImmediately(); }

Q_SIGNALS:
    void snapshotChanged();
    void connectedDisplaysChanged();

private:
    ContentOverlayConfiguration m_configuration;
    DisplayProvider m_displayProvider;
    WindowFactory m_windowFactory;
    Clock m_clock;
    ContentOverlaySnapshot m_snapshot;
    std::vector<QuenmiraDisplay> m_connectedDisplays;
    std::map<uint32_t, OverlayRecord> m_records;

    void publishSnapshot();
};

} // namespace quenmira
