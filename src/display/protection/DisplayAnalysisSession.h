#pragma once

#include "display/QuenmiraDisplay.h"
#include "display/protection/DisplayAnalysisSnapshot.h"
#include "display/protection/LuminanceMetrics.h"
#include "display/protection/LuminanceTransitionDetector.h"
#include "display/protection/ScreenCaptureEngine.h"
#include "display/protection/ScreenCaptureStatus.h"
#include "foundation/Scheduler.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quenmira {

// The content analysis of one display, as the screen-capture monitor would keep it: its capture
// engine, where capture and the display's protection stand, the latest measurement and
// transition, the transition detector, the frame-rate window and the monitor's two per-display
// tasks. Inactive: only ScreenCaptureMonitor holds sessions, and the application constructs no
// monitor. Main thread only; its fields are the monitor's to change.
class DisplayAnalysisSession
{
public:
    // startedAt: where the first frame-rate window starts.
    DisplayAnalysisSession(const QuenmiraDisplay &display, std::unique_ptr<ScreenCaptureEngineProtocol> engine,
                           const LuminanceTransitionDetector &detector, const QDateTime &startedAt);
    // Cancels the tasks and takes the session's callbacks off its engine, so that a measurement
    // still in flight cannot reach a session that is gone.
    ~DisplayAnalysisSession();
    DisplayAnalysisSession(const DisplayAnalysisSession &) = delete;
    DisplayAnalysisSession &operator=(const DisplayAnalysisSession &) = delete;

    // What the monitor publishes for this display.
    DisplayAnalysisSnapshot snapshot() const;

    QuenmiraDisplay display;
    std::unique_ptr<ScreenCaptureEngineProtocol> engine;
    ScreenCaptureStatus status = ScreenCaptureStatus::of(ScreenCaptureStatus::Kind::off);
    DisplayLifecycleState lifecycleState = DisplayLifecycleState::disabled;
    QString lifecycleReason;
    std::optional<LuminanceMetrics> latestMetrics;
    double effectiveFramesPerSecond = 0;
    std::optional<LuminanceTransition> latestTransition;
    int transitionCount = 0;
    LuminanceTransitionDetector detector;
    LuminanceDetectorSnapshot detectorSnapshot;
    QDateTime frameWindowStartedAt;
    int framesInWindow = 0;
    bool capturePausedForProtection = false;
    ScheduledCall pauseTask;
    ScheduledCall calibrationHeartbeatTask;
    std::optional<LuminanceMetrics> latestCalibrationMetrics;
    std::optional<QDateTime> lastCapturedFrameReceivedAt;
};

} // namespace quenmira
