#pragma once

#include "core/AmbientLightSettings.h"
#include "core/DailyCycleSettings.h"
#include "dailycycle/AmbientLightSnapshot.h"
#include "dailycycle/DailyCycleSnapshot.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace quenmira {

// Everything the diagnostics report reads, taken at one moment.
struct DiagnosticsReportInputs {
    // The settings store.
    bool isEnabled = false;
    DailyCycleSettings comfortSettings;
    bool isLearningEnabled = false;
    qsizetype learningExampleCount = 0;
    AmbientLightSettings ambientLightSettings = AmbientLightSettings::defaults();
    bool usesLocationForLocalSunlight = false;
    // The daily cycle.
    DailyCycleSnapshot dailyCycleSnapshot;
    AmbientLightSnapshot ambientLightSnapshot;
    // The display engine. While it withholds dimming for lack of a folder for its crash journal, a
    // "Crash journal" line after the settings-file lines says so.
    UniformDisplayDimmingSnapshot dimmingSnapshot;
    std::vector<QuenmiraDisplay> connectedDisplays;
    // How Quenmira reaches the update service, its only network peer; absent when there is no
    // update controller, so no check or download can happen.
    struct UpdateServiceAccess {
        QString host;
        bool automaticChecks = false; // checks run by themselves; a check on request is always possible
        bool checking = false;        // a check, automatic or on request, is running
        bool downloading = false;     // a release image is being downloaded
    };
    std::optional<UpdateServiceAccess> updateService;
    // What went wrong with the settings file (moved aside or left unread at start, a failed save),
    // each in full sentences; shown first, one "Settings file" line each, while it stands.
    QStringList settingsFileProblems;
    // The moment, the zone local times are shown in and the locale of dates and times.
    QDateTime now;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale::system();
};

// The plain-text report of the application's state for support: one "Label: value" line each, in
// a fixed order, joined by line feeds with none at the end. English, except dates and times, which
// follow the locale; numbers always use a decimal point.
namespace DiagnosticsReport {

QString text(const DiagnosticsReportInputs &inputs);

// A minute of the day as today's clock time in the locale's short time format; "—" when there is
// no such day or minute.
QString time(int minuteOfDay, const QDateTime &now, const QTimeZone &zone, const QLocale &locale);
// Each connected display's one-line description, joined by "; "; "—" for none.
QString displayTopologyDescription(const std::vector<QuenmiraDisplay> &displays);
// "R 100.0%; G 72.0%; B 45.0%", or "—" without a display.
QString channelMultipliers(const UniformDisplayDimmingSnapshot::Display *display);
// "<display>: <status text>" for each display, joined by "; "; "Inactive" for none.
QString lutOwnershipDescription(const std::vector<UniformDisplayDimmingSnapshot::Display> &displays);
// What the maintenance loop does now.
QString maintenanceDescription(const UniformDisplayDimmingSnapshot &snapshot);
// The ambient sensor status as the report words it.
QString ambientStatusText(AmbientLightStatus status);
// The "Network access" value: "None" when no check or download can happen, else the update
// service's host, when it is contacted and what is under way now.
QString networkAccessDescription(const std::optional<DiagnosticsReportInputs::UpdateServiceAccess> &access);

} // namespace DiagnosticsReport

} // namespace quenmira
