/*
 * Builds the learning history page, or the placeholder when the state or the daily-cycle
 * controller is null.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"

#include "learningviews/ui/LearningHistoryView.h"

namespace quenmira::AdvancedSettingsPages {

QWidget *learning(const AdvancedSettingsObjects &objects, QWidget *parent)
{
    if (!objects.state || !objects.dailyCycleController)
        return placeholder(AdvancedSettingsSection::learning, parent);
    // The clock and the time zone are optional: an empty one is replaced by the system's here,
    // before the view receives it.
    const Clock clock = objects.clock ? objects.clock : systemClock();
    const TimeZoneSource zone = objects.timeZone ? TimeZoneSource(objects.timeZone) : TimeZoneSource::system();
    // No confirmation given: the view asks with its warning dialog.
    return new LearningHistoryView(*objects.state, *objects.dailyCycleController, clock, zone, {}, parent);
}

} // namespace quenmira::AdvancedSettingsPages
