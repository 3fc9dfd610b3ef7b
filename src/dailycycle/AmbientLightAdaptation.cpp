/*
 * Turns light sensor reads into a darkness factor and adds dimming and warmth to a level in
 * proportion to it. Reading runs as a chain: each answer updates m_snapshot and then schedules the
 * next read, while m_requestId and m_polling tell an awaited answer from an outdated one. State is
 * worked out in m_snapshot and announced by publish() only when it differs from m_published. A
 * changed factor also raises reapplyRequested, upon which the owner is expected to come back
 * through ambientAdjustedLevel().
 */
#include "dailycycle/AmbientLightAdaptation.h"

#include "foundation/Json.h"

#include <cmath>

namespace quenmira {

namespace {

// A reading older than this no longer drives the adaptation.
constexpr qint64 kStaleAfterMs = 600'000;
// Half-life of the lux smoothing, in seconds.
constexpr double kSmoothingHalfLife = 10;
// A factor change smaller than this (same sensor, smoothed before) is not published.
constexpr double kFactorHysteresis = 0.02;

// Zero lux counts as a reading, since it means full darkness; absent, negative, infinite and NaN
// values do not.
bool isUsable(const std::optional<double> &lux)
{
    return lux && std::isfinite(*lux) && *lux >= 0;
}

// The stored factor limited to [0, 1]; anything not above 0 (NaN included) is 0.
double limitedFactor(double factor)
{
    return factor > 0 ? std::min(factor, 1.0) : 0.0;
}

} // namespace

AmbientLightAdaptation::AmbientLightAdaptation(std::unique_ptr<AmbientLightProviding> provider, Scheduler &scheduler,
                                               Clock clock, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_scheduler(scheduler)
    , m_clock(std::move(clock))
{
}

AmbientLightAdaptation::~AmbientLightAdaptation()
{
    cancelPolling();
}

void AmbientLightAdaptation::updateSettings(const AmbientLightSettings &settings, bool automaticMode, bool suspended)
{
    AmbientLightSettings normalized = settings;
    normalized.normalize();
    // Taken before m_settings is overwritten, because only a changed interval forces the running
    // chain of reads to restart.
    const double oldInterval = m_settings.pollingIntervalSeconds;
    m_settings = normalized;
    if (!m_snapshot.sensorReadings.isEmpty()) {
        const QList<AmbientLightSensorReading> readings = m_snapshot.sensorReadings;
        // The time of the original read is passed on, so choosing again among old readings does
        // not make them look fresh to the 600 s expiry.
        selectBrightestEnabledSensor(readings, m_snapshot.lastUpdatedAt.value_or(m_clock()));
    }
    synchronizeAmbientLightPolling(automaticMode, suspended, m_settings.pollingIntervalSeconds != oldInterval);
    publish();
}

void AmbientLightAdaptation::synchronizeAmbientLightPolling(bool automaticMode, bool suspended, bool forceRestart)
{
    if (suspended) {
        const bool hold = automaticMode && m_settings.isEnabled && m_snapshot.smoothedLux;
        stopAmbientLightPolling(hold ? AmbientLightStatus::holdingLastValue : AmbientLightStatus::inactive);
    } else if (automaticMode && m_settings.isEnabled) {
        // Leaves a running chain alone, so repeated calls cause no extra reads. This path skips
        // publish() below, which is why updateSettings() publishes for itself.
        if (m_polling && !forceRestart)
            return;
        startPolling();
        // Setting the status after the read was requested is fine: the provider answers later
        // through the event loop, so this cannot overwrite the answer's status.
        holdOrWait();
    } else {
        stopAmbientLightPolling(AmbientLightStatus::inactive);
    }
    publish();
}

void AmbientLightAdaptation::pauseAmbientLightPollingPreservingLastReading()
{
    cancelPolling();
    holdOrWait();
    publish();
}

void AmbientLightAdaptation::stopAmbientLightPolling(AmbientLightStatus status)
{
    cancelPolling();
    m_snapshot.status = status;
}

// Polling is either waiting for an answer or pausing before the next read, and both are ended
// here: the raised id makes a late answer fail its comparison, and the scheduled call is
// cancelled.
void AmbientLightAdaptation::cancelPolling()
{
    m_polling = false;
    ++m_requestId;
    m_nextRead.cancel();
}

void AmbientLightAdaptation::holdOrWait()
{
    // A stale status is kept because expiry has already removed smoothedLux; without this test the
    // status would turn to waiting and hide that the last reading became too old.
    if (m_snapshot.status != AmbientLightStatus::stale)
        m_snapshot.status = m_snapshot.smoothedLux ? AmbientLightStatus::holdingLastValue : AmbientLightStatus::waiting;
}

void AmbientLightAdaptation::startPolling()
{
    // Ends the old chain first, so that two chains never read side by side after a restart.
    cancelPolling();
    m_polling = true;
    readNow();
}

void AmbientLightAdaptation::probeSensor()
{
    // The id is captured but not raised, so the probe cannot outdate a polling read, whereas a
    // later read or cancellation outdates the probe.
    const quint64 request = m_requestId;
    m_provider->readAmbientLight(this, [this, request](const AmbientLightProviderResult &result) {
        if (m_polling || request != m_requestId)
            return; // polling read meanwhile, or runs: its answer counts
        const bool unsupported = result.kind == AmbientLightProviderResult::Kind::unsupported;
        if (unsupported == m_knownUnsupported)
            return;
        m_knownUnsupported = unsupported;
        // Emitted directly because the flag is not part of the snapshot: publish() would find
        // nothing changed and stay silent.
        Q_EMIT snapshotChanged();
    });
}

void AmbientLightAdaptation::readNow()
{
    // Each read gets an id of its own. The next read is scheduled only once this one is answered,
    // so the interval is the pause after an answer, not the distance between two starts.
    const quint64 request = ++m_requestId;
    m_provider->readAmbientLight(this, [this, request](const AmbientLightProviderResult &result) {
        if (!m_polling || request != m_requestId)
            return; // polling was cancelled or restarted meanwhile
        const bool goOn = handleAmbientLightResult(result);
        publish();
        // Checked a second time because handling and publishing emit signals, and a slot may have
        // stopped or restarted polling; scheduling now would then add a second chain.
        if (!goOn || !m_polling || request != m_requestId)
            return;
        // Rounded to whole milliseconds: an interval of 2.5 s gives 2500.
        const auto pause = Duration(std::llround(m_settings.pollingIntervalSeconds * 1000));
        m_nextRead = m_scheduler.after(pause, [this] { readNow(); });
    });
}

// Stores one answer and returns whether polling goes on. Only an unsupported system ends it; with
// unavailable it continues, as a sensor may still turn up.
bool AmbientLightAdaptation::handleAmbientLightResult(const AmbientLightProviderResult &result)
{
    m_knownUnsupported = result.kind == AmbientLightProviderResult::Kind::unsupported;
    switch (result.kind) {
    case AmbientLightProviderResult::Kind::sensors:
        m_snapshot.sensorReadings = result.readings;
        selectBrightestEnabledSensor(result.readings, m_clock());
        return true;
    case AmbientLightProviderResult::Kind::unavailable: {
        const double before = m_snapshot.darknessFactor;
        const bool expired = expireStaleAmbientLightReadingIfNeeded(m_clock());
        if (!expired && m_snapshot.status != AmbientLightStatus::stale) {
            m_snapshot.status = m_snapshot.smoothedLux ? AmbientLightStatus::holdingLastValue : AmbientLightStatus::unavailable;
        } else {
            // Expiry sets the factor to 0 without asking for a re-apply, so that is done here if
            // extras were in force. When the status was stale before, the factor was already 0 and
            // nothing is asked.
            requestReapplyIf(before != 0);
        }
        return true;
    }
    case AmbientLightProviderResult::Kind::unsupported:
        m_snapshot.status = AmbientLightStatus::unsupported;
        m_polling = false;
        return false;
    }
    return false;
}

void AmbientLightAdaptation::selectBrightestEnabledSensor(const QList<AmbientLightSensorReading> &readings,
                                                          const QDateTime &readingDate)
{
    bool anyEnabled = false;
    const AmbientLightSensorReading *best = nullptr;
    for (const AmbientLightSensorReading &r : readings) {
        if (m_settings.disabledSensorIDs.contains(r.id))
            continue;
        anyEnabled = true;
        // The strict comparison lets the first of several equally bright sensors win, so the
        // choice follows list order.
        if (isUsable(r.lux) && (!best || *r.lux > *best->lux))
            best = &r;
    }

    if (!best) {
        // Disabling every listed sensor discards the held reading at once. Enabled sensors without
        // a usable value, or an empty list, leave it in place until it expires.
        if (!readings.isEmpty() && !anyEnabled) {
            clearAmbientLightReading(AmbientLightStatus::noEnabledSensors);
        } else if (m_snapshot.status != AmbientLightStatus::stale) {
            m_snapshot.status = m_snapshot.smoothedLux ? AmbientLightStatus::holdingLastValue : AmbientLightStatus::unavailable;
        }
        return;
    }

    const double raw = *best->lux;
    const double before = m_snapshot.darknessFactor;
    const bool same = m_snapshot.selectedSensorID == best->id;
    const bool had = m_snapshot.smoothedLux.has_value();
    // A first reading or a change of sensor starts at the raw value, so lux from two different
    // sensors is never blended.
    double smoothed = raw;
    if (had && same) {
        // The weight of one read for a 10 s half-life at the configured interval.
        const double weight = 1 - std::exp(-std::log(2.0) * m_settings.pollingIntervalSeconds / kSmoothingHalfLife);
        // With a 10 s interval the weight is 0.5, so a held 100 lux and a new read of 20 give 60.
        smoothed = *m_snapshot.smoothedLux + (raw - *m_snapshot.smoothedLux) * weight;
    }
    const double factor = AmbientLightAdjustment::darknessFactor(smoothed, m_settings);

    m_snapshot.rawLux = raw;
    m_snapshot.smoothedLux = smoothed;
    m_snapshot.lastUpdatedAt = readingDate;
    m_snapshot.sourceName = best->name;
    m_snapshot.selectedSensorID = best->id;
    m_snapshot.status = AmbientLightStatus::available;
    // Compared with the stored factor, so a slow drift is published once it adds up.
    if (!(had && same && std::abs(factor - before) < kFactorHysteresis))
        m_snapshot.darknessFactor = factor;
    // Against a stored 0.50, a new factor of 0.515 from the same sensor is held back and asks for
    // nothing; 0.53 is stored and asks for a re-apply.
    requestReapplyIf(m_snapshot.darknessFactor != before);
}

// Drops the reading but leaves sensorReadings, from which updateSettings() can choose again as
// soon as a sensor is enabled.
void AmbientLightAdaptation::clearAmbientLightReading(AmbientLightStatus status)
{
    const double before = m_snapshot.darknessFactor;
    m_snapshot.status = status;
    m_snapshot.rawLux.reset();
    m_snapshot.smoothedLux.reset();
    m_snapshot.lastUpdatedAt.reset();
    m_snapshot.sourceName.reset();
    m_snapshot.selectedSensorID.reset();
    m_snapshot.darknessFactor = 0;
    requestReapplyIf(before != 0);
}

bool AmbientLightAdaptation::expireStaleAmbientLightReadingIfNeeded(const QDateTime &now)
{
    // A reading exactly 600 s old still counts, as does one dated after now when the clock was set
    // back. The stale test makes repeated calls do nothing.
    if (m_snapshot.status == AmbientLightStatus::stale || !m_snapshot.lastUpdatedAt
        || m_snapshot.lastUpdatedAt->msecsTo(now) <= kStaleAfterMs)
        return false;
    m_snapshot.status = AmbientLightStatus::stale;
    m_snapshot.rawLux.reset();
    m_snapshot.smoothedLux.reset();
    m_snapshot.darknessFactor = 0;
    m_snapshot.selectedSensorID.reset();
    // The listed lux values go too; otherwise the next settings change would select one of them
    // and show the expired reading as available again.
    for (AmbientLightSensorReading &r : m_snapshot.sensorReadings)
        r.lux.reset();
    publish();
    return true;
}

ComfortLevel AmbientLightAdaptation::ambientAdjustedLevel(const ComfortLevel &resolved, bool automaticMode, bool dayPhase,
                                                          bool correctionTonight)
{
    ComfortLevel level = resolved;
    if (m_settings.isEnabled && automaticMode && !dayPhase && !correctionTonight) {
        const double d = limitedFactor(m_snapshot.darknessFactor);
        // With a maximum extra dimming of 0.2 and a factor of 0.5, a strength of 0.4 becomes 0.5
        // before clamping.
        level = ComfortLevel{resolved.strength + m_settings.maximumExtraDimming * d,
                             resolved.warmth + m_settings.maximumExtraWarmth * d}
                    .clamped();
    }
    m_snapshot.baseLevel = resolved;
    m_snapshot.adjustedLevel = level;
    publish();
    return level;
}

AmbientLearningContext AmbientLightAdaptation::ambientLearningContext(const ComfortLevel &level, bool automaticMode,
                                                                      bool dayPhase)
{
    expireStaleAmbientLightReadingIfNeeded(m_clock());
    const double d = m_settings.isEnabled && automaticMode && !dayPhase ? limitedFactor(m_snapshot.darknessFactor) : 0;
    AmbientLearningContext context;
    context.extraDimming = m_settings.maximumExtraDimming * d;
    context.extraWarmth = m_settings.maximumExtraWarmth * d;
    // Reverses ambientAdjustedLevel(): 0.5 with 0.1 of extra dimming gives 0.4 again. The way back
    // is not exact where clamping cut the sum.
    context.baseLevel = ComfortLevel{level.strength - context.extraDimming, level.warmth - context.extraWarmth}.clamped();
    context.lux = m_snapshot.smoothedLux;
    context.darknessFactor = d;
    return context;
}

void AmbientLightAdaptation::publish()
{
    if (m_snapshot == m_published)
        return;
    // Stored before the signal, so a slot that leads back here finds nothing new and the signal
    // does not repeat.
    m_published = m_snapshot;
    Q_EMIT snapshotChanged();
}

void AmbientLightAdaptation::requestReapplyIf(bool changed)
{
    if (!changed)
        return;
    // The snapshot goes out first, so listeners already know the new factor when the re-apply
    // starts.
    publish();
    Q_EMIT reapplyRequested();
}

} // namespace quenmira
