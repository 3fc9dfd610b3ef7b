/*
 * Keeps the settings window in a separate process and pairs each opening with a page coordinator
 * of its own. show() builds the pair, connects the process's signals, then starts the program;
 * page messages go from the process to the coordinator, and the coordinator's scripts go back
 * through the process as its sink. windowDidClose() takes the pair apart, reached from the
 * window's own report or from the end of the process, so the handlers compare m_process to learn
 * whether the signalling process is still the current one.
 */
#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"

#include "core/QuenmiraState.h"
#include "dailycycle/SolarLocationController.h"
#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"
#include "settingswindows/dailycyclebridge/DailyCycleWindowProcess.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <utility>

namespace quenmira {

QuenmiraSettingsWindowController::QuenmiraSettingsWindowController(QuenmiraState *state,
                                                                   DailyCycleController *dailyCycleController,
                                                                   DailyCycleSettingsFlow *settingsFlow,
                                                                   SolarLocationController *solarLocationController,
                                                                   LearningAdjustmentSession *learningAdjustmentSession,
                                                                   UserDefaults *userDefaults, Scheduler &scheduler,
                                                                   QObject *parent)
    : QObject(parent)
    , program(defaultProgram())
    , m_scheduler(scheduler)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_settingsFlow(settingsFlow)
    , m_solarLocationController(solarLocationController)
    , m_learningAdjustmentSession(learningAdjustmentSession)
    , m_userDefaults(userDefaults)
{
    if (m_userDefaults)
        m_lastFrame = SettingsWindowFrame::load(*m_userDefaults);
}

QuenmiraSettingsWindowController::~QuenmiraSettingsWindowController()
{
    // The coordinator lets go of the page first; then the processes (the open window's and any
    // still ending) end together.
    if (m_webCoordinator)
        m_webCoordinator->shutdown();
    m_webCoordinator.reset();
    // Each process is created as a direct child of this object, so the search finds the open one
    // and also those that windowDidClose() let go of while they were still ending.
    DailyCycleWindowProcess::endAtQuit(findChildren<DailyCycleWindowProcess *>(Qt::FindDirectChildrenOnly));
    // Null when no window is open, which delete accepts; processes still ending go with the other
    // children of this object.
    delete m_process;
}

QString QuenmiraSettingsWindowController::failureText(const QString &reason)
{
    return QStringLiteral("The Daily Cycle window could not be opened: %1.\n"
                          "Quenmira's log (its standard error) has the details.")
        .arg(reason);
}

QString QuenmiraSettingsWindowController::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(programName());
}

bool QuenmiraSettingsWindowController::runsWindowProcess(qint64 processIdentifier) const
{
    // A process that has ended reports no identifier, so a number taken over by another
    // process is never counted.
    if (processIdentifier <= 0)
        return false;
    const QList<DailyCycleWindowProcess *> processes = findChildren<DailyCycleWindowProcess *>(Qt::FindDirectChildrenOnly);
    return std::any_of(processes.cbegin(), processes.cend(),
                       [processIdentifier](const DailyCycleWindowProcess *p) { return p->processId() == processIdentifier; });
}

void QuenmiraSettingsWindowController::show()
{
    if (m_process) {
        m_process->raise();
        return;
    }
    // These four pointers are dereferenced, so they must be set; the location controller and the
    // store may be null and are checked at use.
    m_webCoordinator = std::make_unique<DailyCycleWebViewCoordinator>(*m_state, *m_dailyCycleController, *m_settingsFlow,
                                                                      *m_learningAdjustmentSession);
    DailyCycleWebViewCoordinator *coordinator = m_webCoordinator.get();
    if (effectSuppressionController)
        coordinator->setEffectSuppression(*effectSuppressionController);
    if (isTrayAvailable)
        coordinator->setTrayAvailability(isTrayAvailable);
    auto *process = new DailyCycleWindowProcess(m_scheduler, this);
    m_process = process;
    coordinator->setScriptSink(process);
    connect(process, &DailyCycleWindowProcess::pageLoaded, coordinator,
            &DailyCycleWebViewCoordinator::pageDidFinishLoading);
    // With the coordinator as context, Qt drops this connection when the coordinator is destroyed,
    // so a late message from a process still ending never reaches the captured pointer.
    connect(process, &DailyCycleWindowProcess::pageMessage, coordinator, [coordinator](const QJsonValue &body) {
        coordinator->receiveScriptMessage(DailyCycleWebViewCoordinator::messageHandlerName(), body);
    });
    // The window is closed as soon as it says so: a show() right after starts a new one, even while
    // the old process is still ending.
    connect(process, &DailyCycleWindowProcess::windowMoved, this, &QuenmiraSettingsWindowController::keepFrame);
    connect(process, &DailyCycleWindowProcess::windowClosed, this, [this, process](const SettingsWindowFrame &window) {
        keepFrame(window);
        if (m_process == process)
            windowDidClose();
    });
    connect(process, &DailyCycleWindowProcess::quitRequested, this, &QuenmiraSettingsWindowController::quitRequested);
    // After a reported close, m_process is already null or belongs to a newer opening, so the end
    // of this process just deletes its object. Without a report, as after a failed start or a
    // crash, the process is still the current one and its end closes the window.
    connect(process, &DailyCycleWindowProcess::ended, this, [this, process] {
        if (const std::optional<QString> reason = process->failureBeforeOpening(); reason && showFailure)
            showFailure(failureTitle(), failureText(*reason));
        if (m_process == process)
            windowDidClose();
        else
            process->deleteLater();
    });

    // Works on a copy, so the frame argument does not pile up in arguments from one opening to the
    // next.
    QStringList all = arguments;
    if (m_lastFrame)
        all << DailyCycleWindowProtocol::frameArgument(*m_lastFrame);
    process->start(program, all);
    // The first line the process reads: the state its page draws its first frame from.
    coordinator->sendFirstState();

    // Each opening asks for the location once when local sunlight is on.
    if (m_state->usesLocationForLocalSunlight() && m_solarLocationController)
        m_solarLocationController->requestOneTimeLocation();
}

void QuenmiraSettingsWindowController::trayAvailabilityChanged()
{
    if (m_webCoordinator)
        m_webCoordinator->trayAvailabilityChanged();
}

void QuenmiraSettingsWindowController::keepFrame(const SettingsWindowFrame &window)
{
    // A window closed where its last move ended reports the same frame twice; the second report
    // stops here and writes nothing to the store.
    if (m_lastFrame == window)
        return;
    m_lastFrame = window;
    if (m_userDefaults)
        window.save(*m_userDefaults);
}

void QuenmiraSettingsWindowController::windowDidClose()
{
    if (m_webCoordinator)
        m_webCoordinator->shutdown();
    m_webCoordinator.reset();
    // A process that has ended goes now; one still ending (its input is closed) goes when it ends.
    DailyCycleWindowProcess *process = std::exchange(m_process, nullptr);
    // This runs inside the process's own signal, so the object is released through deleteLater()
    // and not destroyed in the middle of its emission.
    if (process && process->hasEnded())
        process->deleteLater();
    // Emitted last, with m_process already null, so a slot that calls show() from here gets a new
    // process and coordinator.
    Q_EMIT closed();
}

} // namespace quenmira
