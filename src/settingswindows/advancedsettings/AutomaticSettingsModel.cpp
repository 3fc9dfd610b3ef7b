#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"

#include "core/DailyCycleSettingRows.h"
#include "core/QuenmiraState.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quenmira {

using Setting = AutomaticSettingsModel::Setting;
using Accent = AutomaticSettingsModel::Accent;
using StepperLabel = AutomaticSettingsModel::StepperLabel;

namespace {

int wrapped(int minutes)
{
    return ((minutes % 1440) + 1440) % 1440;
}

// One setting of the tab: its texts and colour, and the stored row it shows. A time is a minute of
// the day, stored through the schedule. A stepper's limits are its row's; the tab adds its step and
// the store's setter of that row. Minutes are labelled as a duration, a fraction as a percent.
struct SettingRow {
    Setting setting;
    QStringView title;
    QStringView subtitle;
    Accent accent;
    const DailyCycleRows::Minutes *minutes;
    const DailyCycleRows::Fraction *fraction;
    bool isTime;
    double step = 0;
    void (QuenmiraState::*setMinutes)(qint64) = nullptr;
    void (QuenmiraState::*setFraction)(double) = nullptr;
};

// In the order of Setting.
constexpr SettingRow settingRows[] = {
    {Setting::wakeTime, u"Wake time", u"Your usual start of day", Accent::green, &DailyCycleRows::automaticWakeTime,
     nullptr, true},
    {Setting::eveningStart, u"Evening starts", u"Warmth and Dimming begin", Accent::orange,
     &DailyCycleRows::automaticEveningStart, nullptr, true},
    {Setting::bedtime, u"Bedtime", u"Your usual time to sleep", Accent::purple, &DailyCycleRows::automaticBedtime, nullptr,
     true},
    {Setting::morningCutoff, u"Effects off by", u"Earlier if you wake or sunrise arrives", Accent::blue,
     &DailyCycleRows::automaticMorningCutoff, nullptr, true},
    {Setting::transitionDuration, u"Transition duration", u"Both effects \u00b7 Initial 3 h", Accent::orange,
     &DailyCycleRows::automaticRampUp, nullptr, false, 15, &QuenmiraState::setAutomaticRampUpDurationMinutes},
    {Setting::warmth, u"Warmth at night", u"Initial maximum automatic Warmth", Accent::orange, nullptr,
     &DailyCycleRows::automaticWarmthNightStrength, false, 0.05, nullptr, &QuenmiraState::setAutomaticWarmthNightStrength},
    {Setting::dimming, u"Dimming at night", u"Initial maximum automatic Dimming", Accent::blue, nullptr,
     &DailyCycleRows::automaticDimmingNightStrength, false, 0.05, nullptr, &QuenmiraState::setAutomaticDimmingNightStrength},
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
    return false;
}

// One row per setting, in its order: the value after the last row is no setting.
constexpr bool inSettingOrder()
{
    for (std::size_t i = 0; i < std::size(settingRows); ++i)
        if (std::size_t(settingRows[i].setting) != i)
            return false;
    return !isSetting(Setting(std::size(settingRows)));
}
static_assert(inSettingOrder());

// A time has its minutes and no setter of its own. A stepper has one stored row, a step, and the
// store's setter of the same kind.
constexpr bool isComplete(const SettingRow &row)
{
    if (row.isTime)
        return row.minutes && !row.fraction && row.step == 0 && !row.setMinutes && !row.setFraction;
    if (row.step <= 0)
        return false;
    if (row.minutes)
        return !row.fraction && row.setMinutes && !row.setFraction;
    return row.fraction && row.setFraction && !row.setMinutes;
}

constexpr bool allComplete()
{
    for (const SettingRow &row : settingRows)
        if (!isComplete(row))
            return false;
    return true;
}
static_assert(allComplete());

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
    if (row.minutes)
        return {double(row.minutes->minimum), double(row.minutes->maximum), row.step, StepperLabel::duration};
    return {row.fraction->minimum, row.fraction->maximum, row.step, StepperLabel::percent};
}

QString AutomaticSettingsModel::durationLabel(int minutes)
{
    if (minutes == 0)
        return QStringLiteral("Immediate");
    const int h = minutes / 60;
    const int r = minutes % 60;
    if (r != 0)
        return QStringLiteral("%1 h %2 min").arg(h).arg(r);
    return QStringLiteral("%1 %2").arg(h).arg(minutes >= 60 && minutes < 120 ? QStringLiteral("hour")
                                                                              : QStringLiteral("hours"));
}

QString AutomaticSettingsModel::percentLabel(double fraction, QStringView suffix)
{
    const double percent = fraction * 100;
    if (!std::isfinite(percent) || std::abs(percent) > 1e15)
        return QStringLiteral("\u2014") + suffix.toString();
    return QString::number(qint64(std::round(percent))) + suffix.toString();
}

QString AutomaticSettingsModel::clockText(int minutes)
{
    const int m = wrapped(minutes);
    return QString::asprintf("%02d:%02d", m / 60, m % 60);
}

QString AutomaticSettingsModel::timeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss"));
    return format;
}

QString AutomaticSettingsModel::timeText(int minutes, const QLocale &locale)
{
    const int m = wrapped(minutes);
    return locale.toString(QTime(m / 60, m % 60), timeFormat(locale));
}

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
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void AutomaticTimeNote::clear()
{
    tell({});
}

AutomaticSettingsModel::AutomaticSettingsModel(QuenmiraState &state, AutomaticTimeNote *note, const QLocale &locale,
                                               QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_locale(locale)
    , m_ownNote(note ? nullptr : std::make_unique<AutomaticTimeNote>(state))
    , m_note(note ? note : m_ownNote.get())
{
    connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, &AutomaticSettingsModel::changed);
    connect(m_note, &AutomaticTimeNote::changed, this, &AutomaticSettingsModel::changed);
}

AutomaticSettingsModel::~AutomaticSettingsModel() = default;

void AutomaticSettingsModel::select(Setting setting)
{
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
    return row.isTime ? row.minutes->value(m_state.comfortSettings()) : 0;
}

double AutomaticSettingsModel::stepperValue(Setting setting) const
{
    const SettingRow &row = rowOf(setting);
    return row.minutes ? row.minutes->value(m_state.comfortSettings()) : row.fraction->value(m_state.comfortSettings());
}

QString AutomaticSettingsModel::stepperLabel(Setting setting, double value)
{
    switch (range(setting).label) {
    case StepperLabel::duration:
        return durationLabel(int(std::lround(value)));
    case StepperLabel::percent:
        return percentLabel(value);
    }
    return {};
}

void AutomaticSettingsModel::setTime(Setting setting, int m)
{
    if (!isTime(setting))
        return;
    m_selectedSetting = setting;
    QSignalBlocker quiet(this); // one redraw, once the note is told
    m_note->clear();
    QString note;
    const DailyCycleSettings s = m_state.comfortSettings();
    int bedtime = s.automaticBedtimeMinutes;
    int wake = s.automaticWakeTimeMinutes;
    int evening = s.automaticEveningStartMinutes;
    switch (setting) {
    case Setting::wakeTime:
        wake = m;
        break;
    case Setting::eveningStart:
        evening = m;
        break;
    case Setting::bedtime:
        bedtime = m;
        break;
    case Setting::morningCutoff: {
        m_state.setAutomaticMorningCutoffMinutes(m);
        const int stored = m_state.comfortSettings().automaticMorningCutoffMinutes;
        if (stored != wrapped(m))
            note = title(setting) + u' ' + timeText(m, m_locale) + QStringLiteral(" was saved as ")
                + timeText(stored, m_locale) + QStringLiteral(", the latest it can be.");
        break;
    }
    default:
        break;
    }
    if (setting != Setting::morningCutoff && !m_state.setAutomaticSchedule(bedtime, wake, evening)) {
        QString why = scheduleProblem(bedtime, wake, evening, m_locale);
        if (why.isEmpty())
            why = QStringLiteral("the schedule would not be valid.");
        note = title(setting) + u' ' + timeText(m, m_locale) + QStringLiteral(" was not saved: ") + why;
    }
    // Told after the store published the change, which takes any note away.
    m_note->tell(note);
    quiet.unblock();
    notifyChanged();
}

void AutomaticSettingsModel::clearTimeNote()
{
    m_note->clear();
}

AutomaticSettingsModel::TypedTime AutomaticSettingsModel::readTypedTime(const QString &typed, const QLocale &locale)
{
    const QString shape = QStringLiteral("type the hour and the minutes, as in %1 or 2130.").arg(timeText(21 * 60 + 30, locale));
    QString text = typed.trimmed();

    // An am/pm marker at the end, in full or its first letters ("p", "pm", the locale's own word).
    int letters = int(text.size());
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
        return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i) >= u'0' && text.at(i) <= u'9')) {
            separator = i;
            break;
        }
    }
    if (separator < 0) {
        if (text.isEmpty() || text.size() > 4)
            return {std::nullopt, shape};
        hourDigits = text.size() <= 2 ? text : text.left(text.size() - 2);
        minuteDigits = text.size() <= 2 ? QStringLiteral("00") : text.right(2);
    } else {
        hourDigits = text.left(separator);
        minuteDigits = text.mid(separator + 1);
        if (!text.at(separator).isPunct() || hourDigits.isEmpty() || hourDigits.size() > 2
            || minuteDigits.size() != 2 || !allDigits(minuteDigits))
            return {std::nullopt, shape};
    }
    int hour = hourDigits.toInt();
    const int minute = minuteDigits.toInt();
    if (half != Half::none) {
        if (hour < 1 || hour > 12)
            return {std::nullopt, QStringLiteral("with am or pm, hours run from 1 to 12.")};
        hour = hour % 12 + (half == Half::pm ? 12 : 0);
    } else if (hour > 23) {
        return {std::nullopt, QStringLiteral("hours run from 00 to 23.")};
    }
    if (minute > 59)
        return {std::nullopt, QStringLiteral("minutes run from 00 to 59.")};
    return {hour * 60 + minute, {}};
}

void AutomaticSettingsModel::setTypedTime(Setting setting, const QString &shown)
{
    if (!isTime(setting))
        return;
    const TypedTime read = readTypedTime(shown, m_locale);
    if (read.minutes) {
        setTime(setting, *read.minutes);
        return;
    }
    m_selectedSetting = setting;
    {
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
    if (row.setMinutes)
        (m_state.*row.setMinutes)(int(std::lround(value)));
    else
        (m_state.*row.setFraction)(value);
    notifyChanged();
}

bool AutomaticSettingsModel::isUsingInitialSettings() const
{
    bool initial = true;
    DailyCycleRows::forEachAutomaticRow([&](const auto &row) {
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
    const int fullEffect = wrapped(e + s.automaticRampUpDurationMinutes);
    QList<TimelineEvent> events{
        {Setting::wakeTime, QStringLiteral("Wake"), w, Accent::green},
        {Setting::eveningStart, QStringLiteral("Evening starts"), e, Accent::orange},
        {Setting::transitionDuration, QStringLiteral("Full effect"), fullEffect, Accent::fullEffect},
        {Setting::bedtime, QStringLiteral("Bedtime"), s.automaticBedtimeMinutes, Accent::purple},
        {Setting::morningCutoff, QStringLiteral("Off by"), s.automaticMorningCutoffMinutes, Accent::blue},
    };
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
    return {};
}

} // namespace quenmira
