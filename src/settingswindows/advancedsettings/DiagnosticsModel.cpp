/*
 * Gathers the current state of the store, the daily cycle and the optional display and update
 * controllers into one DiagnosticsReportInputs, and turns it into text on request. Nothing is
 * cached: change signals from those objects are forwarded as a bare changed(), and a listener then
 * calls report(), which calls inputs() and reads everything afresh. A copy takes the same path and
 * then sets the copied flag, which a scheduled call clears again.
 */
#include "settingswindows/advancedsettings/DiagnosticsModel.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "updates/UpdateController.h"

#include <QUrl>

namespace quenmira {

DiagnosticsModel::DiagnosticsModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                   UniformDisplayDimmingController *displayDimmingController,
                                   UpdateController *updateController, Services services, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_displayDimmingController(displayDimmingController)
    , m_updateController(updateController)
    , m_services(std::move(services))
{
    // Empty services are filled in here once, so inputs() and copyDiagnostics() can use the clock,
    // the zone and the scheduler without testing them. The clipboard function gets no default and
    // is tested at its use.
    if (!m_services.clock)
        m_services.clock = systemClock();
    if (!m_services.timeZone)
        m_services.timeZone = &systemTimeZone;
    if (!m_services.scheduler)
        m_services.scheduler = &defaultScheduler();

    // The braced list needs one pointer type, so only signals with the same signature can share
    // this loop.
    for (auto signal : {&QuenmiraState::isEnabledChanged, &QuenmiraState::isLearningEnabledChanged,
                        &QuenmiraState::usesLocationForLocalSunlightChanged})
        connect(&m_state, signal, this, &DiagnosticsModel::changed);
    connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, &DiagnosticsModel::changed);
    connect(&m_state, &QuenmiraState::learningExamplesChanged, this, &DiagnosticsModel::changed);
    connect(&m_state, &QuenmiraState::ambientLightSettingsChanged, this, &DiagnosticsModel::changed);
    connect(&m_dailyCycleController, &DailyCycleController::snapshotChanged, this, &DiagnosticsModel::changed);
    connect(&m_dailyCycleController, &DailyCycleController::ambientLightSnapshotChanged, this,
            &DiagnosticsModel::changed);
    // Without an engine there is nothing to connect to, and inputs() then leaves the dimming
    // snapshot and the display list at their defaults.
    if (m_displayDimmingController) {
        connect(m_displayDimmingController, &UniformDisplayDimmingController::snapshotChanged, this,
                &DiagnosticsModel::changed);
        connect(m_displayDimmingController, &UniformDisplayDimmingController::connectedDisplaysChanged, this,
                &DiagnosticsModel::changed);
    }
    // From here on the guarded pointer is the one to use: it becomes null when the store is
    // destroyed, while the raw pointer in m_services does not.
    m_userDefaults = m_services.userDefaults;
    if (m_userDefaults)
        connect(m_userDefaults, &UserDefaults::fileProblemsChanged, this, &DiagnosticsModel::changed);
    if (m_updateController) {
        for (auto signal : {&UpdateController::automaticallyChecksChanged, &UpdateController::statusChanged,
                            &UpdateController::downloadStatusChanged})
            connect(m_updateController, signal, this, &DiagnosticsModel::changed);
    }
}

// Starts from the default values and overwrites what it can read. The optional sources are tested
// on each call, since their guarded pointers may have become null after construction.
DiagnosticsReportInputs DiagnosticsModel::inputs() const
{
    DiagnosticsReportInputs in;
    in.isEnabled = m_state.isEnabled();
    in.comfortSettings = m_state.comfortSettings();
    in.isLearningEnabled = m_state.isLearningEnabled();
    in.learningExampleCount = m_state.learningExamples().size();
    in.ambientLightSettings = m_state.ambientLightSettings();
    in.usesLocationForLocalSunlight = m_state.usesLocationForLocalSunlight();
    in.dailyCycleSnapshot = m_dailyCycleController.snapshot();
    in.ambientLightSnapshot = m_dailyCycleController.ambientLightSnapshot();
    // The sensor as the windows show it: a computer known to have no light sensor says so in every mode.
    in.ambientLightSnapshot.status = m_dailyCycleController.ambientLightSensorStatus();
    if (m_displayDimmingController) {
        in.dimmingSnapshot = m_displayDimmingController->snapshot();
        in.connectedDisplays = m_displayDimmingController->connectedDisplays();
    }
    // Leaving updateService empty is what makes the report say "None" for network access.
    if (m_updateController) {
        DiagnosticsReportInputs::UpdateServiceAccess access;
        // Keeps the host name alone; scheme, port and path do not reach the report.
        access.host = QUrl(m_updateController->origin()).host();
        access.automaticChecks = m_updateController->automaticallyChecks();
        access.checking = m_updateController->status().kind == UpdateController::Status::checking;
        access.downloading = m_updateController->downloadStatus().kind == UpdateController::DownloadStatus::downloading;
        in.updateService = access;
    }
    if (m_userDefaults) {
        // The read problem comes before the save problem, so the report shows at most two such
        // lines, in this order.
        for (const auto &problem : {m_userDefaults->readProblem(), m_userDefaults->saveProblem()})
            if (problem)
                in.settingsFileProblems.append(problem->text);
    }
    // The clock is read once, so every time derived from in.now in a report belongs to the same
    // moment.
    in.now = m_services.clock();
    in.timeZone = m_services.timeZone();
    in.locale = m_services.locale;
    return in;
}

QString DiagnosticsModel::report() const
{
    return DiagnosticsReport::text(inputs());
}

void DiagnosticsModel::copyDiagnostics()
{
    if (m_services.copyToClipboard)
        m_services.copyToClipboard(report());
    // During an earlier copy's two seconds the flag is already set, so this emits nothing and does
    // not extend the caption. With copies at 0 s and 1.5 s, the caption ends at 2 s, and the reset
    // at 3.5 s finds nothing to change.
    setCopied(true);
    // Resets that already ran are dropped; the others keep running.
    std::erase_if(m_resets, [](const ScheduledCall &call) { return !call.isPending(); });
    // The returned handle has to be kept, because dropping it cancels the call. That also makes
    // capturing this possible: the handles go with the model.
    m_resets.push_back(m_services.scheduler->after(copiedDuration, [this] { setCopied(false); }));
}

QString DiagnosticsModel::caption() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("No screen content is captured");
}

void DiagnosticsModel::setCopied(bool copied)
{
    // Later resets of overlapping copies end here without a signal.
    if (m_copied == copied)
        return;
    // Stored before the signal, so a slot that asks for caption() already gets the new text.
    m_copied = copied;
    Q_EMIT copiedChanged(copied);
}

} // namespace quenmira
