#include "app/QuenmiraMenuStatus.h"

#include "app/MenuTracking.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/EffectSuppressionController.h"

namespace quenmira {

QuenmiraMenuStatus::QuenmiraMenuStatus(DailyCycleController &dailyCycleController,
                                       EffectSuppressionController &effectSuppressionController,
                                       MenuTrackingNotifier &menuTracking, QObject *parent)
    : QObject(parent)
    , m_snapshot(dailyCycleController.snapshot())
    , m_ambientLux(dailyCycleController.ambientLightSnapshot().smoothedLux)
    , m_effectSuppression(effectSuppressionController.snapshot())
    , m_latestSnapshot(m_snapshot)
    , m_latestAmbientLux(m_ambientLux)
    , m_latestEffectSuppression(m_effectSuppression)
{
    // Queued connections with this mirror as context: deliveries come on a later turn, and none
    // reaches a mirror that is gone.
    connect(&dailyCycleController, &DailyCycleController::snapshotChanged, this, &QuenmiraMenuStatus::receiveSnapshot,
            Qt::QueuedConnection);
    connect(&dailyCycleController, &DailyCycleController::ambientLightSnapshotChanged, this,
            [this](const AmbientLightSnapshot &ambient) { receiveAmbientLux(ambient.smoothedLux); }, Qt::QueuedConnection);
    connect(&effectSuppressionController, &EffectSuppressionController::snapshotChanged, this,
            &QuenmiraMenuStatus::receiveEffectSuppression, Qt::QueuedConnection);
    connect(&menuTracking, &MenuTrackingNotifier::didBeginTracking, this, &QuenmiraMenuStatus::menuDidBeginTracking,
            Qt::QueuedConnection);
    connect(&menuTracking, &MenuTrackingNotifier::didEndTracking, this, &QuenmiraMenuStatus::menuDidEndTracking,
            Qt::QueuedConnection);

    // Each subscription delivers the value it found once; normally equal, so nothing is published.
    QMetaObject::invokeMethod(
        this,
        [this, snapshot = m_snapshot, lux = m_ambientLux, suppression = m_effectSuppression] {
            receiveSnapshot(snapshot);
            receiveAmbientLux(lux);
            receiveEffectSuppression(suppression);
        },
        Qt::QueuedConnection);
}

QuenmiraMenuStatus::~QuenmiraMenuStatus() = default;

void QuenmiraMenuStatus::menuDidBeginTracking()
{
    ++m_trackingDepth;
}

void QuenmiraMenuStatus::menuDidEndTracking()
{
    m_trackingDepth = std::max<qint64>(m_trackingDepth - 1, 0);
    if (m_trackingDepth > 0)
        return;
    if (m_snapshot != m_latestSnapshot) {
        m_snapshot = m_latestSnapshot;
        Q_EMIT snapshotChanged(m_snapshot);
    }
    if (m_ambientLux != m_latestAmbientLux) {
        m_ambientLux = m_latestAmbientLux;
        Q_EMIT ambientLuxChanged(m_ambientLux);
    }
    if (m_effectSuppression != m_latestEffectSuppression) {
        m_effectSuppression = m_latestEffectSuppression;
        Q_EMIT effectSuppressionChanged(m_effectSuppression);
    }
}

void QuenmiraMenuStatus::receiveSnapshot(const DailyCycleSnapshot &value)
{
    m_latestSnapshot = value;
    if (m_trackingDepth == 0 && m_snapshot != value) {
        m_snapshot = value;
        Q_EMIT snapshotChanged(m_snapshot);
    }
}

void QuenmiraMenuStatus::receiveAmbientLux(std::optional<double> value)
{
    m_latestAmbientLux = value;
    if (m_trackingDepth == 0 && m_ambientLux != value) {
        m_ambientLux = value;
        Q_EMIT ambientLuxChanged(m_ambientLux);
    }
}

void QuenmiraMenuStatus::receiveEffectSuppression(const EffectSuppressionSnapshot &value)
{
    m_latestEffectSuppression = value;
    if (m_trackingDepth == 0 && m_effectSuppression != value) {
        m_effectSuppression = value;
        Q_EMIT effectSuppressionChanged(m_effectSuppression);
    }
}

} // namespace quenmira
