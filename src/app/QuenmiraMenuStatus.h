#pragma once

#include "dailycycle/DailyCycleSnapshot.h"
#include "dailycycle/EffectSuppressionSnapshot.h"

#include <QObject>

#include <optional>

namespace quenmira {

class DailyCycleController;
class EffectSuppressionController;
class MenuTrackingNotifier;

// What the tray menu shows of the daily cycle, the ambient light and effect suppression. It mirrors
// their published values and holds every change back while any menu of the application is open:
// it then only records the newest value of each and publishes them in one step when the last menu
// closes, so an open menu never changes under the pointer.
//
// Every delivery (values and menu tracking) arrives on a later turn of the event loop, never inside
// the publisher's call; a mirror that is gone receives nothing.
class QuenmiraMenuStatus : public QObject
{
    Q_OBJECT
public:
    QuenmiraMenuStatus(DailyCycleController &dailyCycleController, EffectSuppressionController &effectSuppressionController,
                       MenuTrackingNotifier &menuTracking, QObject *parent = nullptr);
    ~QuenmiraMenuStatus() override;

    const DailyCycleSnapshot &snapshot() const { return m_snapshot; }
    std::optional<double> ambientLux() const { return m_ambientLux; }
    const EffectSuppressionSnapshot &effectSuppression() const { return m_effectSuppression; }
    // Menus open now (never below zero).
    qint64 trackingDepth() const { return m_trackingDepth; }

    // Ends one tracking period; the last one publishes the recorded values.
    void menuDidEndTracking();

Q_SIGNALS:
    void snapshotChanged(const quenmira::DailyCycleSnapshot &snapshot);
    void ambientLuxChanged(std::optional<double> lux);
    void effectSuppressionChanged(const quenmira::EffectSuppressionSnapshot &snapshot);

private:
    void menuDidBeginTracking();
    void receiveSnapshot(const DailyCycleSnapshot &value);
    void receiveAmbientLux(std::optional<double> value);
    void receiveEffectSuppression(const EffectSuppressionSnapshot &value);

    DailyCycleSnapshot m_snapshot;
    std::optional<double> m_ambientLux;
    EffectSuppressionSnapshot m_effectSuppression;
    DailyCycleSnapshot m_latestSnapshot;
    std::optional<double> m_latestAmbientLux;
    EffectSuppressionSnapshot m_latestEffectSuppression;
    qint64 m_trackingDepth = 0;
};

} // namespace quenmira
