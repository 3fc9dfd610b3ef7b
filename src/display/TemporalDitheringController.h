#pragma once

#include "foundation/Scheduler.h"

#include <QObject>

#include <functional>

namespace quenmira {

// What one write of the displays' dithering property reports.
struct TemporalDitheringWriteResult {
    enum class Kind { applied, noSupportedDisplays, failed };
    Kind kind = Kind::noSupportedDisplays;
    int serviceCount = 0;  // applied only: the number of display controllers written

    static TemporalDitheringWriteResult applied(int count) { return {Kind::applied, count}; }
    static TemporalDitheringWriteResult noSupportedDisplays() { return {Kind::noSupportedDisplays, 0}; }
    static TemporalDitheringWriteResult failed() { return {Kind::failed, 0}; }
    friend bool operator==(const TemporalDitheringWriteResult &, const TemporalDitheringWriteResult &) = default;
};

// What the controller publishes.
struct TemporalDitheringStatus {
    enum class Kind {
        applied,      // the last write succeeded
        idle,         // nothing written since construction
        unsupported,  // the hardware has no switchable dithering
        unavailable,  // the last write found no supported display
        failed,       // the last write failed
    };
    Kind kind = Kind::idle;
    bool isDisabled = false;  // applied only: the choice that was written
    int serviceCount = 0;     // applied only

    static TemporalDitheringStatus applied(bool disabled, int count) { return {Kind::applied, disabled, count}; }
    static TemporalDitheringStatus idle() { return {Kind::idle, false, 0}; }
    static TemporalDitheringStatus unsupported() { return {Kind::unsupported, false, 0}; }
    static TemporalDitheringStatus unavailable() { return {Kind::unavailable, false, 0}; }
    static TemporalDitheringStatus failed() { return {Kind::failed, false, 0}; }
    friend bool operator==(const TemporalDitheringStatus &, const TemporalDitheringStatus &) = default;
};

// Carries the user's choice to switch the displays' temporal dithering off to the hardware, and
// writes it again a moment after every wake and display change while the switch-off is chosen.
// It never reads the settings store: callers pass the choice in.
class TemporalDitheringController : public QObject
{
    Q_OBJECT
public:
    // true = dithering on.
    using Writer = std::function<TemporalDitheringWriteResult(bool ditheringEnabled)>;

    TemporalDitheringController(bool isSupported, Writer writeDitheringEnabled, Scheduler &scheduler = defaultScheduler(),
                                QObject *parent = nullptr);
    ~TemporalDitheringController() override;

    // Linux exposes no switch for the display controllers' temporal dithering: the production
    // controller is built unsupported, with a writer that finds no supported display.
    static bool isSupportedOnThisSystem() { return false; }
    static TemporalDitheringWriteResult unsupportedWriter(bool ditheringEnabled);

    TemporalDitheringStatus status() const { return m_status; }
    bool isSupported() const { return m_isSupported; }

    // Writes the choice now and publishes the outcome (also when unchanged).
    void apply(bool isDisabled);
    // Cancels a pending re-apply; while the switch-off is chosen (and supported), writes it again
    // after delay.
    void scheduleReapplyIfNeeded(bool isDisabled, Duration delay);
    // The settings page's switch: cancels a pending re-apply, then writes at once.
    void setDisabled(bool isDisabled);

    bool hasPendingReapply() const { return m_pendingReapply.isPending(); }

Q_SIGNALS:
    void statusChanged(const quenmira::TemporalDitheringStatus &status);

private:
    void publish(TemporalDitheringStatus status);

    TemporalDitheringStatus m_status;
    bool m_isSupported;
    Writer m_writeDitheringEnabled;
    Scheduler &m_scheduler;
    ScheduledCall m_pendingReapply;
};

} // namespace quenmira
