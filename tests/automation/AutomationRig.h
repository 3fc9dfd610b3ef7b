#pragma once

#include "automation/QuenmiraAutomationService.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"

namespace quenmira::test {

// No application ever comes to the front.
class IdleWorkspace final : public FrontmostApplicationProviding
{
public:
    std::optional<FrontmostApplicationIdentity> frontmostApplication() const override { return std::nullopt; }
};

// The automation service over the in-memory store, a daily cycle on a recording engine at 23:00,
// effect suppression and the learning session, all on virtual time.
struct AutomationRig : CycleOnFakeEngine
{
    IdleWorkspace workspace;
    EffectSuppressionController suppression;
    LearningAdjustmentSession session;
    QuenmiraAutomationService service;

    explicit AutomationRig(ComfortMode mode = ComfortMode::manual, bool learning = false)
        : CycleOnFakeEngine(mode, learning)
        , suppression(state, cycle, &workspace, scheduler.clock(), {}, &scheduler)
        , session(state, cycle, QTimeZone::utc(), scheduler.clock(), std::chrono::seconds(10),
                  std::chrono::seconds(60), &scheduler)
        , service(&state, &cycle, &flow, &suppression, &session)
    {
        suppression.start();
        scheduler.runDue();
    }

    // Moves to 12:00 the next day (the day phase of both schedules).
    void goToNoon() { scheduler.advance(std::chrono::hours(13)); }
};

} // namespace quenmira::test
