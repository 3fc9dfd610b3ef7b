/*
 * Declares a purely abstract interface, so a sender of settings needs no knowledge of the class
 * that acts on them. Settings, learning data and room-light settings arrive through separate
 * calls, each with a policy choosing a fade or an immediate change; switching on or off and new
 * coordinates carry no such choice.
 */
#pragma once

#include "dailycycle/DailyCycleSnapshot.h"

#include <QList>

#include <optional>

namespace quenmira {

// Forward declarations suffice because these types appear only behind references; implementers and
// callers need the full definitions.
struct AmbientLightSettings;
struct DailyCycleSettings;
struct LearningExample;
struct LearningModelConfiguration;
struct SolarCoordinates;

// The operations through which the daily cycle is told the user's settings.
class DailyCycleSettingsReceiving
{
public:
    virtual ~DailyCycleSettingsReceiving() = default;
    virtual void setEnabled(bool enabled, const DailyCycleSettings &settings) = 0;
    virtual void updateSettings(const DailyCycleSettings &settings, DailyCycleUpdatePolicy policy) = 0;
    virtual void updateLearning(bool enabled, const QList<LearningExample> &examples,
                                const LearningModelConfiguration &configuration, DailyCycleUpdatePolicy policy) = 0;
    virtual void updateAmbientLightSettings(const AmbientLightSettings &settings, DailyCycleUpdatePolicy policy) = 0;
    virtual void updateSolarCoordinates(const std::optional<SolarCoordinates> &coordinates) = 0;
};

} // namespace quenmira
