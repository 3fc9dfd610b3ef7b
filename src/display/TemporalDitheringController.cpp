/*
 * Passes the choice to switch dithering off to a writer function and turns the writer's result
 * into a published status. Each write goes through apply, whether it is asked for directly, by
 * setDisabled or by the delayed call, and one handle holds the pending delayed call. On
 * unsupported hardware the writer is not called.
 */
#include "display/TemporalDitheringController.h"

namespace quenmira {

TemporalDitheringController::TemporalDitheringController(bool isSupported, Writer writeDitheringEnabled,
                                                         Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_status(isSupported ? TemporalDitheringStatus::idle() : TemporalDitheringStatus::unsupported())
    , m_isSupported(isSupported)
    , m_writeDitheringEnabled(std::move(writeDitheringEnabled))
    , m_scheduler(scheduler)
{
}

TemporalDitheringController::~TemporalDitheringController() = default;

TemporalDitheringWriteResult TemporalDitheringController::unsupportedWriter(bool)
{
    return TemporalDitheringWriteResult::noSupportedDisplays();
}

void TemporalDitheringController::apply(bool isDisabled)
{
    if (!m_isSupported) {
        publish(TemporalDitheringStatus::unsupported());
        return;
    }
    // The choice says disabled while the writer takes enabled, hence the negation. An empty writer
    // counts as no supported display, since calling an empty std::function throws.
    const TemporalDitheringWriteResult result = m_writeDitheringEnabled ? m_writeDitheringEnabled(!isDisabled)
                                                                        : TemporalDitheringWriteResult::noSupportedDisplays();
    switch (result.kind) {
    case TemporalDitheringWriteResult::Kind::applied:
        publish(TemporalDitheringStatus::applied(isDisabled, result.serviceCount));
        break;
    case TemporalDitheringWriteResult::Kind::noSupportedDisplays:
        publish(TemporalDitheringStatus::unavailable());
        break;
    case TemporalDitheringWriteResult::Kind::failed:
        publish(TemporalDitheringStatus::failed());
        break;
    }
}

void TemporalDitheringController::scheduleReapplyIfNeeded(bool isDisabled, Duration delay)
{
    // Comes before the early return, so a call with isDisabled false also drops a delayed
    // switch-off.
    m_pendingReapply.cancel();
    if (!isDisabled || !m_isSupported)
        return;
    // The handle lives in this object, so the call can never outlive it.
    m_pendingReapply = m_scheduler.after(delay, [this] { apply(true); });
}

void TemporalDitheringController::setDisabled(bool isDisabled)
{
    // Otherwise a delayed apply(true) could undo a choice just changed to false.
    m_pendingReapply.cancel();
    apply(isDisabled);
}

void TemporalDitheringController::publish(TemporalDitheringStatus status)
{
    m_status = status;
    Q_EMIT statusChanged(m_status);
}

} // namespace quenmira
