#pragma once

#include "app/QuenmiraAppDelegate.h"
#include "foundation/Scheduler.h"

#include <memory>

namespace quenmira {

// What the lifecycle hooks do to the composition root's controllers, one call per step, so that
// the order and the conditions of the hooks live here and tests can fake the controllers. The
// composition root implements it by calling its controllers with the saved settings.
class LifecycleControlling
{
public:
    virtual ~LifecycleControlling() = default;

    // The user's saved choices that decide which steps run.
    virtual bool disablesTemporalDithering() const = 0;
    // Local sunlight is on and coordinates are saved.
    virtual bool wantsLocationRefresh() const = 0;

    virtual void applyTemporalDitheringSwitchOff() = 0;       // dithering apply(isDisabled: true)
    virtual void startEffectSuppression() = 0;
    virtual void startAutomationInbox() = 0;
    virtual void handStoredSettingsToDailyCycle() = 0;        // every stored setting, the switch last
    virtual void refreshLocationIfAuthorized() = 0;
    virtual void startUpdateController() = 0;

    virtual void cancelLearningSession() = 0;
    virtual void suspendDailyCycle() = 0;
    virtual void resumeDailyCycle() = 0;
    virtual void checkForUpdateIfDue() = 0;
    virtual void scheduleTemporalDitheringReapply(bool disablesTemporalDithering, Duration delay) = 0;
    virtual void resetAmbientLightForDisplayChange() = 0;
};

// The five hooks over a weakly held root: each does nothing once the root is gone. Under a test
// host the launch hook never starts the update controller.
QuenmiraAppDelegate::Hooks makeLifecycleHooks(std::weak_ptr<LifecycleControlling> root, bool isTestHost);

// The hook bodies, for one root.
void runLaunchSequence(LifecycleControlling &root, bool isTestHost);
void runSystemWillSleep(LifecycleControlling &root);
void runSystemDidResume(LifecycleControlling &root);
void runSystemDidWake(LifecycleControlling &root);
void runDisplayConfigurationDidChange(LifecycleControlling &root);

// The delay after wake and display changes before the dithering switch-off is written again.
inline constexpr Duration kTemporalDitheringReapplyDelay{1000};

} // namespace quenmira
