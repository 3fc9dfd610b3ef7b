/*
 * Formats a DiagnosticsReportInputs into the plain-text report without reading any live object, so
 * equal inputs give equal text. The entry point, text(), first sums up the per-display records,
 * then builds a fixed table of labels and values, and finally joins it behind any problem lines.
 * The small helpers turn single values into words, and each of them has its own wording for an
 * absent value or an empty list, so that no line is left without a value there.
 */
#include "settingswindows/advancedsettings/DiagnosticsReport.h"

#include "learningviews/LearningFormat.h"

#include <QStringList>

#include <cmath>

namespace quenmira::DiagnosticsReport {

namespace {

// Stands for a value that is absent, as opposed to one that is zero.
const QString kDash = QStringLiteral("\u2014");

// Takes a fraction, not a percentage: 0.725 gives "72.5%". Nothing is clamped, so 1.2 shows as
// "120.0%" and an out-of-range value stays visible in the report.
QString percent(double fraction)
{
    return QString::asprintf("%.1f%%", fraction * 100);
}

// One decimal place, so 12.34 gives "12.3 lux". The caller has to handle a missing reading first.
QString lux(double value)
{
    return QString::asprintf("%.1f lux", value);
}

// Chooses between two fixed words for any two-way value, such as "Automatic" and "Manual". The
// words are read as Latin-1, so characters outside it, such as the long dash, cannot be passed
// here.
QString onOff(bool on, const char *yes, const char *no)
{
    return QString::fromLatin1(on ? yes : no);
}

QString lutStatusText(UniformDisplayDimmingSnapshot::LUTStatus status)
{
    using S = UniformDisplayDimmingSnapshot::LUTStatus;
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // added later.
    switch (status) {
    case S::owned:
        return QStringLiteral("Owned \u2014 composed on the current base LUT");
    case S::waitingForExternalStability:
        return QStringLiteral("External LUT changing \u2014 waiting");
    case S::forceReassertion:
        return QStringLiteral("Force reassertion \u2014 external changes may be overwritten");
    }
    // Reached only by a value outside the enumerators above; it gives an empty text.
    return {};
}

// The locale's time with seconds and without its zone name (the C locale's "HH:mm:ss").
QString timeFormatWithSeconds(const QLocale &locale)
{
    // The long format is the one that carries seconds, but it can also carry the zone specifier t,
    // which the loop below takes out.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        // Text between single quotes is literal in a Qt format, so a t inside it must survive. The
        // quotes themselves are copied too, and a doubled quote flips the flag twice and leaves it
        // as it was.
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            out.append(c);
    }
    // Removing the specifier can leave a blank at the end: "HH:mm:ss t" becomes "HH:mm:ss " and
    // then "HH:mm:ss".
    return out.trimmed();
}

// The locale's long date with abbreviated day and month names ("Sun, 13 Dec 2026" in C).
QString abbreviatedDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Only the four-letter forms are shortened, and the locale's order and punctuation stay:
    // "dddd, d MMMM yyyy" becomes "ddd, d MMM yyyy".
    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd")).replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

// The conversion to the zone has to come before time(), because a bare time of day no longer knows
// which zone it belongs to.
QString localTimeText(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return locale.toString(instant.toTimeZone(zone).time(), timeFormatWithSeconds(locale));
}

} // namespace

QString ambientStatusText(AmbientLightStatus status)
{
    return environmentText(status);
}

// Shares the formatter of the learning views, so a minute of the day reads the same in both
// places.
QString time(int minuteOfDay, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    return LearningFormat::time(minuteOfDay, now, zone, locale);
}

QString displayTopologyDescription(const std::vector<QuenmiraDisplay> &displays)
{
    // Joining an empty list would give an empty string, so the case is answered before the loop.
    if (displays.empty())
        return kDash;
    QStringList parts;
    for (const QuenmiraDisplay &display : displays)
        parts.append(display.description());
    return parts.join(QStringLiteral("; "));
}

// Takes a pointer so that "no display" can be passed as null. text() passes the first record only,
// so with several adjusted displays the line describes that one alone.
QString channelMultipliers(const UniformDisplayDimmingSnapshot::Display *display)
{
    if (!display)
        return kDash;
    return QStringLiteral("R ") + percent(display->redChannelScale) + QStringLiteral("; G ")
        + percent(display->greenChannelScale) + QStringLiteral("; B ") + percent(display->blueChannelScale);
}

// Names the display in front of each status, because several displays can be in different states
// at once.
QString lutOwnershipDescription(const std::vector<UniformDisplayDimmingSnapshot::Display> &displays)
{
    if (displays.empty())
        return QStringLiteral("Inactive");
    QStringList parts;
    for (const auto &display : displays)
        parts.append(display.displayDescription + QStringLiteral(": ") + lutStatusText(display.lutStatus));
    return parts.join(QStringLiteral("; "));
}

QString maintenanceDescription(const UniformDisplayDimmingSnapshot &snapshot)
{
    if (snapshot.displays.empty())
        return QStringLiteral("Inactive");
    // One waiting display decides the answer for all, whatever the ownership mode: with one
    // display owned and another waiting, the text is the paused one. The mode is considered only
    // when none is waiting.
    for (const auto &display : snapshot.displays) {
        if (display.lutStatus == UniformDisplayDimmingSnapshot::LUTStatus::waitingForExternalStability)
            return QStringLiteral("Paused for an external LUT to stabilize");
    }
    return snapshot.ownershipMode == DisplayLUTOwnershipMode::forceReassertion
        ? QStringLiteral("Force reassertion at 10 fps per adjusted display")
        : QStringLiteral("Cooperative verification at 10 fps per adjusted display");
}

// An absent value means there is no update controller, which is different from one whose automatic
// checks are off: that one still names its host, with checks and downloads on request.
QString networkAccessDescription(const std::optional<DiagnosticsReportInputs::UpdateServiceAccess> &access)
{
    if (!access)
        return QStringLiteral("None");
    QString text = access->host
        + (access->automaticChecks ? QStringLiteral(": automatic update checks, checks and downloads on request")
                                   : QStringLiteral(": update checks and downloads on request"));
    // The two activities are tested independently, so both can be appended, the check first.
    if (access->checking)
        text += QStringLiteral("; checking now");
    if (access->downloading)
        text += QStringLiteral("; downloading now");
    return text;
}

QString text(const DiagnosticsReportInputs &in)
{
    const DailyCycleSettings &settings = in.comfortSettings;
    const AmbientLightSettings &ambient = in.ambientLightSettings;
    const AmbientLightSnapshot &light = in.ambientLightSnapshot;
    const DailyCycleSnapshot &cycle = in.dailyCycleSnapshot;
    const auto &records = in.dimmingSnapshot.displays;
    // Binds the moment, zone and locale, so the schedule lines below need only the minute. It
    // holds a reference to the inputs and is used only within this call.
    auto clock = [&in](int minute) { return time(minute, in.now, in.timeZone, in.locale); };

    QStringList descriptions;
    int externalChanges = 0;
    int refreshes = 0;
    // Starts as true and turns false for good at the first record that does not match: true,
    // false, true ends as false. With no records it stays true, which is why the empty list is
    // tested first when the wording is chosen below.
    bool allConfirmed = true;
    for (const auto &record : records) {
        descriptions.append(record.displayDescription);
        externalChanges += record.externalLUTChangeCount;
        refreshes += record.maintenanceRefreshCount;
        allConfirmed = allConfirmed && record.transferTableMatchesProtected;
    }
    const QString verification = records.empty() ? QStringLiteral("Inactive")
        : allConfirmed                           ? QStringLiteral("Adjusted curve confirmed")
                                                 : QStringLiteral("Needs attention");

    // Converted before the date is taken, since the day can differ between zones: 23:30 UTC is
    // already the next day in a zone two hours ahead. The time part does its own conversion from
    // in.now.
    const QDateTime now = in.now.toTimeZone(in.timeZone);
    const QString systemClock = in.locale.toString(now.date(), abbreviatedDateFormat(in.locale)) + QLatin1Char(' ')
        + localTimeText(in.now, in.timeZone, in.locale);

    // The order here is the order of the report. The poll interval is tested for being finite
    // before the cast, because converting NaN or infinity to an integer is undefined; such a value
    // shows as "0 s", and 2.9 shows as "2 s". The first record's address is taken only when there
    // is one. "Screen capture", "Screen analysis" and "Processing" are constant texts that no
    // input changes, so they need editing by hand if the behaviour they describe changes.
    const QList<std::pair<const char *, QString>> lines{
        {"Enabled", onOff(in.isEnabled, "On", "Off")},
        {"Mode", onOff(settings.mode == ComfortMode::automatic, "Automatic", "Manual")},
        {"Learned profile", onOff(in.isLearningEnabled, "Enabled", "Disabled")},
        {"Saved learning records", QString::number(in.learningExampleCount)},
        {"Ambient Light", onOff(ambient.isEnabled, "Enabled", "Disabled")},
        {"Ambient sensor", ambientStatusText(light.status)},
        {"Ambient sensor source", light.sourceName.value_or(kDash)},
        {"Ambient environment", light.environmentLabel()},
        {"Ambient raw reading", light.rawLux ? lux(*light.rawLux) : kDash},
        {"Ambient darkness factor", percent(light.darknessFactor)},
        {"Ambient poll interval",
         QString::number(std::isfinite(ambient.pollingIntervalSeconds) ? qint64(std::trunc(ambient.pollingIntervalSeconds)) : 0)
             + QStringLiteral(" s")},
        {"Ambient adaptation starts below", lux(ambient.adaptationStartLux)},
        {"Ambient full adjustment below", lux(ambient.fullEffectLux)},
        {"Ambient maximum extra dimming", percent(ambient.maximumExtraDimming)},
        {"Ambient maximum extra warmth", percent(ambient.maximumExtraWarmth)},
        {"Ambient base dimming", percent(light.baseLevel.strength)},
        {"Ambient base warmth", percent(light.baseLevel.warmth)},
        {"Ambient adjusted dimming", percent(light.adjustedLevel.strength)},
        {"Ambient adjusted warmth", percent(light.adjustedLevel.warmth)},
        {"Current phase", title(cycle.phase)},
        {"Current dimming", percent(cycle.currentLevel.strength)},
        {"Current warmth", percent(cycle.currentLevel.warmth)},
        {"Target dimming", percent(cycle.targetLevel.strength)},
        {"Target warmth", percent(cycle.targetLevel.warmth)},
        {"Comfort transition", onOff(cycle.isComfortTransitionActive, "Active", "Settled")},
        {"Last schedule update",
         cycle.lastUpdatedAt ? localTimeText(*cycle.lastUpdatedAt, in.timeZone, in.locale) : kDash},
        {"System clock", systemClock},
        {"Manual dimming", percent(settings.manual.strength)},
        {"Manual warmth", percent(settings.manual.warmth)},
        {"Wake time", clock(settings.wakeTimeMinutes)},
        {"Dimming evening start", clock(settings.dimming.eveningStartMinutes)},
        {"Dimming ramp-up", QString::number(settings.dimming.rampUpDurationMinutes) + QStringLiteral(" min")},
        {"Dimming night strength", percent(settings.dimming.nightStrength)},
        {"Warmth evening start", clock(settings.warmth.eveningStartMinutes)},
        {"Warmth ramp-up", QString::number(settings.warmth.rampUpDurationMinutes) + QStringLiteral(" min")},
        {"Warmth night strength", percent(settings.warmth.nightStrength)},
        {"Connected displays", QString::number(in.connectedDisplays.size())},
        {"Display topology", displayTopologyDescription(in.connectedDisplays)},
        {"Adjusted displays", descriptions.join(QStringLiteral("; "))},
        {"RGB channel multipliers", channelMultipliers(records.empty() ? nullptr : &records.front())},
        {"LUT ownership mode",
         onOff(in.dimmingSnapshot.ownershipMode == DisplayLUTOwnershipMode::forceReassertion, "Force reassertion",
               "Cooperative")},
        {"LUT ownership by display", lutOwnershipDescription(records)},
        {"External LUT changes", QString::number(externalChanges)},
        {"Tone-curve maintenance", maintenanceDescription(in.dimmingSnapshot)},
        {"Maintenance refreshes", QString::number(refreshes)},
        {"Tone-curve verification", verification},
        {"Tone-curve error", in.dimmingSnapshot.lastError.value_or(QStringLiteral("None"))},
        {"Screen capture", QStringLiteral("Disabled")},
        {"Screen analysis", QStringLiteral("None")},
        {"Location requests", onOff(in.usesLocationForLocalSunlight, "Enabled", "Disabled")},
        {"Network access", networkAccessDescription(in.updateService)},
        {"Processing", QStringLiteral("Local clock, saved coordinates, reference curves, and local display tables")},
    };

    QStringList out;
    out.reserve(lines.size() + in.settingsFileProblems.size());
    // Problems go ahead of the table, so they are the first thing read; without any, the report
    // starts at "Enabled".
    for (const QString &problem : in.settingsFileProblems)
        out.append(QStringLiteral("Settings file: ") + problem);
    // The test has to precede the dereference, since the reason exists only while dimming is
    // withheld.
    if (in.dimmingSnapshot.dimmingWithheld)
        out.append(QStringLiteral("Crash journal: ") + *in.dimmingSnapshot.dimmingWithheld);
    for (const auto &[label, value] : lines)
        out.append(QString::fromLatin1(label) + QStringLiteral(": ") + value);
    // The separator goes between lines only, so the text ends with the last value.
    return out.join(QLatin1Char('\n'));
}

} // namespace quenmira::DiagnosticsReport
