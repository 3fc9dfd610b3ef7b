/*
 * Turns the automatic profile held in the store into the rows, labels, timeline and explanations
 * of a settings tab, and turns edits back into calls on the store. A constexpr table gives each
 * setting its texts, its kind and the profile row behind it; compile-time checks tie the table to
 * the enumeration and to the profile, so the lookups need no checks at run time. Values are read
 * from the store on demand, and the model itself holds just the selection, the popover flag and a
 * pointer to the note. An edit selects its row, goes through the store's setter and ends in one
 * changed() of the model's own. For times, the outcome is also compared with what was asked, and a
 * note is left when the two differ.
 */
#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"

#include "core/DailyCycleSettingRows.h"
#include "core/QuenmiraState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace quenmira {

using Setting = AutomaticSettingsModel::Setting;
using Accent = AutomaticSettingsModel::Accent;
using StepperLabel = AutomaticSettingsModel::StepperLabel;

namespace {

int wrapped(int minutes)
{
    // The remainder takes the sign of the dividend in C++, so a day is added before the second
    // one: -30 gives -30, then 1410, which is 23:30. A value past midnight such as 1470 gives 30.
    return ((minutes % 1440) + 1440) % 1440;
}

// One setting of the tab: its texts and colour, and the row of the automatic profile it shows. A
// time is a minute of the day: one of the schedule's times is stored with the other two, any other
// through the store's setter of a row, which clamps it. A stepper's limits are its row's; the tab
// adds its step, and stores through that same setter. Minutes are labelled as a duration, a
// fraction as a percent. A row is written through the constructor of its kind, a time with
// timeOfDay, a stepper with its step.
struct TimeOfDay {};
// The tag picks the constructor that sets isTime and leaves step at 0; a number in its place picks
// the stepper's.
constexpr TimeOfDay timeOfDay;

using DailyCycleRows::AutomaticRow;

struct SettingRow {
    constexpr SettingRow(Setting setting, QStringView title, QStringView subtitle, Accent accent, AutomaticRow row,
                         TimeOfDay)
        : setting(setting), title(title), subtitle(subtitle), accent(accent), row(row), isTime(true)
    {
    }
    constexpr SettingRow(Setting setting, QStringView title, QStringView subtitle, Accent accent, AutomaticRow row,
                         double step)
        : setting(setting), title(title), subtitle(subtitle), accent(accent), row(row), step(step)
    {
    }

    // Limits, defaults and accessors are looked up in the shared profile table, so that this tab
    // has no second set of them to keep in step.
    constexpr const DailyCycleRows::AutomaticProfileRow &stored() const { return DailyCycleRows::automaticRow(row); }

    Setting setting;
    QStringView title;
    QStringView subtitle;
    Accent accent;
    AutomaticRow row;
    bool isTime = false;
    double step = 0;
};

// In the order of Setting.
constexpr SettingRow settingRows[] = {
    {Setting::wakeTime, u"Wake time", u"Your usual start of day", Accent::green, AutomaticRow::wakeTime, timeOfDay},
    {Setting::eveningStart, u"Evening starts", u"Warmth and Dimming begin", Accent::orange, AutomaticRow::eveningStart,
     timeOfDay},
    {Setting::bedtime, u"Bedtime", u"Your usual time to sleep", Accent::purple, AutomaticRow::bedtime, timeOfDay},
    {Setting::morningCutoff, u"Effects off by", u"Earlier if you wake or sunrise arrives", Accent::blue,
     AutomaticRow::morningCutoff, timeOfDay},
    {Setting::transitionDuration, u"Transition duration", u"Both effects \u00b7 Initial 3 h", Accent::orange,
     AutomaticRow::rampUp, 15},
    {Setting::warmth, u"Warmth at night", u"Initial maximum automatic Warmth", Accent::orange,
     AutomaticRow::warmthNightStrength, 0.05},
    {Setting::dimming, u"Dimming at night", u"Initial maximum automatic Dimming", Accent::blue,
     AutomaticRow::dimmingNightStrength, 0.05},
};

// Every enumerator of Setting: one added to it fails to compile here until it is listed (-Wswitch).
constexpr bool isSetting(Setting setting)
{
    switch (setting) {
    case Setting::wakeTime:
    case Setting::eveningStart:
    case Setting::bedtime:
    case Setting::morningCutoff:
    case Setting::transitionDuration:
    case Setting::warmth:
    case Setting::dimming:
        return true;
    }
    // Reached for a number that is no enumerator. inSettingOrder() relies on this false answer to
    // find the end of the enumeration.
    return false;
}

// One row per setting, in its order: the value after the last row is no setting.
constexpr bool inSettingOrder()
{
    for (std::size_t i = 0; i < std::size(settingRows); ++i)
        if (std::size_t(settingRows[i].setting) != i)
            return false;
    // With seven rows this asks about Setting(7). An eighth enumerator that was listed in
    // isSetting() but given no row here would turn the answer to false and stop the build.
    return !isSetting(Setting(std::size(settingRows)));
}
// rowOf() uses the enumerator as an array index, which is correct just as long as this holds.
static_assert(inSettingOrder());

// Every stepper moves by a step of its own and shows a row that is no time of the schedule; every
// time shows minutes.
constexpr bool allComplete()
{
    for (const SettingRow &row : settingRows) {
        // The conditional picks the fault to look for: for a time, a row of another kind than
        // minutes; for a stepper, a step that is not positive or a row that belongs to the
        // schedule. minutes() and setTime() dereference the minutes accessor of a time without
        // testing it and depend on the first half. Schedule times must be stored together, which
        // setStepperValue() does not do, hence the second half.
        if (row.isTime ? row.stored().kind != DailyCycleRows::ProfileRow::Kind::minutes
                       : !(row.step > 0) || row.stored().time.has_value())
            return false;
    }
    return true;
}
static_assert(allComplete());

// Every row of the automatic profile is shown by one setting, unless it says it is not shown.
constexpr bool showsEachShownRowOnce()
{
    for (const DailyCycleRows::AutomaticProfileRow &stored : DailyCycleRows::automaticRows) {
        int count = 0;
        for (const SettingRow &row : settingRows)
            count += row.row == stored.id ? 1 : 0;
        // The count is compared for equality, so the build also stops when two settings show the
        // same row or when a setting shows a row marked as not shown.
        if (count != (stored.tab == DailyCycleRows::OnAutomaticTab::shown ? 1 : 0))
            return false;
    }
    return true;
}
static_assert(showsEachShownRowOnce());

// The setting must be one of the enumerators: the index is not checked. The reference is to a
// constant with static lifetime, so callers may keep it.
const SettingRow &rowOf(Setting setting)
{
    return settingRows[std::size_t(setting)];
}

} // namespace

QList<Setting> AutomaticSettingsModel::settings()
{
    QList<Setting> all;
    for (const SettingRow &row : settingRows)
        all.append(row.setting);
    return all;
}

QString AutomaticSettingsModel::title(Setting setting)
{
    return rowOf(setting).title.toString();
}

Accent AutomaticSettingsModel::accent(Setting setting)
{
    return rowOf(setting).accent;
}

QString AutomaticSettingsModel::subtitle(Setting setting)
{
    return rowOf(setting).subtitle.toString();
}

bool AutomaticSettingsModel::isTime(Setting setting)
{
    return rowOf(setting).isTime;
}

AutomaticSettingsModel::StepperRange AutomaticSettingsModel::range(Setting setting)
{
    const SettingRow &row = rowOf(setting);
    if (row.isTime) // a minute of the day
        return {0, 1439, 1, StepperLabel::duration};
    // The limits come from the profile row, the same one the setter is given, so the control
    // offers the range the store works with. The kind decides which of the two accessors may be
    // dereferenced.
    const DailyCycleRows::ProfileRow &stored = row.stored();
    if (stored.kind == DailyCycleRows::ProfileRow::Kind::minutes)
        return {double(stored.minutes->minimum), double(stored.minutes->maximum), row.step, StepperLabel::duration};
    return {stored.fraction->minimum, stored.fraction->maximum, row.step, StepperLabel::percent};
}

QString AutomaticSettingsModel::durationLabel(int minutes)
{
    // Zero needs its own text, since it would otherwise reach the last line and read "0 hours".
    if (minutes == 0)
        return QStringLiteral("Immediate");
    const int h = minutes / 60;
    const int r = minutes % 60;
    // The hours are written even when there are none: 45 gives "0 h 45 min", and 75 gives "1 h 15
    // min".
    if (r != 0)
        return QStringLiteral("%1 h %2 min").arg(h).arg(r);
    // The remainder is 0 here, so 60 is the one value inside the range tested that can arrive, and
    // it takes the singular; 120 gives "2 hours".
    return QStringLiteral("%1 %2").arg(h).arg(minutes >= 60 && minutes < 120 ? QStringLiteral("hour")
                                                                              : QStringLiteral("hours"));
}

QString AutomaticSettingsModel::percentLabel(double fraction, QStringView suffix)
{
    const double percent = fraction * 100;
    // Converting a double that qint64 cannot hold is undefined, so NaN, infinities and huge values
    // must be turned away before the cast below. The bound is far inside the range of qint64.
    if (!std::isfinite(percent) || std::abs(percent) > 1e15)
        return QStringLiteral("\u2014") + suffix.toString();
    return QString::number(qint64(std::round(percent))) + suffix.toString();
}

QString AutomaticSettingsModel::clockText(int minutes)
{
    // Callers may pass a sum that runs past midnight: 23:00 plus three hours is 1560, which wraps
    // to 120 and prints as "02:00".
    const int m = wrapped(minutes);
    return QString::asprintf("%02d:%02d", m / 60, m % 60);
}

QString AutomaticSettingsModel::timeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Just the exact text ":ss" is cut out; a format without it passes through unchanged.
    format.remove(QStringLiteral(":ss"));
    return format;
}

QString AutomaticSettingsModel::timeText(int minutes, const QLocale &locale)
{
    // QTime is valid for hours 0 to 23 only, and an invalid one is written as an empty string, so
    // the minute is wrapped first.
    const int m = wrapped(minutes);
    return locale.toString(QTime(m / 60, m % 60), timeFormat(locale));
}

// The sentence starts in lower case and does not say which edit failed, because setTime() puts the
// setting, the time and "was not saved: " in front of it. The times written are those the check
// returns, not the arguments.
QString AutomaticSettingsModel::scheduleProblem(int bedtimeMinutes, int wakeTimeMinutes, int eveningStartMinutes,
                                                const QLocale &locale)
{
    using Check = DailyCycleSettings::ScheduleCheck;
    const Check c = DailyCycleSettings::checkSchedule(bedtimeMinutes, wakeTimeMinutes, eveningStartMinutes);
    const QString b = timeText(c.bedtimeMinutes, locale);
    const QString w = timeText(c.wakeTimeMinutes, locale);
    switch (c.broken) {
    case Check::Broken::none:
        return {};
    case Check::Broken::nightLength:
        // The texts are passed in a single arg() call, which fills the places in one pass, so
        // nothing inside an inserted text can be taken for a place marker.
        return QStringLiteral("from bedtime (%1) to wake time (%2) is %3; it must be %4 to %5.")
            .arg(b, w, durationLabel(c.nightMinutes), durationLabel(Check::shortestNight),
                 durationLabel(Check::longestNight));
    case Check::Broken::eveningStart:
        return QStringLiteral("the evening start (%1) must come after the wake time (%2) and before bedtime (%3).")
            .arg(timeText(c.eveningStartMinutes, locale), w, b);
    }
    return {};
}

AutomaticTimeNote::AutomaticTimeNote(QuenmiraState &state, QObject *parent) : QObject(parent)
{
    // Every setting a control changes. Not the learning examples, the location or the suppression,
    // which change without the user touching a control.
    connect(&state, &QuenmiraState::isEnabledChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::isLearningEnabledChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::learningModelConfigurationChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::ambientLightSettingsChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::effectRangeSettingsChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::comfortSettingsChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::usesLocationForLocalSunlightChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::disablesTemporalDitheringChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::displayLUTOwnershipModeChanged, this, &AutomaticTimeNote::clear);
    connect(&state, &QuenmiraState::excludedApplicationsChanged, this, &AutomaticTimeNote::clear);
}

void AutomaticTimeNote::tell(const QString &text)
{
    // An unchanged text is not announced. Each settings signal ends in clear(), so without this
    // test every such change would cause a redraw even when there was no note to remove.
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void AutomaticTimeNote::clear()
{
    // An empty text stands for no note, and going through tell() announces the removal just when
    // there was something to remove.
    tell({});
}

// The state and a note passed in are not owned and must outlive the model. m_ownNote is declared
// before m_note and is therefore built first, which the last initialiser needs when it takes the
// pointer from it.
AutomaticSettingsModel::AutomaticSettingsModel(QuenmiraState &state, AutomaticTimeNote *note, const QLocale &locale,
                                               QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_locale(locale)
    , m_ownNote(note ? nullptr : std::make_unique<AutomaticTimeNote>(state))
    , m_note(note ? note : m_ownNote.get())
{
    // Both sources are relayed as the model's own changed(). One edit can set off both, which is
    // why the setters for times block the model's signals while they work.
    connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, &AutomaticSettingsModel::changed);
    connect(m_note, &AutomaticTimeNote::changed, this, &AutomaticSettingsModel::changed);
}

AutomaticSettingsModel::~AutomaticSettingsModel() = default;

void AutomaticSettingsModel::select(Setting setting)
{
    // Selecting the same row again emits nothing. The note of an earlier edit is left alone in
    // either case.
    if (m_selectedSetting == setting)
        return;
    m_selectedSetting = setting;
    Q_EMIT changed();
}

void AutomaticSettingsModel::setSciencePresented(bool presented)
{
    if (m_isSciencePresented == presented)
        return;
    m_isSciencePresented = presented;
    Q_EMIT changed();
}

int AutomaticSettingsModel::minutes(Setting setting) const
{
    const SettingRow &row = rowOf(setting);
    // A stepper gives 0 here, even the transition duration, which is stored in minutes;
    // stepperValue() is the one to ask for it.
    return row.isTime ? row.stored().minutes->value(m_state.comfortSettings()) : 0;
}

double AutomaticSettingsModel::stepperValue(Setting setting) const
{
    double value = 0;
    // visit() hands over the accessor of the row's own kind, so one generic lambda serves minutes
    // and fractions alike, and whole minutes are widened to double. It works for times too.
    rowOf(setting).stored().visit([&](const auto &row) { value = row.value(m_state.comfortSettings()); });
    return value;
}

QString AutomaticSettingsModel::stepperLabel(Setting setting, double value)
{
    switch (range(setting).label) {
    case StepperLabel::duration:
        // A control may hand over a fractional number of minutes, so it is rounded as
        // setStepperValue() rounds it, and the label agrees with what is sent to the store.
        return durationLabel(int(std::lround(value)));
    case StepperLabel::percent:
        return percentLabel(value);
    }
    return {};
}

void AutomaticSettingsModel::setTime(Setting setting, int m)
{
    const SettingRow &row = rowOf(setting);
    if (!row.isTime)
        return;
    // Assigned directly, not through select(), so that the move of the selection is covered by the
    // single signal at the end.
    m_selectedSetting = setting;
    QSignalBlocker quiet(this); // one redraw, once the note is told
    m_note->clear();
    QString note;
    const DailyCycleRows::AutomaticProfileRow &stored = row.stored();
    if (stored.time) {
        // The three schedule times are valid or invalid as a set. The stored ones are read, the
        // edited one is replaced and all three are offered together, so a refusal leaves the old
        // schedule whole.
        DailyCycleRows::ScheduleTimes times = DailyCycleRows::scheduleTimes(DailyCycleRows::automaticRows,
                                                                            m_state.comfortSettings());
        times[*stored.time] = m;
        if (!m_state.setAutomaticSchedule(times.bedtime, times.wakeTime, times.eveningStart)) {
            QString why = scheduleProblem(int(times.bedtime), int(times.wakeTime), int(times.eveningStart), m_locale);
            // The store can refuse without the check naming a broken rule; the general reason then
            // keeps the note from ending after the colon.
            if (why.isEmpty())
                why = QStringLiteral("the schedule would not be valid.");
            note = title(setting) + u' ' + timeText(m, m_locale) + QStringLiteral(" was not saved: ") + why;
        }
    } else {
        m_state.setDailyCycleValue(*stored.minutes, m);
        // The value is read back instead of working out the limit here. The request is wrapped
        // before comparing, so 1470 stored as 30 counts as saved as made; with a maximum of 600, a
        // request for 660 reads back as 600 and leaves a note.
        const int saved = stored.minutes->value(m_state.comfortSettings());
        if (saved != wrapped(m))
            note = title(setting) + u' ' + timeText(m, m_locale) + QStringLiteral(" was saved as ")
                + timeText(saved, m_locale) + QStringLiteral(", the latest it can be.");
    }
    // Told after the store published the change, which takes any note away.
    m_note->tell(note);
    // The blocker would otherwise last until the function returns and swallow the signal below.
    // Signals blocked meanwhile are dropped, not queued, so this one has to be sent explicitly.
    quiet.unblock();
    notifyChanged();
}

void AutomaticSettingsModel::clearTimeNote()
{
    m_note->clear();
}

// Works from the outside in: the marker is cut off the end, the rest is split into hour and minute
// digits, and the ranges are checked last, so that a well-formed but impossible time gets a more
// exact reason than the general one.
AutomaticSettingsModel::TypedTime AutomaticSettingsModel::readTypedTime(const QString &typed, const QLocale &locale)
{
    const QString shape = QStringLiteral("type the hour and the minutes, as in %1 or 2130.").arg(timeText(21 * 60 + 30, locale));
    QString text = typed.trimmed();

    // An am/pm marker at the end, in full or its first letters ("p", "pm", the locale's own word).
    int letters = int(text.size());
    // Walks back over the trailing letters. For "9:30 pm" it stops after the space, leaving "pm"
    // as the marker and "9:30" once trimmed; for "2130" it stops at once and the marker is empty.
    while (letters > 0 && text.at(letters - 1).isLetter())
        --letters;
    const QString marker = text.mid(letters).toLower();
    text = text.left(letters).trimmed();
    enum class Half { none, am, pm } half = Half::none;
    if (!marker.isEmpty()) {
        const auto names = [&marker](std::initializer_list<QString> words) {
            for (const QString &word : words)
                if (!word.isEmpty() && word.toLower().startsWith(marker))
                    return true;
            return false;
        };
        // The morning words are tried first, so a marker that begins both of a locale's words
        // counts as am. Letters that begin neither word refuse the whole text.
        if (names({QStringLiteral("am"), locale.amText()}))
            half = Half::am;
        else if (names({QStringLiteral("pm"), locale.pmText()}))
            half = Half::pm;
        else
            return {std::nullopt, shape};
    }

    // The hour and the minutes: "7", "21", "630", "2130", or either side of one separator ("6:45").
    QString hourDigits;
    QString minuteDigits;
    const auto allDigits = [](const QString &s) {
        // Compares with the ASCII digits because QChar::isDigit() also accepts the digits of other
        // scripts.
        return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i) >= u'0' && text.at(i) <= u'9')) {
            // The first character that is no digit is taken as the separator, so what stands
            // before it is known to be digits; the part after it still has to be checked.
            separator = i;
            break;
        }
    }
    if (separator < 0) {
        // The text is empty when nothing was typed or just a marker such as "pm".
        if (text.isEmpty() || text.size() > 4)
            return {std::nullopt, shape};
        // The last two digits are the minutes once there are three or more: "630" gives 6 and 30,
        // "2130" gives 21 and 30. One or two digits are an hour alone.
        hourDigits = text.size() <= 2 ? text : text.left(text.size() - 2);
        minuteDigits = text.size() <= 2 ? QStringLiteral("00") : text.right(2);
    } else {
        hourDigits = text.left(separator);
        minuteDigits = text.mid(separator + 1);
        // The separator must be punctuation, so "6.45" passes and "6 45" does not. Minutes need
        // both digits, since "6:5" could mean two times, and a second separator as in "6:45:00"
        // fails on the length.
        if (!text.at(separator).isPunct() || hourDigits.isEmpty() || hourDigits.size() > 2
            || minuteDigits.size() != 2 || !allDigits(minuteDigits))
            return {std::nullopt, shape};
    }
    int hour = hourDigits.toInt();
    const int minute = minuteDigits.toInt();
    if (half != Half::none) {
        if (hour < 1 || hour > 12)
            return {std::nullopt, QStringLiteral("with am or pm, hours run from 1 to 12.")};
        // The remainder turns 12 into 0 before the half day is added: 12 am gives 0, 12 pm gives
        // 12 and 9 pm gives 21.
        hour = hour % 12 + (half == Half::pm ? 12 : 0);
    } else if (hour > 23) {
        // 24 is refused as well, so midnight is typed as 00:00 or 12 am.
        return {std::nullopt, QStringLiteral("hours run from 00 to 23.")};
    }
    if (minute > 59)
        return {std::nullopt, QStringLiteral("minutes run from 00 to 59.")};
    // Both parts are in range by now, so the result lies in 0 to 1439; 21:30 gives 1290.
    return {hour * 60 + minute, {}};
}

void AutomaticSettingsModel::setTypedTime(Setting setting, const QString &shown)
{
    if (!isTime(setting))
        return;
    const TypedTime read = readTypedTime(shown, m_locale);
    if (read.minutes) {
        // setTime() selects the row, sets the note and emits changed(), so nothing is left to do
        // here.
        setTime(setting, *read.minutes);
        return;
    }
    m_selectedSetting = setting;
    {
        // The note's signal is relayed by this model, so it is held back to leave one redraw. The
        // enclosing block ends the blocking before notifyChanged().
        const QSignalBlocker quiet(this);
        m_note->tell(title(setting) + QStringLiteral(" \u201c") + shown + QStringLiteral("\u201d was not saved: ")
                     + read.problem);
    }
    notifyChanged();
}

void AutomaticSettingsModel::setStepperValue(Setting setting, double value)
{
    const SettingRow &row = rowOf(setting);
    if (row.isTime)
        return;
    m_selectedSetting = setting;
    const DailyCycleRows::ProfileRow &stored = row.stored();
    // The kind selects the accessor that may be dereferenced. Minutes are rounded, not cut off:
    // 47.6 is sent as 48.
    if (stored.kind == DailyCycleRows::ProfileRow::Kind::minutes)
        m_state.setDailyCycleValue(*stored.minutes, int(std::lround(value)));
    else
        m_state.setDailyCycleValue(*stored.fraction, value);
    // Emitted even when the store had nothing to change, because the selection may have moved. No
    // signals are blocked here, so a change the store publishes is relayed as well and listeners
    // can be told twice.
    notifyChanged();
}

bool AutomaticSettingsModel::isUsingInitialSettings() const
{
    bool initial = true;
    DailyCycleRows::forEachAutomaticRow([&](const auto &row) {
        // Fractions are compared with == too, so a value that differs from its default in the last
        // bit counts as changed. Once one row differs, the rest are no longer read.
        initial = initial && row.value(m_state.comfortSettings()) == row.defaultValue();
    });
    return initial;
}

void AutomaticSettingsModel::restoreInitialSettings()
{
    m_state.resetAutomaticProfile();
    notifyChanged();
}

void AutomaticSettingsModel::notifyChanged()
{
    // The selection may have moved without the store publishing anything.
    Q_EMIT changed();
}

QList<AutomaticSettingsModel::TimelineEvent> AutomaticSettingsModel::timelineEvents() const
{
    const DailyCycleSettings &s = m_state.comfortSettings();
    const int w = s.automaticWakeTimeMinutes;
    const int e = s.automaticEveningStartMinutes;
    // The ramp often ends after midnight: an evening start of 1290 and a ramp of 180 give 1470,
    // which wraps to 30, or 00:30.
    const int fullEffect = wrapped(e + s.automaticRampUpDurationMinutes);
    QList<TimelineEvent> events{
        {Setting::wakeTime, QStringLiteral("Wake"), w, Accent::green},
        {Setting::eveningStart, QStringLiteral("Evening starts"), e, Accent::orange},
        {Setting::transitionDuration, QStringLiteral("Full effect"), fullEffect, Accent::fullEffect},
        {Setting::bedtime, QStringLiteral("Bedtime"), s.automaticBedtimeMinutes, Accent::purple},
        {Setting::morningCutoff, QStringLiteral("Off by"), s.automaticMorningCutoffMinutes, Accent::blue},
    };
    // Sorting by the plain minute would put 00:30 before the evening it belongs to. With a wake
    // time of 420, an evening start at 1290 has the key 870, a bedtime at 1380 has 960 and a full
    // effect at 30 has 1050. Wake has the key 0 and is listed first, so the stable sort keeps it
    // in front even when another event falls on the same minute.
    std::stable_sort(events.begin(), events.end(), [w](const TimelineEvent &a, const TimelineEvent &b) {
        return wrapped(a.minutes - w) < wrapped(b.minutes - w);
    });
    return events;
}

QString AutomaticSettingsModel::selectedExplanation() const
{
    switch (m_selectedSetting) {
    case Setting::transitionDuration: {
        const DailyCycleSettings &s = m_state.comfortSettings();
        const int e = s.automaticEveningStartMinutes;
        const int r = s.automaticRampUpDurationMinutes;
        // The end is passed as a plain sum, since clockText() wraps it. These times have the fixed
        // 24-hour form, whatever locale the time fields use.
        return QStringLiteral("Starting at ") + clockText(e) + QStringLiteral(", Warmth and Dimming rise for ")
            + durationLabel(r).toLower() + QStringLiteral(" and reach their night levels at ") + clockText(e + r)
            + QStringLiteral(". A longer duration makes the change slower and less noticeable.");
    }
    case Setting::wakeTime:
        return QStringLiteral("Warmth and Dimming stop at the earliest of your Wake time, local sunrise, or Effects "
                              "off by. Wake time also aligns the reference curves.");
    case Setting::eveningStart:
        return QStringLiteral(
            "Warmth and Dimming begin at this time and rise gradually from 0% toward their night levels.");
    case Setting::bedtime:
        return QStringLiteral("Bedtime sets your usual sleep time and aligns the sleep duration and reference curves. "
                              "The screen effect remains at its night level until morning.");
    case Setting::morningCutoff:
        return QStringLiteral("Automatic effects never remain active after this time. Your Wake time or local "
                              "sunrise can still end them earlier.");
    case Setting::warmth:
        return QStringLiteral("This is the initial maximum Warmth after the evening transition. Learning may "
                              "personalize it from your later adjustments.");
    case Setting::dimming:
        return QStringLiteral("This is the initial maximum Dimming after the evening transition. Learning may "
                              "personalize it from your later adjustments.");
    }
    // There is no default case above, so the compiler can warn about an enumerator without an
    // explanation; this line serves values outside the enumeration.
    return {};
}

} // namespace quenmira
