/*
 * Pins the wording, order and rounding of the diagnostics report, and checks that the model behind
 * the page keeps it in step with live objects. Two routes are tested: fixed inputs go straight
 * into DiagnosticsReport::text, or a DiagnosticsModel is built over a fake scheduler, a real
 * application state and, where needed, an update controller or settings store. One full expected
 * text fixes the whole layout, while the other tests change a few inputs and look up single lines
 * by label. Time moves only when a test advances the scheduler, so clock readings and caption
 * timeouts are exact.
 */
#include "settingswindows/advancedsettings/DiagnosticsModel.h"
#include "settingswindows/advancedsettings/DiagnosticsReport.h"

#include "dailycycle/CycleOnFakeEngine.h"
#include "support/UpdateControllerRig.h"

#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;
using Display = UniformDisplayDimmingSnapshot::Display;
using LUTStatus = UniformDisplayDimmingSnapshot::LUTStatus;

namespace {

// The built-in flag also decides which display is the main one, so a fixture with one built-in
// panel has exactly one main display. Both flags, the pixel size and the ID show up in the
// description, for example "Built-in main display · 2880×1800 · ID 61".
QuenmiraDisplay connected(uint32_t id, bool builtIn, int width, int height)
{
    QuenmiraDisplay d;
    d.id = id;
    d.isBuiltIn = builtIn;
    d.isMain = builtIn;
    d.pixelWidth = width;
    d.pixelHeight = height;
    return d;
}

// Builds the dimming record for a connected display, taking ID and description from it so that
// both lists name the same screen in the same words. The three channel values are fractions, where
// 0.72 prints as 72.0%.
Display record(const QuenmiraDisplay &display, double red, double green, double blue, LUTStatus status,
               int refreshes, int externalChanges, bool matches)
{
    Display r;
    r.id = display.id;
    r.displayDescription = display.description();
    r.redChannelScale = red;
    r.greenChannelScale = green;
    r.blueChannelScale = blue;
    r.lutStatus = status;
    r.maintenanceRefreshCount = refreshes;
    r.externalLUTChangeCount = externalChanges;
    r.transferTableMatchesProtected = matches;
    return r;
}

// An evening in Automatic mode on two displays, one of them waiting for another program's LUT,
// seen from a zone one hour east of UTC in the C locale.
DiagnosticsReportInputs evening()
{
    // Fields not set here keep their defaults, and the expected text depends on them too: manual
    // dimming 40.0%, wake time 07:00, evening start 19:00 and ramp-up 120 min. Changing a default
    // in the settings type therefore changes the golden report.
    DiagnosticsReportInputs in;
    in.isEnabled = true;
    in.comfortSettings.mode = ComfortMode::automatic;
    in.isLearningEnabled = true;
    in.learningExampleCount = 3;
    in.ambientLightSettings.isEnabled = true;
    // Deliberately not a whole number: the report prints "2 s", so the interval is cut down to
    // whole seconds, where rounding would give 3.
    in.ambientLightSettings.pollingIntervalSeconds = 2.9;
    in.ambientLightSettings.adaptationStartLux = 20;
    in.ambientLightSettings.fullEffectLux = 1;
    in.ambientLightSettings.maximumExtraDimming = 0.1;
    in.ambientLightSettings.maximumExtraWarmth = 0.05;
    in.usesLocationForLocalSunlight = true;

    in.ambientLightSnapshot.status = AmbientLightStatus::available;
    // Two decimals make the rounding to one visible. 12.34 becomes "12.3 lux" and the smoothed
    // 4.56 becomes "4.6 lux", which the report shows as the ambient environment.
    in.ambientLightSnapshot.rawLux = 12.34;
    in.ambientLightSnapshot.smoothedLux = 4.56;
    in.ambientLightSnapshot.darknessFactor = 0.5;
    in.ambientLightSnapshot.sourceName = QStringLiteral("USB light sensor");
    // Levels are written as dimming first, then warmth, so this pair prints as 10.0% dimming and
    // 55.0% warmth. Base, adjusted, current and target levels mostly use differing numbers, so
    // that a mixed-up line shows.
    in.ambientLightSnapshot.baseLevel = {0.1, 0.55};
    in.ambientLightSnapshot.adjustedLevel = {0.15, 0.575};

    in.dailyCycleSnapshot.isEnabled = true;
    in.dailyCycleSnapshot.mode = ComfortMode::automatic;
    in.dailyCycleSnapshot.phase = DailyCyclePhase::transitioningToNight;
    in.dailyCycleSnapshot.currentLevel = {0.12, 0.5};
    in.dailyCycleSnapshot.targetLevel = {0.15, 0.575};
    in.dailyCycleSnapshot.isComfortTransitionActive = true;
    // Lies 37 seconds before the report's own time, so "Last schedule update" (22:05:30) and
    // "System clock" (22:06:07) cannot be swapped unnoticed.
    in.dailyCycleSnapshot.lastUpdatedAt = QDateTime(QDate(2026, 12, 13), QTime(21, 5, 30), QTimeZone::utc());

    const QuenmiraDisplay panel = connected(61, true, 2880, 1800);
    const QuenmiraDisplay studio = connected(62, false, 2560, 1440);
    in.connectedDisplays = {panel, studio};
    // The two records differ on purpose. The counters are summed over displays: 12 + 3 gives 15
    // maintenance refreshes and 1 + 2 gives 3 external changes. One waiting display is enough to
    // make maintenance read as paused, and one table that does not match turns verification to
    // "Needs attention". The RGB line carries the panel's values, not the second display's.
    in.dimmingSnapshot.displays = {record(panel, 1.0, 0.72, 0.45, LUTStatus::owned, 12, 1, true),
                                   record(studio, 1.0, 0.8, 0.6, LUTStatus::waitingForExternalStability, 3, 2, false)};
    in.dimmingSnapshot.ownershipMode = DisplayLUTOwnershipMode::forceReassertion;
    in.updateService = DiagnosticsReportInputs::UpdateServiceAccess{QStringLiteral("quenmira.app"), true, false, false};

    in.now = QDateTime(QDate(2026, 12, 13), QTime(21, 6, 7), QTimeZone::utc());
    // The offset is in seconds, so UTC times print one hour later: 21:06:07 becomes 22:06:07. A
    // report that forgot to convert would fail the golden comparison.
    in.timeZone = QTimeZone(3600);
    in.locale = QLocale::c();
    return in;
}

// The raw string starts right after the opening parenthesis and ends right before the closing one,
// so it has neither a leading nor a trailing line break. Keep it that way when editing, since the
// comparison is exact. The signs ×, · and — are UTF-8 and are decoded with fromUtf8 before
// comparing.
const char *const kEveningReport = R"(Enabled: On
Mode: Automatic
Learned profile: Enabled
Saved learning records: 3
Ambient Light: Enabled
Ambient sensor: Available
Ambient sensor source: USB light sensor
Ambient environment: 4.6 lux
Ambient raw reading: 12.3 lux
Ambient darkness factor: 50.0%
Ambient poll interval: 2 s
Ambient adaptation starts below: 20.0 lux
Ambient full adjustment below: 1.0 lux
Ambient maximum extra dimming: 10.0%
Ambient maximum extra warmth: 5.0%
Ambient base dimming: 10.0%
Ambient base warmth: 55.0%
Ambient adjusted dimming: 15.0%
Ambient adjusted warmth: 57.5%
Current phase: Transitioning to Night
Current dimming: 12.0%
Current warmth: 50.0%
Target dimming: 15.0%
Target warmth: 57.5%
Comfort transition: Active
Last schedule update: 22:05:30
System clock: Sun, 13 Dec 2026 22:06:07
Manual dimming: 40.0%
Manual warmth: 0.0%
Wake time: 07:00
Dimming evening start: 19:00
Dimming ramp-up: 120 min
Dimming night strength: 40.0%
Warmth evening start: 19:00
Warmth ramp-up: 120 min
Warmth night strength: 40.0%
Connected displays: 2
Display topology: Built-in main display · 2880×1800 · ID 61; External display · 2560×1440 · ID 62
Adjusted displays: Built-in main display · 2880×1800 · ID 61; External display · 2560×1440 · ID 62
RGB channel multipliers: R 100.0%; G 72.0%; B 45.0%
LUT ownership mode: Force reassertion
LUT ownership by display: Built-in main display · 2880×1800 · ID 61: Owned — composed on the current base LUT; External display · 2560×1440 · ID 62: External LUT changing — waiting
External LUT changes: 3
Tone-curve maintenance: Paused for an external LUT to stabilize
Maintenance refreshes: 15
Tone-curve verification: Needs attention
Tone-curve error: None
Screen capture: Disabled
Screen analysis: None
Location requests: Enabled
Network access: quenmira.app: automatic update checks, checks and downloads on request
Processing: Local clock, saved coordinates, reference curves, and local display tables)";

// The value of the line with this label.
QString line(const QString &report, const QString &label)
{
    // The match includes the colon and space, so "Ambient sensor" does not pick up "Ambient sensor
    // source". The first matching line wins, and the 2 added to the label's length skips that
    // separator.
    for (const QString &l : report.split(QLatin1Char('\n'))) {
        if (l.startsWith(label + QStringLiteral(": ")))
            return l.mid(label.size() + 2);
    }
    // A marker rather than an empty string, because a line may be present with an empty value, and
    // a missing line must not pass for one.
    return QStringLiteral("<missing>");
}

} // namespace

// Qt Test runs the private slots, calling a slot once per row when a slot of the same name with
// the suffix _data exists. Each test builds its own inputs or rig, so tests can be added or moved
// without carrying report data from one to the next.
class TestDiagnosticsReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenReport()
    {
        const QString report = DiagnosticsReport::text(evening());
        QCOMPARE(report, QString::fromUtf8(kEveningReport));
        // The count of 52 is the base for the model tests further down, which expect 53 or 54
        // lines once settings-file problems are added. A new report line means changing all of
        // these numbers.
        QCOMPARE(report.split(QLatin1Char('\n')).size(), 52);
        QVERIFY(!report.endsWith(QLatin1Char('\n')));
    }

    // Without displays every display line has its empty text, and the sums are 0.
    void noDisplays()
    {
        DiagnosticsReportInputs in = evening();
        // Both lists have to be emptied, as the report takes the topology from the connected
        // displays and the curve and LUT lines from the dimming records.
        in.connectedDisplays.clear();
        in.dimmingSnapshot.displays.clear();
        const QString report = DiagnosticsReport::text(in);
        QCOMPARE(line(report, "Connected displays"), QStringLiteral("0"));
        QCOMPARE(line(report, "Display topology"), QStringLiteral("\u2014"));
        // Checked on the raw text because here the value is empty instead of a dash. It also pins
        // the space after the colon and the RGB line as the next one.
        QVERIFY(report.contains(QStringLiteral("\nAdjusted displays: \nRGB")));
        QCOMPARE(line(report, "RGB channel multipliers"), QStringLiteral("\u2014"));
        QCOMPARE(line(report, "LUT ownership by display"), QStringLiteral("Inactive"));
        QCOMPARE(line(report, "Tone-curve maintenance"), QStringLiteral("Inactive"));
        QCOMPARE(line(report, "Tone-curve verification"), QStringLiteral("Inactive"));
        QCOMPARE(line(report, "External LUT changes"), QStringLiteral("0"));
        QCOMPARE(line(report, "Maintenance refreshes"), QStringLiteral("0"));
    }

    // The mode travels through the table as an int and is cast back to the enum in the test. The
    // plain literals arrive as QString, matching the second column.
    void maintenanceFollowsTheOwnershipMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("cooperative") << int(DisplayLUTOwnershipMode::cooperative)
                                     << "Cooperative verification at 10 fps per adjusted display";
        QTest::newRow("force") << int(DisplayLUTOwnershipMode::forceReassertion)
                               << "Force reassertion at 10 fps per adjusted display";
    }
    void maintenanceFollowsTheOwnershipMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        DiagnosticsReportInputs in = evening();
        // The second display has to be brought to the owned and matching state first. Left as
        // evening() sets it, it would keep the maintenance line at "Paused" for either mode, and
        // verification at "Needs attention".
        in.dimmingSnapshot.displays[1].lutStatus = LUTStatus::owned;
        in.dimmingSnapshot.displays[1].transferTableMatchesProtected = true;
        in.dimmingSnapshot.ownershipMode = DisplayLUTOwnershipMode(mode);
        // The error is set while both curves match, which shows that the error line is independent
        // of verification: one reports the message word for word, the other still says the curve
        // is confirmed.
        in.dimmingSnapshot.lastError = QStringLiteral("Could not update display ID 62: BadMatch");
        const QString report = DiagnosticsReport::text(in);
        QCOMPARE(line(report, "Tone-curve maintenance"), text);
        QCOMPARE(line(report, "Tone-curve verification"), QStringLiteral("Adjusted curve confirmed"));
        QCOMPARE(line(report, "Tone-curve error"), QStringLiteral("Could not update display ID 62: BadMatch"));
    }

    // Without a sensor: the status text, and dashes for the source and the raw reading.
    void sensorUnavailable()
    {
        DiagnosticsReportInputs in = evening();
        // A fresh snapshot drops the source name, the readings and the darkness factor together,
        // while the ambient settings stay switched on. The status text then stands in for the
        // smoothed reading as well, and the factor falls back to 0.0%.
        in.ambientLightSnapshot = AmbientLightSnapshot{};
        in.ambientLightSnapshot.status = AmbientLightStatus::unavailable;
        const QString report = DiagnosticsReport::text(in);
        QCOMPARE(line(report, "Ambient sensor"), QStringLiteral("No reading available"));
        QCOMPARE(line(report, "Ambient sensor source"), QStringLiteral("\u2014"));
        QCOMPARE(line(report, "Ambient environment"), QStringLiteral("No reading available"));
        QCOMPARE(line(report, "Ambient raw reading"), QStringLiteral("\u2014"));
        QCOMPARE(line(report, "Ambient darkness factor"), QStringLiteral("0.0%"));
    }

    // The network line reads "None" only while no check or download can happen: with an update
    // controller a check on request and a download are always possible.
    void networkAccessNamesTheUpdateService_data()
    {
        QTest::addColumn<bool>("hasController");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<QString>("value");
        const QString asked = QStringLiteral("quenmira.app: update checks and downloads on request");
        const QString automatic = QStringLiteral("quenmira.app: automatic update checks, checks and downloads on request");
        QTest::newRow("no update controller") << false << false << false << false << "None";
        QTest::newRow("automatic checks off") << true << false << false << false << asked;
        QTest::newRow("automatic checks on") << true << true << false << false << automatic;
        QTest::newRow("a check on request running") << true << false << true << false << asked + "; checking now";
        QTest::newRow("a download running") << true << false << false << true << asked + "; downloading now";
        // With both activities running, the suffixes are joined in a fixed order, checking before
        // downloading, whatever the automatic setting is.
        QTest::newRow("both running, automatic on")
            << true << true << true << true << automatic + "; checking now; downloading now";
    }
    void networkAccessNamesTheUpdateService()
    {
        QFETCH(bool, hasController);
        QFETCH(bool, automatic);
        QFETCH(bool, checking);
        QFETCH(bool, downloading);
        QFETCH(QString, value);
        DiagnosticsReportInputs in = evening();
        // evening() already fills in an update service with automatic checks on, so it is cleared
        // first. Without this the row with no controller would never see an absent service.
        in.updateService.reset();
        if (hasController)
            in.updateService =
                DiagnosticsReportInputs::UpdateServiceAccess{QStringLiteral("quenmira.app"), automatic, checking, downloading};
        QCOMPARE(line(DiagnosticsReport::text(in), "Network access"), value);
    }

    // The model's network line follows the update controller: no controller, none; a check on
    // request and a download each show while they run, and redraw the page when they start and end.
    void modelNetworkAccessFollowsChecksAndDownloads()
    {
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        DiagnosticsModel::Services services;
        services.clock = rig.scheduler.clock();
        services.scheduler = &rig.scheduler;
        services.copyToClipboard = [](const QString &) {};
        // A temporary model with a null update controller, gone after this statement. It shares
        // the state, cycle and services with the model built below, so the controller is the only
        // difference between the two reports.
        QCOMPARE(line(DiagnosticsModel(rig.state, rig.cycle, nullptr, nullptr, services).report(), "Network access"),
                 QStringLiteral("None"));

        test::Rig updates;
        updates.make();
        DiagnosticsModel model(rig.state, rig.cycle, nullptr, updates.controller.get(), services);
        const QString asked = QStringLiteral("quenmira.app: update checks and downloads on request");
        QCOMPARE(line(model.report(), "Network access"), asked);
        // The spy is attached after the first report has been read, so the counts that follow
        // cover only signals from the check and the download.
        QSignalSpy changed(&model, &DiagnosticsModel::changed);

        // The signal count is compared right after the call, without running an event loop, so the
        // start of a check must reach the page synchronously.
        updates.controller->checkForUpdates(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(line(model.report(), "Network access"), asked + QStringLiteral("; checking now"));
        // Answering with one offer ends the check and gives the download below a release to work
        // on, so this step has to come first. At least two signals are asked for, not an exact
        // number, because the end of a check may cause more than one.
        updates.answerFeed(test::feedOf({test::offer()}));
        QVERIFY(changed.size() >= 2);
        QCOMPARE(line(model.report(), "Network access"), asked);

        // Restarting the count lets the download be checked exactly: one signal when it starts, a
        // second when it ends.
        changed.clear();
        updates.controller->downloadRelease();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(line(model.report(), "Network access"), asked + QStringLiteral("; downloading now"));
        // Calls the completion stored with the latest download by hand, which ends it with this
        // path. The "; downloading now" suffix must then disappear.
        updates.downloads.back().second(QStringLiteral("/nonexistent/Quenmira-1.5.AppImage"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(line(model.report(), "Network access"), asked);
    }

    // While the engine dims nothing for want of a folder for its crash journal, a "Crash journal"
    // line after the settings-file lines says so; otherwise there is none.
    void withheldDimmingIsReported()
    {
        DiagnosticsReportInputs in;
        in.now = QDateTime(QDate(2024, 1, 15), QTime(23, 0), QTimeZone::utc());
        in.timeZone = QTimeZone::utc();
        // The baseline is taken before any problem is set. As the time in the inputs is fixed,
        // later reports from the same inputs can differ only by what the test adds.
        const QStringList plain = DiagnosticsReport::text(in).split(QLatin1Char('\n'));
        QVERIFY(!DiagnosticsReport::text(in).contains(QStringLiteral("Crash journal")));
        in.settingsFileProblems << QStringLiteral("The file is unreadable.");
        in.dimmingSnapshot.dimmingWithheld = QStringLiteral("Nothing is dimmed: no folder has room.");
        const QStringList lines = DiagnosticsReport::text(in).split(QLatin1Char('\n'));
        // One settings-file problem and one withheld-dimming message add one line each. They come
        // at indexes 0 and 1, and everything from index 2 on must equal the baseline, so the extra
        // lines push the report down without altering it.
        QCOMPARE(lines.size(), plain.size() + 2);
        QCOMPARE(lines.at(1), QStringLiteral("Crash journal: Nothing is dimmed: no folder has room."));
        QCOMPARE(lines.mid(2), plain);
    }

    // A problem with the settings file leads the report while it stands: a file moved aside at start
    // for the rest of the run, a failed save until a save succeeds. The page redraws at each change.
    void modelShowsSettingsFileProblems()
    {
        // Switches off critical messages of this logging category. Filter rules apply to the whole
        // process, so they stay in force for the tests that run afterwards.
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("quenmira"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/settings.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Valid JSON, but an array at the top level, which the settings store reports as a
            // file it could not read. The surrounding block closes the file, so the content is on
            // disk before UserDefaults opens it.
            f.write("[1, 2]");
        }
        UserDefaults defaults(path);
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        DiagnosticsModel::Services services;
        services.clock = rig.scheduler.clock();
        services.scheduler = &rig.scheduler;
        services.copyToClipboard = [](const QString &) {};
        services.userDefaults = &defaults;
        DiagnosticsModel model(rig.state, rig.cycle, nullptr, nullptr, services);
        QSignalSpy changed(&model, &DiagnosticsModel::changed);
        QStringList lines = model.report().split(QLatin1Char('\n'));
        // The usual 52 lines plus one for the unreadable file. The problem existed before the
        // model did, so it has to be read from the store and not learned from a signal.
        QCOMPARE(lines.size(), 53);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Settings file: Quenmira could not read its settings file ")),
                 qPrintable(lines.first()));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Enabled: ")));

        // Makes the next save fail: the folder is moved away and an ordinary file takes its name,
        // so no settings.json can be created beneath it. Unlike withdrawn write permission, this
        // also holds when the tests run with full rights.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".kept")));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        defaults.setBool(QStringLiteral("app.isEnabled"), true);
        QCOMPARE(changed.size(), 1);
        lines = model.report().split(QLatin1Char('\n'));
        // Now 52 + 2 lines: the failed save comes second, after the problem from the start, which
        // stays in place.
        QCOMPARE(lines.size(), 54);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Settings file: Quenmira could not save its settings")),
                 qPrintable(lines.at(1)));

        // Removes only the blocking file. The folder is still under its other name, so the save
        // that follows has to create it again to succeed.
        QVERIFY(QFile::remove(folder));
        defaults.setBool(QStringLiteral("app.isEnabled"), false);
        QCOMPARE(changed.size(), 2);
        // The failed save is over; the file moved aside stays named for the rest of the run.
        lines = model.report().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 53);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Settings file: Quenmira could not read its settings file ")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Enabled: ")), qPrintable(lines.at(1)));
    }

    // Switched off: the phase, an absent last update, and the manual profile whatever the mode.
    void offAndManualProfile()
    {
        DiagnosticsReportInputs in = evening();
        in.isEnabled = false;
        // The off snapshot carries Automatic mode and no update time, which gives the dash. The
        // manual profile lines must still print their values.
        in.dailyCycleSnapshot = DailyCycleSnapshot::off(ComfortMode::automatic);
        in.comfortSettings.wakeTimeMinutes = 0;
        // The fields are start minute, ramp-up in minutes and strength. Minutes count from
        // midnight, so 1439 = 23 × 60 + 59 prints as 23:59, and the wake time of 0 as 00:00: the
        // two ends of the day.
        in.comfortSettings.dimming = {1439, 45, 0.25};
        const QString report = DiagnosticsReport::text(in);
        QCOMPARE(line(report, "Enabled"), QStringLiteral("Off"));
        QCOMPARE(line(report, "Current phase"), QStringLiteral("Off"));
        QCOMPARE(line(report, "Comfort transition"), QStringLiteral("Settled"));
        QCOMPARE(line(report, "Last schedule update"), QStringLiteral("\u2014"));
        QCOMPARE(line(report, "Wake time"), QStringLiteral("00:00"));
        QCOMPARE(line(report, "Dimming evening start"), QStringLiteral("23:59"));
        QCOMPARE(line(report, "Dimming ramp-up"), QStringLiteral("45 min"));
        QCOMPARE(line(report, "Dimming night strength"), QStringLiteral("25.0%"));
    }

    // Dates and times follow the locale; numbers keep their decimal point.
    void localeChangesOnlyDatesAndTimes()
    {
        DiagnosticsReportInputs in = evening();
        in.locale = QLocale(QLocale::German, QLocale::Germany);
        const QString report = DiagnosticsReport::text(in);
        // The expected text is built from the locale's own short time format with any seconds
        // taken out, so the check does not depend on how a Qt version writes German times.
        QCOMPARE(line(report, "Wake time"), in.locale.toString(QTime(7, 0), in.locale.timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss"))));
        // Only the month's abbreviation is looked for, "Dez" against the C locale's "Dec", which
        // leaves the rest of the date layout open. The two lines below would contain a decimal
        // comma if numbers followed the locale.
        QVERIFY2(line(report, "System clock").contains(QStringLiteral("Dez")), qPrintable(line(report, "System clock")));
        QCOMPARE(line(report, "Ambient darkness factor"), QStringLiteral("50.0%"));
        QCOMPARE(line(report, "Ambient raw reading"), QStringLiteral("12.3 lux"));
    }

    // The page's model: the report of the live objects (update checks switched on and off), and
    // the "Copied" caption for two seconds after each copy, the first reset ending it.
    void modelReadsTheLiveObjects()
    {
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        test::Rig updates;
        updates.make();
        QStringList clipboard;
        DiagnosticsModel::Services services;
        services.clock = rig.scheduler.clock();
        services.timeZone = [] { return QTimeZone::utc(); };
        services.locale = QLocale::c();
        services.scheduler = &rig.scheduler;
        services.copyToClipboard = [&clipboard](const QString &text) { clipboard.append(text); };
        // The model goes on reading the state, scheduler and controller after construction, and
        // its copy function appends to the local list. All of them are declared before it, so they
        // outlive it.
        DiagnosticsModel model(rig.state, rig.cycle, nullptr, updates.controller.get(), services);

        QCOMPARE(line(model.report(), "Mode"), QStringLiteral("Automatic"));
        QCOMPARE(line(model.report(), "Network access"),
                 QStringLiteral("quenmira.app: update checks and downloads on request"));
        QSignalSpy changed(&model, &DiagnosticsModel::changed);
        updates.controller->setAutomaticChecks(true); // which starts the first check at once
        QVERIFY(changed.size() >= 1);
        // The feed is not answered in this test, so the check started by the switch is still
        // running and the suffix stays.
        QCOMPARE(line(model.report(), "Network access"),
                 QStringLiteral("quenmira.app: automatic update checks, checks and downloads on request; checking now"));
        rig.state.setUsesLocationForLocalSunlight(false);
        QCOMPARE(line(model.report(), "Location requests"), QStringLiteral("Disabled"));

        // The copy is the report built at the click, not the one drawn before.
        rig.scheduler.advance(std::chrono::seconds(10));
        model.copyDiagnostics();
        // The scheduler stands still between the click and this comparison, so a newly built
        // report must be identical to the copied one. The clock was at 23:00:02 before the
        // ten-second step, so an older report would show that time and not 23:00:12.
        QCOMPARE(clipboard, QStringList{model.report()});
        QCOMPARE(line(clipboard.first(), "System clock"), QStringLiteral("Wed, 1 May 2024 23:00:12"));
        QVERIFY(model.isCopied());
        QCOMPARE(model.caption(), QStringLiteral("Copied"));

        // Counting from the first copy, the second comes at 1500 ms. The caption is still "Copied"
        // at 1999 ms and gone at 2000 ms, when the second copy is only 500 ms old, so a further
        // copy does not extend it.
        rig.scheduler.advance(std::chrono::milliseconds(1500));
        model.copyDiagnostics();
        QVERIFY(model.isCopied());
        rig.scheduler.advance(std::chrono::milliseconds(499));
        QVERIFY(model.isCopied());
        rig.scheduler.advance(std::chrono::milliseconds(1));
        QVERIFY(!model.isCopied()); // two seconds after the first copy
        QCOMPARE(model.caption(), QStringLiteral("No screen content is captured"));
        // Moves past 3500 ms, where the second copy's two seconds end, to show that nothing left
        // over from it brings the caption back.
        rig.scheduler.advance(std::chrono::seconds(2));
        QVERIFY(!model.isCopied());
        QCOMPARE(clipboard.size(), 2);
    }
};

// Runs the tests with a QCoreApplication, so there is no system clipboard to use and copies must
// go through the injected function. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestDiagnosticsReport)
#include "tst_DiagnosticsReport.moc"
