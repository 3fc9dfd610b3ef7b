#pragma once

#include "core/AmbientLightSettings.h"
#include "core/ComfortLevel.h"
#include "dailycycle/AmbientLightProviding.h"
#include "dailycycle/AmbientLightSnapshot.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quenmira {

// The ambient context of a level, for the learning session: the level without the extras now in
// force and the numbers behind them.
struct AmbientLearningContext
{
    ComfortLevel baseLevel;            // the level with the current extras taken off, clamped
    std::optional<double> lux;         // the smoothed lux
    double darknessFactor = 0;         // the factor used, 0 when the extras do not apply
    double extraDimming = 0;           // maximumExtraDimming * factor
    double extraWarmth = 0;            // maximumExtraWarmth * factor

    bool operator==(const AmbientLearningContext &) const = default;
};

// The daily cycle's ambient adaptation: polls the provider, keeps the brightest enabled sensor's
// lux smoothed with a 10 s half-life, turns it into a darkness factor and adds the extras to the
// resolved level. Owned by DailyCycleController, which decides when polling may run (mode,
// suspension) and re-applies the level when asked to; all of it runs on the main thread.
class AmbientLightAdaptation : public QObject
{
    Q_OBJECT
public:
    AmbientLightAdaptation(std::unique_ptr<AmbientLightProviding> provider, Scheduler &scheduler, Clock clock,
                           QObject *parent = nullptr);
    ~AmbientLightAdaptation() override;

    const AmbientLightSnapshot &snapshot() const { return m_snapshot; }
    const AmbientLightSettings &settings() const { return m_settings; }
    // Whether a polling task exists (a read in flight or the pause before the next one).
    bool isPolling() const { return m_polling; }
    // Whether the provider's last answer said this computer has no light sensor. Unlike the
    // snapshot's status, it stays known while polling is stopped (Manual mode, suspension).
    bool isKnownUnsupported() const { return m_knownUnsupported; }
    // One read, only to learn whether a sensor exists (isKnownUnsupported), so that it is known
    // before polling ever runs; a change publishes the snapshot. Polling's own reads take over.
    void probeSensor();

    // New settings: normalised and stored; the sensor choice is redone at once on the readings at
    // hand; polling is synchronised, restarting it when the interval changed. The caller re-applies.
    void updateSettings(const AmbientLightSettings &settings, bool automaticMode, bool suspended);

    // Starts or stops polling as the mode, the settings and suspension ask; a forced restart reads
    // at once even when polling runs.
    void synchronizeAmbientLightPolling(bool automaticMode, bool suspended, bool forceRestart);
    // Suspend or display change: stops polling and keeps the reading.
    void pauseAmbientLightPollingPreservingLastReading();

    // A reading with no usable read for more than 600 s is dropped (status stale, factor 0).
    // Does not ask for a re-apply. Returns whether it expired the reading now.
    bool expireStaleAmbientLightReadingIfNeeded(const QDateTime &now);

    // The resolved level with the extras added when they apply (Automatic mode, adaptation on, not
    // the day phase, no correction tonight); records base and adjusted level in the snapshot.
    ComfortLevel ambientAdjustedLevel(const ComfortLevel &resolved, bool automaticMode, bool dayPhase,
                                      bool correctionTonight);

    // The extras now in force taken off `level` (whether or not tonight holds a correction).
    // Expires a stale reading first.
    AmbientLearningContext ambientLearningContext(const ComfortLevel &level, bool automaticMode, bool dayPhase);

Q_SIGNALS:
    void snapshotChanged();
    // The darkness factor changed in a way that changes the level: the owner re-applies (animated)
    // when the daily cycle is on.
    void reapplyRequested();

private:
    void startPolling();
    void readNow();
    void stopAmbientLightPolling(AmbientLightStatus status);
    void cancelPolling();
    bool handleAmbientLightResult(const AmbientLightProviderResult &result);
    void selectBrightestEnabledSensor(const QList<AmbientLightSensorReading> &readings, const QDateTime &readingDate);
    void clearAmbientLightReading(AmbientLightStatus status);
    void holdOrWait();
    void publish();
    void requestReapplyIf(bool changed);

    std::unique_ptr<AmbientLightProviding> m_provider;
    Scheduler &m_scheduler;
    Clock m_clock;
    AmbientLightSettings m_settings;
    AmbientLightSnapshot m_snapshot;
    AmbientLightSnapshot m_published;
    bool m_polling = false;
    bool m_knownUnsupported = false;
    quint64 m_requestId = 0; // results of older requests are dropped
    ScheduledCall m_nextRead;
};

} // namespace quenmira
