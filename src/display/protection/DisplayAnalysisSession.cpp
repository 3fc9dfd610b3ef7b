/*
 * Holds the state of one display's analysis and copies it out as a plain snapshot. The session
 * takes over the capture engine it is given and cuts off its tasks and callbacks when it ends.
 */
#include "display/protection/DisplayAnalysisSession.h"

namespace quenmira {

DisplayAnalysisSession::DisplayAnalysisSession(const QuenmiraDisplay &display,
                                               std::unique_ptr<ScreenCaptureEngineProtocol> engine,
                                               const LuminanceTransitionDetector &detector, const QDateTime &startedAt)
    : display(display)
    , engine(std::move(engine))
    , detector(detector)
    , detectorSnapshot(detector.snapshot())
    , frameWindowStartedAt(startedAt)
{
}

DisplayAnalysisSession::~DisplayAnalysisSession()
{
    // Done before the members are destroyed, so that no task or engine callback runs against a
    // half-destroyed session. The engine can be null.
    pauseTask.cancel();
    calibrationHeartbeatTask.cancel();
    if (engine) {
        engine->setOnMetrics(nullptr);
        engine->setOnStopped(nullptr);
    }
}

DisplayAnalysisSnapshot DisplayAnalysisSession::snapshot() const
{
    DisplayAnalysisSnapshot s;
    s.id = display.id;
    s.display = display;
    s.status = status;
    s.lifecycleState = lifecycleState;
    s.lifecycleReason = lifecycleReason;
    s.latestMetrics = latestMetrics;
    s.effectiveFramesPerSecond = effectiveFramesPerSecond;
    s.latestTransition = latestTransition;
    s.transitionCount = transitionCount;
    s.detectorSnapshot = detectorSnapshot;
    return s;
}

} // namespace quenmira
