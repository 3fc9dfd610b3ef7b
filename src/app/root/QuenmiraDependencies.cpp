#include "app/root/QuenmiraDependencies.h"

#include "app/ApplicationInfo.h"
#include "app/LaunchAtLoginController.h"
#include "automation/AutomationCommandInbox.h"
#include "automation/QuenmiraAutomationService.h"
#include "core/LegacyPreferencesMigrator.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "dailycycle/SolarCoordinatesHandler.h"
#include "dailycycle/SolarLocationController.h"
#include "display/BaseTableJournal.h"
#include "display/DisplayEngineSettingsReceiving.h"
#include "display/TemporalDitheringController.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/Clock.h"
#include "foundation/Logging.h"
#include "platform/linux/GeoClueLocationManager.h"
#include "platform/linux/GlibcVersion.h"
#include "platform/linux/IioAmbientLightProvider.h"
#include "platform/linux/InstalledApplications.h"
#include "platform/linux/SystemTimeZoneWatcher.h"
#include "platform/linux/X11DisplayBackend.h"
#include "platform/linux/X11FrontmostApplicationProvider.h"
#include "platform/linux/X11WindowOwner.h"
#include "platform/linux/XdgAutostartLaunchAtLoginService.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsPages.h"
#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"
#include "updates/UpdateController.h"
#include "updates/ui/UpdatePromptWindowController.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace quenmira {

using namespace std::chrono_literals;

namespace {

// The daily cycle's tick, 5 s. A test host may shorten it (QUENMIRA_TEST_TICK_MS), so that a test of
// the real process sees within a second what the next tick would do, or that none comes.
std::chrono::milliseconds dailyCycleUpdateInterval()
{
    bool valid = false;
    const int shortened = qEnvironmentVariableIntValue("QUENMIRA_TEST_TICK_MS", &valid);
    if (valid && shortened > 0 && isRunningUnderTestHost()) {
        qCInfo(lcLifecycle, "The daily cycle ticks every %d ms for the test host", shortened);
        return std::chrono::milliseconds(shortened);
    }
    return 5000ms;
}

// The update controller's links, fetches and downloads as the application runs them. Under a
// test host every check ends as a failed connection before any request is made.
UpdateController::Services updateServices(bool isTestHost)
{
    UpdateController::Services services;
    services.now = systemClock();
    services.scheduler = &defaultScheduler();
    if (isTestHost) {
        services.fetchFeed = [](std::function<void(UpdateFeedResult)> completion) {
            return deferredUpdateTask([completion] { completion(UpdateCheckError::connection); });
        };
    } else {
        services.fetchFeed = [](std::function<void(UpdateFeedResult)> completion) {
            return UpdateFeedClient::fetch(UpdateServiceConnection{}, std::move(completion));
        };
    }
    services.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    services.fetchDownload = [](const UpdateRelease &release, std::function<void(UpdateDownloadResult)> completion) {
        return UpdateDownloadClient::download(release, UpdateDownloadClient::downloadsDirectory(),
                                              UpdateDownloadClient::defaultConnection(), std::move(completion));
    };
    services.verifyDownload = &UpdateDownloadClient::verifyInBackground;
    return services;
}

} // namespace

QuenmiraDependencies::QuenmiraDependencies(BaseTableJournalFolders journalFolders, DisplayScope journalScope,
                                           const QString &timeZoneFolder)
    : m_userDefaults(std::make_unique<UserDefaults>(UserDefaults::defaultPath()))
{
    // Local times are built in the system's zone, kept from one use to the next until the
    // system's setting changes.
    m_timeZoneWatcher = std::make_unique<SystemTimeZoneWatcher>(timeZoneFolder);
    QObject::connect(m_timeZoneWatcher.get(), &SystemTimeZoneWatcher::changed, m_timeZoneWatcher.get(),
                     &systemTimeZoneMayHaveChanged);

    // A slider drag changes a setting many times a second: the file is written at most every
    // 250 ms, and whatever is pending at quit is written then. A save that finds the settings
    // folder locked waits on the scheduler, from the first save on.
    m_userDefaults->setSaveInterval(&defaultScheduler(), 250ms);
    {
        // Whatever loading writes (the copied preferences, the schedule under its current keys)
        // reaches the file in one save.
        const UserDefaults::Batch loading(m_userDefaults.get());

        // The one-time copy of the earlier build's preferences, before anything reads a setting.
        LegacyPreferencesMigrator::migrateIfNeeded(
            *m_userDefaults, m_userDefaults->persistentDomain(LegacyPreferencesMigrator::sourceDomainName()));

        // The settings store on the real settings file.
        m_state = std::make_unique<QuenmiraState>(m_userDefaults.get());
    }

    // The display engine on the X11 RandR connection, following the store's effect range and
    // ownership mode. Base tables are journalled so that a crash never turns a dimmed table into a base.
    m_displayBackend = std::make_unique<X11DisplayBackend>();
    // Bases saved under another spelling of the display's name, or where earlier versions kept
    // them, are found too.
    m_baseTableJournal = std::make_unique<BaseTableJournal>(
        std::move(journalFolders), journalScope.name(),
        [journalScope](const QString &recordedScope) { return journalScope.covers(recordedScope); });
    {
        X11DisplayBackend *backend = m_displayBackend.get();
        m_displayDimmingController = std::make_unique<UniformDisplayDimmingController>(
            UniformDisplayDimmingConfiguration{},
            [backend] { return connectedDisplays(*backend); },
            [backend](uint32_t id) { return DisplayTransferTable::read(*backend, id); },
            [backend](const DisplayTransferTable &table, uint32_t id) { return table.apply(*backend, id); },
            defaultScheduler(), systemClock(), m_userDefaults.get(), m_baseTableJournal.get());
        // The maintenance tick sends the reads of all displays together, then the writes.
        m_displayDimmingController->setTableBatches(
            [backend](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
                backend->readTables(ids, results);
            },
            [backend](const std::vector<DisplayTransferTableWrite> &writes,
                      std::vector<DisplayTransferTableWriteResult> &results) { backend->writeTables(writes, results); });
        followDisplayEngineSettings(*m_state, *m_displayDimmingController, m_displayDimmingController.get());
        QObject::connect(backend, &X11DisplayBackend::screenParametersChanged, m_displayDimmingController.get(),
                         &UniformDisplayDimmingController::handleScreenParametersChanged);
    }

    // Temporal dithering: Linux has no switch for it, so the controller is unsupported.
    m_temporalDitheringController = std::make_unique<TemporalDitheringController>(
        TemporalDitheringController::isSupportedOnThisSystem(), &TemporalDitheringController::unsupportedWriter);

    // The daily cycle, holding the IIO ambient-light provider. It starts nothing here.
    m_dailyCycleController = std::make_unique<DailyCycleController>(
        *m_displayDimmingController, TimeZoneSource::system(), systemClock(), defaultScheduler(),
        dailyCycleUpdateInterval(), Period::perSecond(30), 2.0,
        std::make_unique<IioAmbientLightProvider>());
    // Whether there is a light sensor at all is known from the start, in Manual mode too (one scan
    // of the IIO devices, off the main thread).
    m_dailyCycleController->probeAmbientLightSensor();

    // Effect suppression, following the X11 active window; started at launch.
    m_frontmostApplicationProvider = std::make_unique<X11FrontmostApplicationProvider>();
    m_effectSuppressionController = std::make_unique<EffectSuppressionController>(
        *m_state, *m_dailyCycleController, m_frontmostApplicationProvider.get(), systemClock());

    // The learning adjustment session: commits 10 s after the last direct change, 60 s once
    // automation took part.
    m_learningAdjustmentSession = std::make_unique<LearningAdjustmentSession>(
        *m_state, *m_dailyCycleController, TimeZoneSource::system(), systemClock(), 10s, 60s);

    // The settings flow: from here on every setting the store publishes reaches the daily cycle.
    // Built after the session, so that a change drops a pending correction (and its preview)
    // before the daily cycle applies it.
    m_settingsFlow = std::make_unique<DailyCycleSettingsFlow>(*m_state, *m_dailyCycleController);

    // Automation: the service and the file inbox in its default folder.
    m_automationService = std::make_unique<QuenmiraAutomationService>(
        m_state.get(), m_dailyCycleController.get(), m_settingsFlow.get(), m_effectSuppressionController.get(),
        m_learningAdjustmentSession.get());
    m_automationCommandInbox = std::make_unique<AutomationCommandInbox>(m_automationService.get(), *m_userDefaults);
    // A copy on another display of this user shares the inbox folder: requests are routed by the
    // display their client names.
    m_automationCommandInbox->setDisplay(qEnvironmentVariable("DISPLAY"));

    // Solar location from GeoClue at city accuracy, requesting only while the user's location
    // switch is on. GeoClue knows the application by its desktop-file ID.
    {
        const QString desktopId = QGuiApplication::desktopFileName();
        m_locationManager = std::make_unique<GeoClueLocationManager>(desktopId.isEmpty() ? QStringLiteral("quenmira")
                                                                                         : desktopId);
    }
    m_solarLocationController = std::make_unique<SolarLocationController>(m_locationManager.get());
    m_solarLocationController->setRequestsEnabled(m_state->usesLocationForLocalSunlight());

    // Launch at login as an XDG autostart entry; approval is never pending on Linux, so the
    // opener only shows the autostart folder.
    {
        auto service = std::make_unique<XdgAutostartLaunchAtLoginService>(XdgAutostartLaunchAtLoginService::forCurrentUser());
        const QString folder = service->autostartDirectory();
        m_launchAtLoginController = std::make_unique<LaunchAtLoginController>(std::move(service), [folder] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
    }

    // The coordinates callback: each fix is saved with source "system"; the settings flow hands
    // it to the daily cycle, which fades to a sunrise that moved.
    m_solarLocationController->onCoordinates = makeSolarCoordinatesHandler(m_state.get(), systemClock());

    // Updates and their prompt window.
    const ApplicationInfo info = ApplicationInfo::current();
    m_updateController = std::make_unique<UpdateController>(*m_userDefaults, info.installedVersion(), info.installedBuild(),
                                                             runningGlibcVersion(), updateServices(isRunningUnderTestHost()));
    m_updatePromptWindowController = std::make_unique<UpdatePromptWindowController>(m_updateController.get());
    m_updatePromptWindowController->releaseFromOwner = clearX11WindowOwner;

    // The daily-cycle settings window (built on first show).
    m_settingsWindowController = std::make_unique<QuenmiraSettingsWindowController>(
        m_state.get(), m_dailyCycleController.get(), m_settingsFlow.get(), m_solarLocationController.get(),
        m_learningAdjustmentSession.get(), m_userDefaults.get());
    m_settingsWindowController->effectSuppressionController = m_effectSuppressionController.get();
    // The daily-cycle window is Quenmira's own, although another process draws it.
    m_effectSuppressionController->setOwnWindowProcesses(
        [windows = QPointer<QuenmiraSettingsWindowController>(m_settingsWindowController.get())](qint64 pid) {
            return windows && windows->runsWindowProcess(pid);
        });
    // A window that could not be opened is told in a message box of its own, which never blocks.
    m_settingsWindowController->showFailure = [](const QString &title, const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
}

QuenmiraDependencies::~QuenmiraDependencies() = default;

FrontmostApplicationProviding &QuenmiraDependencies::frontmostApplicationProvider()
{
    return *m_frontmostApplicationProvider;
}

AdvancedSettingsObjects QuenmiraDependencies::advancedSettingsObjects()
{
    AdvancedSettingsObjects objects;
    objects.state = m_state.get();
    objects.dailyCycleController = m_dailyCycleController.get();
    objects.settingsFlow = m_settingsFlow.get();
    objects.displayDimmingController = m_displayDimmingController.get();
    objects.solarLocationController = m_solarLocationController.get();
    objects.temporalDitheringController = m_temporalDitheringController.get();
    objects.updateController = m_updateController.get();
    objects.automationCommandInbox = m_automationCommandInbox.get();
    objects.learningAdjustmentSession = m_learningAdjustmentSession.get();
    objects.userDefaults = m_userDefaults.get();
    objects.installedApplications = InstalledApplications::provider({}, QLocale());
    return objects;
}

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

void QuenmiraDependencies::startEffectSuppression()
{
    m_effectSuppressionController->start();
}

void QuenmiraDependencies::startAutomationInbox()
{
    m_automationCommandInbox->start();
}

void QuenmiraDependencies::handStoredSettingsToDailyCycle()
{
    m_settingsFlow->handOverStoredSettings();
}

void QuenmiraDependencies::refreshLocationIfAuthorized()
{
    m_solarLocationController->refreshLocationIfAuthorized();
}

void QuenmiraDependencies::startUpdateController()
{
    m_updateController->start();
}

void QuenmiraDependencies::cancelLearningSession()
{
    m_learningAdjustmentSession->cancel();
}

void QuenmiraDependencies::suspendDailyCycle()
{
    m_dailyCycleController->suspendForSystemEvent();
}

void QuenmiraDependencies::resumeDailyCycle()
{
    m_dailyCycleController->resumeAfterSystemEvent();
}

void QuenmiraDependencies::checkForUpdateIfDue()
{
    m_updateController->checkIfDue();
}

void QuenmiraDependencies::scheduleTemporalDitheringReapply(bool disables, Duration delay)
{
    m_temporalDitheringController->scheduleReapplyIfNeeded(disables, delay);
}

void QuenmiraDependencies::resetAmbientLightForDisplayChange()
{
    m_dailyCycleController->resetAmbientLightForDisplayChange();
}

} // namespace quenmira
