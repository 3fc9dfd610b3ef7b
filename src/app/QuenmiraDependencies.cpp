#include "app/QuenmiraDependencies.h"

#include "app/ApplicationInfo.h"
#include "app/LaunchAtLoginController.h"
#include "automation/AutomationCommandInbox.h"
#include "automation/QuenmiraAutomationService.h"
#include "core/LegacyPreferencesMigrator.h"
#include "display/TemporalDitheringController.h"
#include "foundation/Clock.h"
#include "platform/linux/X11DisplayBackend.h"
#include "platform/linux/XdgAutostartLaunchAtLoginService.h"
#include "settingswindows/ui/QuenmiraSettingsWindowController.h"
#include "updates/UpdateController.h"
#include "updates/ui/UpdatePromptWindowController.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

namespace quenmira {

namespace {

// The running system's version as "major.minor.patch" (the kernel's, as that is what every Linux
// system has).
QString systemVersion()
{
    const QStringList parts = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts);
    QStringList numbers;
    for (int i = 0; i < 3; ++i)
        numbers << (i < parts.size() ? QString::number(parts.at(i).toLongLong()) : QStringLiteral("0"));
    return numbers.join(QLatin1Char('.'));
}

} // namespace

QuenmiraDependencies::QuenmiraDependencies()
    : m_userDefaults(std::make_unique<UserDefaults>(UserDefaults::defaultPath()))
{
    // 1. The one-time copy of the earlier build's preferences, before anything reads a setting.
    LegacyPreferencesMigrator::migrateIfNeeded(
        *m_userDefaults, m_userDefaults->persistentDomain(LegacyPreferencesMigrator::sourceDomainName()));

    // 2. The settings store on the real settings file.
    m_state = std::make_unique<QuenmiraState>(m_userDefaults.get());

    // 3. The display engine on the X11 RandR connection.
    m_displayBackend = std::make_unique<X11DisplayBackend>();

    // 4. Temporal dithering: Linux has no switch for it, so the controller is unsupported.
    m_temporalDitheringController = std::make_unique<TemporalDitheringController>(
        TemporalDitheringController::isSupportedOnThisSystem(), &TemporalDitheringController::unsupportedWriter);

    // 5-8. The ambient-light provider, the daily cycle, effect suppression, the learning session.

    // 9-10. Automation: the service and the file inbox in its default folder.
    m_automationService = std::make_unique<QuenmiraAutomationService>(nullptr, nullptr, nullptr, nullptr);
    m_automationCommandInbox = std::make_unique<AutomationCommandInbox>(m_automationService.get(), *m_userDefaults);

    // 11. Solar location.

    // 12. Launch at login as an XDG autostart entry; approval is never pending on Linux, so the
    // opener only shows the autostart folder.
    {
        auto service = std::make_unique<XdgAutostartLaunchAtLoginService>(XdgAutostartLaunchAtLoginService::forCurrentUser());
        const QString folder = service->autostartDirectory();
        m_launchAtLoginController = std::make_unique<LaunchAtLoginController>(std::move(service), [folder] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
    }

    // 13. The coordinates callback.

    // 15. The registry entry through which the D-Bus intents reach the automation service.
    QuenmiraAutomationRegistry::service = m_automationService.get();

    // 17-18. Updates and their prompt window.
    const ApplicationInfo info = ApplicationInfo::current();
    m_updateController = std::make_unique<UpdateController>(*m_userDefaults, info.installedVersion(), info.installedBuild(),
                                                             systemVersion(), systemClock());
    m_updatePromptWindowController = std::make_unique<UpdatePromptWindowController>(m_updateController.get());

    // 19. The daily-cycle settings window (built on first show).
    m_settingsWindowController = std::make_unique<QuenmiraSettingsWindowController>(nullptr, nullptr, nullptr, nullptr);

    // 20. The forwarding of the LUT ownership mode to the engine.
}

QuenmiraDependencies::~QuenmiraDependencies() = default;

bool QuenmiraDependencies::disablesTemporalDithering() const
{
    return m_state->disablesTemporalDithering();
}

bool QuenmiraDependencies::wantsLocationRefresh() const
{
    return m_state->usesLocationForLocalSunlight() && m_state->solarLocation().coordinates.has_value();
}

void QuenmiraDependencies::applyTemporalDitheringSwitchOff()
{
    m_temporalDitheringController->apply(true);
}

void QuenmiraDependencies::startEffectSuppression() {}

void QuenmiraDependencies::startAutomationInbox()
{
    m_automationCommandInbox->start();
}

void QuenmiraDependencies::handSavedCoordinatesToDailyCycle() {}

void QuenmiraDependencies::refreshLocationIfAuthorized() {}

void QuenmiraDependencies::handLearningToDailyCycle() {}

void QuenmiraDependencies::pushAmbientLightSettings() {}

void QuenmiraDependencies::pushEffectRangeSettings() {}

void QuenmiraDependencies::pushEnabledWithSchedule() {}

void QuenmiraDependencies::startUpdateController()
{
    m_updateController->start();
}

void QuenmiraDependencies::cancelLearningSession() {}

void QuenmiraDependencies::suspendDailyCycle() {}

void QuenmiraDependencies::resumeDailyCycle() {}

void QuenmiraDependencies::checkForUpdateIfDue()
{
    m_updateController->checkIfDue();
}

void QuenmiraDependencies::scheduleTemporalDitheringReapply(bool disables, Duration delay)
{
    m_temporalDitheringController->scheduleReapplyIfNeeded(disables, delay);
}

void QuenmiraDependencies::resetAmbientLightForDisplayChange() {}

} // namespace quenmira
