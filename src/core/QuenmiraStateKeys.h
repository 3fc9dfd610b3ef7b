/*
 * Names the entries under which QuenmiraState keeps its settings in the UserDefaults store. The
 * setters pass these constants to the typed write and remove calls, so a key and the type written
 * under it belong together. The text of a key is part of the saved format: changing it leaves an
 * existing value behind under the old text, while renaming the C++ constant has no effect on
 * stored data. Some groups exist just to be read, and the comments above them mark where they
 * start.
 */
#pragma once

#include <QString>

// The settings keys owned by QuenmiraState.
namespace quenmira::StateKeys {

// Being inline, each constant is one object shared by the sources that include this header.
// QStringLiteral builds the string data at compile time, so using a key needs no heap allocation.
inline const QString appIsEnabled = QStringLiteral("app.isEnabled");
inline const QString learningEnabled = QStringLiteral("learning.enabled");
inline const QString learningOnboardingCompleted = QStringLiteral("learning.onboardingCompleted");
// Holds the whole example list as one encoded block, so changing a single example rewrites the
// complete value.
inline const QString learningExamples = QStringLiteral("learning.examples");
// Stored as encoded data, after the configuration has been normalized.
inline const QString learningModelConfiguration = QStringLiteral("learning.modelConfiguration");
inline const QString excludedApplications = QStringLiteral("appExclusions.applications");

inline const QString ambientLightEnabled = QStringLiteral("ambientLight.enabled");
inline const QString ambientLightMaximumExtraDimming = QStringLiteral("ambientLight.maximumExtraDimming");
inline const QString ambientLightMaximumExtraWarmth = QStringLiteral("ambientLight.maximumExtraWarmth");
inline const QString ambientLightPollingIntervalSeconds = QStringLiteral("ambientLight.pollingIntervalSeconds");
// The setters save this threshold and adaptationStartLux together, because the limit of one
// depends on the other.
inline const QString ambientLightFullEffectLux = QStringLiteral("ambientLight.fullEffectLux");
inline const QString ambientLightAdaptationStartLux = QStringLiteral("ambientLight.adaptationStartLux");
// Lists the sensors that are switched off, not those in use, so a sensor missing from the list
// counts as enabled. The setter sorts the IDs before writing.
inline const QString ambientLightDisabledSensorIDs = QStringLiteral("ambientLight.disabledSensorIDs");

// The three effect range values are written and removed as a group, even when just one of them was
// edited.
inline const QString effectRangeGreenRemaining = QStringLiteral("display.effectRange.greenRemaining");
inline const QString effectRangeBlueRemaining = QStringLiteral("display.effectRange.blueRemaining");
inline const QString effectRangeOutputRemaining = QStringLiteral("display.effectRange.outputRemaining");

// Read only.
inline const QString protectionActivationSensitivity = QStringLiteral("protection.activationSensitivity");
inline const QString protectionOverlayOpacity = QStringLiteral("protection.overlayOpacity");
inline const QString protectionWarmth = QStringLiteral("protection.warmth");
inline const QString protectionActivationSpeed = QStringLiteral("protection.activationSpeed");
// The prototype keys repeat the endings of the protection keys, except that there is no prototype
// key for warmth.
inline const QString prototypeActivationSensitivity = QStringLiteral("prototype.activationSensitivity");
inline const QString prototypeOverlayOpacity = QStringLiteral("prototype.overlayOpacity");
inline const QString prototypeActivationSpeed = QStringLiteral("prototype.activationSpeed");

// Written as the text form of the mode, not as a number.
inline const QString comfortMode = QStringLiteral("comfort.mode");
inline const QString comfortManualStrength = QStringLiteral("comfort.manual.strength");
inline const QString comfortManualWarmth = QStringLiteral("comfort.manual.warmth");
// Manual profile.
inline const QString wakeTimeMinutes = QStringLiteral("comfort.automatic.wakeTimeMinutes");
inline const QString scheduleEveningStartMinutes = QStringLiteral("comfort.schedule.eveningStartMinutes");
inline const QString scheduleBedtimeMinutes = QStringLiteral("comfort.schedule.bedtimeMinutes");
// The manual profile uses the prefix comfort.automatic, whereas the automatic schedule below uses
// comfort.dailyCycle.automatic. Pick a key by its constant, since the prefix alone misleads.
// Dimming and warmth have separate evening start keys here, although setManualProfile gives both
// the same time.
inline const QString dimmingEveningStartMinutes = QStringLiteral("comfort.automatic.dimming.eveningStartMinutes");
inline const QString warmthEveningStartMinutes = QStringLiteral("comfort.automatic.warmth.eveningStartMinutes");
inline const QString dimmingRampUpDurationMinutes = QStringLiteral("comfort.automatic.dimming.rampUpDurationMinutes");
inline const QString dimmingNightStrength = QStringLiteral("comfort.automatic.dimming.nightStrength");
inline const QString warmthRampUpDurationMinutes = QStringLiteral("comfort.automatic.warmth.rampUpDurationMinutes");
inline const QString warmthNightStrength = QStringLiteral("comfort.automatic.warmth.nightStrength");
// Automatic schedule.
inline const QString automaticBedtimeMinutes = QStringLiteral("comfort.dailyCycle.automatic.bedtimeMinutes");
inline const QString automaticWakeTimeMinutes = QStringLiteral("comfort.dailyCycle.automatic.wakeTimeMinutes");
inline const QString automaticEveningStartMinutes = QStringLiteral("comfort.dailyCycle.automatic.eveningStartMinutes");
inline const QString automaticMorningCutoffMinutes = QStringLiteral("comfort.dailyCycle.automatic.morningCutoffMinutes");
// One ramp duration serves the automatic schedule, unlike the manual profile with its separate
// dimming and warmth durations.
inline const QString automaticRampUpDurationMinutes = QStringLiteral("comfort.dailyCycle.automatic.rampUpDurationMinutes");
inline const QString automaticDimmingNightStrength = QStringLiteral("comfort.dailyCycle.automatic.dimmingNightStrength");
inline const QString automaticWarmthNightStrength = QStringLiteral("comfort.dailyCycle.automatic.warmthNightStrength");
// Older schedule keys: read as fallbacks (or only for their presence), never written or removed.
inline const QString legacyDayStartMinutes = QStringLiteral("comfort.automatic.dayStartMinutes");
inline const QString legacyNightStartMinutes = QStringLiteral("comfort.automatic.nightStartMinutes");
inline const QString legacyTransitionDurationMinutes = QStringLiteral("comfort.automatic.transitionDurationMinutes");
inline const QString legacyDayStrength = QStringLiteral("comfort.automatic.day.strength");
inline const QString legacyDayWarmth = QStringLiteral("comfort.automatic.day.warmth");
// Differs from the manual profile's comfort.automatic.dimming.nightStrength just in the middle of
// the text, so the two are easily mixed up.
inline const QString legacyNightStrength = QStringLiteral("comfort.automatic.night.strength");
inline const QString legacyNightWarmth = QStringLiteral("comfort.automatic.night.warmth");

inline const QString solarLatitude = QStringLiteral("solar.location.latitude");
inline const QString solarLongitude = QStringLiteral("solar.location.longitude");
inline const QString solarSource = QStringLiteral("solar.location.source");
// Removed when coordinates arrive without a valid time, so this key can be absent while latitude
// and longitude are present.
inline const QString solarUpdatedAt = QStringLiteral("solar.location.updatedAt");
// Independent of the stored coordinates: switching it off does not erase them.
inline const QString solarRequestsEnabled = QStringLiteral("solar.location.requestsEnabled");

inline const QString temporalDitheringDisabled = QStringLiteral("display.temporalDithering.disabled");
inline const QString lutOwnershipMode = QStringLiteral("display.lutOwnership.mode");

} // namespace quenmira::StateKeys
