#pragma once

#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsPages.h"

#include <QTimeZone>
#include <QUrl>

namespace quenmira::test {

// What the Advanced Settings window hands its pages, over a daily cycle on a recording engine:
// its store, cycle, settings flow and virtual time, UTC days, and links that open nowhere.
inline AdvancedSettingsObjects windowObjects(CycleOnFakeEngine &cycle)
{
    AdvancedSettingsObjects objects;
    objects.state = &cycle.state;
    objects.dailyCycleController = &cycle.cycle;
    objects.settingsFlow = &cycle.flow;
    objects.scheduler = &cycle.scheduler;
    objects.clock = cycle.scheduler.clock();
    objects.timeZone = [] { return QTimeZone::utc(); };
    objects.openUrl = [](const QUrl &) {};
    return objects;
}

} // namespace quenmira::test
