/*
 * Holds the order and conditions of the steps taken at launch, sleep, resume, wake and display
 * changes. Each run function drives a LifecycleControlling and keeps no state of its own, asking
 * the root for the saved choices at the time of the event. makeLifecycleHooks binds these
 * functions to a weakly held root for QuenmiraAppDelegate, which runs resume before wake.
 */
#include "app/QuenmiraLifecycle.h"

namespace quenmira {

void runLaunchSequence(LifecycleControlling &root, bool isTestHost)
{
    // Nothing is written when dithering is left on: it stays as the system has it.
    if (root.disablesTemporalDithering())
        root.applyTemporalDitheringSwitchOff();
    root.startEffectSuppression();
    root.startAutomationInbox();
    root.handStoredSettingsToDailyCycle();
    // The request is answered later; a fix reaches the daily cycle through the store.
    if (root.wantsLocationRefresh())
        root.refreshLocationIfAuthorized();
    if (!isTestHost)
        root.startUpdateController();
}

void runSystemWillSleep(LifecycleControlling &root)
{
    // A pending correction is dropped, not committed.
    root.cancelLearningSession();
    root.suspendDailyCycle();
}

void runSystemDidResume(LifecycleControlling &root)
{
    root.resumeDailyCycle();
}

void runSystemDidWake(LifecycleControlling &root)
{
    root.checkForUpdateIfDue();
    // The setting is read now, not when the delay ends, and is passed on even when false, so the
    // decision whether to write rests with the root.
    root.scheduleTemporalDitheringReapply(root.disablesTemporalDithering(), kTemporalDitheringReapplyDelay);
    if (root.wantsLocationRefresh())
        root.refreshLocationIfAuthorized();
}

void runDisplayConfigurationDidChange(LifecycleControlling &root)
{
    root.resetAmbientLightForDisplayChange();
    root.scheduleTemporalDitheringReapply(root.disablesTemporalDithering(), kTemporalDitheringReapplyDelay);
}

QuenmiraAppDelegate::Hooks makeLifecycleHooks(std::weak_ptr<LifecycleControlling> root, bool isTestHost)
{
    // Wraps a one-argument body as a hook. The captured weak pointer does not extend the root's
    // life, while the locked one keeps it alive until the body returns.
    auto with = [root](void (*body)(LifecycleControlling &)) {
        return [root, body] {
            if (const auto strong = root.lock())
                body(*strong);
        };
    };
    QuenmiraAppDelegate::Hooks hooks;
    // Written out because runLaunchSequence also takes isTestHost and so does not fit the function
    // pointer that the helper accepts.
    hooks.didFinishLaunching = [root, isTestHost] {
        if (const auto strong = root.lock())
            runLaunchSequence(*strong, isTestHost);
    };
    hooks.systemWillSleep = with(&runSystemWillSleep);
    hooks.systemDidResume = with(&runSystemDidResume);
    hooks.systemDidWake = with(&runSystemDidWake);
    hooks.displayConfigurationDidChange = with(&runDisplayConfigurationDidChange);
    return hooks;
}

} // namespace quenmira
