#pragma once

#include "foundation/Scheduler.h"
#include "settingswindows/dailycyclebridge/DailyCycleWindowProcess.h"
#include "settingswindows/dailycyclebridge/SettingsWindowFrame.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class DailyCycleSettingsFlow;
class SolarLocationController;
class LearningAdjustmentSession;
class EffectSuppressionController;
class DailyCycleWebViewCoordinator;
class UserDefaults;

// Owns the daily-cycle settings window, which runs in a process of its own (Qt WebEngine and its
// helpers never live in Quenmira's process, and all of their memory goes when the window closes).
// Each opening starts that process and a new page coordinator here: the page's messages come to the
// coordinator and its pushes go to the page through the process's standard input and output, so
// the settings stay with this process's store alone. show() while the window is open brings it
// to the front. When the window closes (or its process ends or fails), the coordinator is shut
// down and the process's input closed; the next show() starts both anew. A window that never
// opened (its process could not start, or ended with an error before reporting anything) is
// reported to the user through showFailure; one that ends with an error while open is logged.
// Where the window is (each time a move comes to rest, and when it closes) is kept in the settings
// store, and each opening starts from there, also after Quenmira restarts.
class QuenmiraSettingsWindowController : public QObject
{
    Q_OBJECT
public:
    // userDefaults: where the window's frame is kept (nothing: in memory only).
    QuenmiraSettingsWindowController(QuenmiraState *state, DailyCycleController *dailyCycleController,
                                     DailyCycleSettingsFlow *settingsFlow,
                                     SolarLocationController *solarLocationController,
                                     LearningAdjustmentSession *learningAdjustmentSession,
                                     UserDefaults *userDefaults = nullptr, Scheduler &scheduler = defaultScheduler(),
                                     QObject *parent = nullptr);
    // At quit: the window's processes are asked to end, and killed if they do not, within about
    // half a second.
    ~QuenmiraSettingsWindowController() override;

    // The window's program, installed beside the running one.
    static QString defaultProgram();
    static QString programName() { return QStringLiteral("quenmira-daily-cycle"); }

    // The program started at each opening and the arguments it gets before the window's own
    // (tests start a stand-in).
    QString program;
    QStringList arguments;
    // What the page shows besides the daily cycle: why the effects are off while Quenmira is on,
    // and whether the desktop shows Quenmira's tray (nothing: never suppressed, a tray).
    EffectSuppressionController *effectSuppressionController = nullptr;
    std::function<bool()> isTrayAvailable;
    // Tells the user (a message box) that the window could not be opened; never blocks.
    std::function<void(const QString &title, const QString &text)> showFailure;

    // The message of a window that could not be opened, for the reason given in one line.
    static QString failureTitle() { return QStringLiteral("Daily Cycle"); }
    static QString failureText(const QString &reason);

    // Opens the window, or brings the open one up again on the screen under the pointer.
    void show();
    // isTrayAvailable's answer changed: the open page is told.
    void trayAvailabilityChanged();
    bool isOpen() const { return m_process != nullptr; }
    DailyCycleWebViewCoordinator *webCoordinator() const { return m_webCoordinator.get(); }
    DailyCycleWindowProcess *windowProcess() const { return m_process; }
    // Whether the process is one of the window's (the open window's, or one still ending).
    bool runsWindowProcess(qint64 processIdentifier) const;
    // Where the window was last (as saved); the next opening starts from there.
    std::optional<SettingsWindowFrame> lastFrame() const { return m_lastFrame; }

Q_SIGNALS:
    // The window closed (or its process ended) and its coordinator was shut down.
    void closed();
    // The user asked to quit Quenmira from the window (Ctrl+Q there).
    void quitRequested();

private:
    void windowDidClose();
    void keepFrame(const SettingsWindowFrame &window);

    Scheduler &m_scheduler;
    QuenmiraState *m_state;
    DailyCycleController *m_dailyCycleController;
    DailyCycleSettingsFlow *m_settingsFlow;
    SolarLocationController *m_solarLocationController;
    LearningAdjustmentSession *m_learningAdjustmentSession;
    UserDefaults *m_userDefaults;
    std::unique_ptr<DailyCycleWebViewCoordinator> m_webCoordinator;
    QPointer<DailyCycleWindowProcess> m_process;
    std::optional<SettingsWindowFrame> m_lastFrame;
};

} // namespace quenmira
