#pragma once

#include "app/QuenmiraLifecycle.h"
#include "core/QuenmiraState.h"
#include "display/BaseTableJournal.h"
#include "display/DisplayScope.h"
#include "foundation/RuntimeFolder.h"
#include "foundation/UserDefaults.h"

#include <memory>
#include <vector>

namespace quenmira {

class X11DisplayBackend;
class SystemTimeZoneWatcher;
class BaseTableJournal;
class UniformDisplayDimmingController;
class TemporalDitheringController;
class DailyCycleController;
class DailyCycleSettingsFlow;
class X11FrontmostApplicationProvider;
class FrontmostApplicationProviding;
class EffectSuppressionController;
class LearningAdjustmentSession;
class GeoClueLocationManager;
class SolarLocationController;
class QuenmiraAutomationService;
class AutomationCommandInbox;
class LaunchAtLoginController;
class UpdateController;
class UpdatePromptWindowController;
class QuenmiraSettingsWindowController;
struct AdvancedSettingsObjects;

// The composition root: builds every controller and store once, in a fixed order, and holds them
// for the life of the process. Nothing that runs continuously is started here: the launch hook
// does that (through LifecycleControlling).
class QuenmiraDependencies final : public LifecycleControlling
{
public:
    // journalFolders: where the display engine keeps its saved base tables (no folder: not kept),
    // where they go when that folder cannot hold them, and where earlier versions kept them;
    // journalScope: what sets this process's displays apart there (the X display);
    // timeZoneFolder: where the system's time zone is set.
    explicit QuenmiraDependencies(BaseTableJournalFolders journalFolders = {}, DisplayScope journalScope = {},
                                  const QString &timeZoneFolder = QStringLiteral("/etc"));
    ~QuenmiraDependencies() override;
    QuenmiraDependencies(const QuenmiraDependencies &) = delete;
    QuenmiraDependencies &operator=(const QuenmiraDependencies &) = delete;

    UserDefaults &userDefaults() { return *m_userDefaults; }
    QuenmiraState &state() { return *m_state; }
    // The X11 RandR connection of the display engine; its screenParametersChanged() is the
    // display-change event of the application.
    X11DisplayBackend &displayBackend() { return *m_displayBackend; }
    UniformDisplayDimmingController &displayDimmingController() { return *m_displayDimmingController; }
    TemporalDitheringController &temporalDitheringController() { return *m_temporalDitheringController; }
    DailyCycleController &dailyCycleController() { return *m_dailyCycleController; }
    // The one way settings reach the daily cycle; pages whose changes fade in use it.
    DailyCycleSettingsFlow &settingsFlow() { return *m_settingsFlow; }
    // The source of the application in front that effect suppression follows.
    FrontmostApplicationProviding &frontmostApplicationProvider();
    EffectSuppressionController &effectSuppressionController() { return *m_effectSuppressionController; }
    LearningAdjustmentSession &learningAdjustmentSession() { return *m_learningAdjustmentSession; }
    SolarLocationController &solarLocationController() { return *m_solarLocationController; }
    QuenmiraAutomationService &automationService() { return *m_automationService; }
    AutomationCommandInbox &automationCommandInbox() { return *m_automationCommandInbox; }
    LaunchAtLoginController &launchAtLoginController() { return *m_launchAtLoginController; }
    UpdateController &updateController() { return *m_updateController; }
    UpdatePromptWindowController &updatePromptWindowController() { return *m_updatePromptWindowController; }
    QuenmiraSettingsWindowController &settingsWindowController() { return *m_settingsWindowController; }
    // Everything the Advanced Settings window hands its tabs from here, in one: the objects above
    // and the installed applications the Other tab's chooser lists.
    AdvancedSettingsObjects advancedSettingsObjects();

    // LifecycleControlling
    bool disablesTemporalDithering() const override;
    bool wantsLocationRefresh() const override;
    void applyTemporalDitheringSwitchOff() override;
    void startEffectSuppression() override;
    void startAutomationInbox() override;
    void handStoredSettingsToDailyCycle() override;
    void refreshLocationIfAuthorized() override;
    void startUpdateController() override;
    void cancelLearningSession() override;
    void suspendDailyCycle() override;
    void resumeDailyCycle() override;
    void checkForUpdateIfDue() override;
    void scheduleTemporalDitheringReapply(bool disablesTemporalDithering, Duration delay) override;
    void resetAmbientLightForDisplayChange() override;

private:
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::unique_ptr<SystemTimeZoneWatcher> m_timeZoneWatcher;
    std::unique_ptr<QuenmiraState> m_state;
    // Declared so that every object outlives the objects that use it (members are destroyed in
    // reverse order): the X connection outlives the engine, the engine the daily cycle, and so on.
    std::unique_ptr<X11DisplayBackend> m_displayBackend;
    std::unique_ptr<BaseTableJournal> m_baseTableJournal;
    std::unique_ptr<UniformDisplayDimmingController> m_displayDimmingController;
    std::unique_ptr<TemporalDitheringController> m_temporalDitheringController;
    std::unique_ptr<DailyCycleController> m_dailyCycleController; // holds the ambient-light provider
    std::unique_ptr<X11FrontmostApplicationProvider> m_frontmostApplicationProvider;
    std::unique_ptr<EffectSuppressionController> m_effectSuppressionController;
    std::unique_ptr<LearningAdjustmentSession> m_learningAdjustmentSession;
    std::unique_ptr<DailyCycleSettingsFlow> m_settingsFlow;
    std::unique_ptr<QuenmiraAutomationService> m_automationService;
    std::unique_ptr<AutomationCommandInbox> m_automationCommandInbox;
    std::unique_ptr<GeoClueLocationManager> m_locationManager;
    std::unique_ptr<SolarLocationController> m_solarLocationController;
    std::unique_ptr<LaunchAtLoginController> m_launchAtLoginController;
    std::unique_ptr<UpdateController> m_updateController;
    std::unique_ptr<UpdatePromptWindowController> m_updatePromptWindowController;
    std::unique_ptr<QuenmiraSettingsWindowController> m_settingsWindowController;
};

} // namespace quenmira
