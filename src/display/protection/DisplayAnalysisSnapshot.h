/*
 * Gathers one display's capture status, lifecycle, measurements and detector state into a plain
 * value, so that two readings can be compared as a whole.
 */
#pragma once

#include "display/QuenmiraDisplay.h"
#include "display/protection/LuminanceMetrics.h"
#include "display/protection/LuminanceTransitionDetector.h"
#include "display/protection/ScreenCaptureStatus.h"

#include <optional>

namespace quenmira {

// What the content analysis of one display shows.
struct DisplayAnalysisSnapshot {
    uint32_t id = 0;
    QuenmiraDisplay display;
    ScreenCaptureStatus status;
    DisplayLifecycleState lifecycleState = DisplayLifecycleState::disabled;
    QString lifecycleReason;
    std::optional<LuminanceMetrics> latestMetrics;
    double effectiveFramesPerSecond = 0;
    std::optional<LuminanceTransition> latestTransition;
    int transitionCount = 0;
    LuminanceDetectorSnapshot detectorSnapshot;

    // Compares member by member, so a new measurement makes two snapshots differ even when only
    // its capturedAt has changed.
    friend bool operator==(const DisplayAnalysisSnapshot &, const DisplayAnalysisSnapshot &) = default;
};

} // namespace quenmira
