#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quenmira {

class QuenmiraState;

// Why the last edit of an Automatic time did not land as made. The Advanced Settings window keeps
// it, not the page, so an edit that a tab change ends is told on the tab when the user comes back.
// It stands until the next edit of a time begins or a setting changes, whichever control changed
// it (the tab's own, the window's On switch, another tab's, the tray's).
class AutomaticTimeNote : public QObject
{
    Q_OBJECT
public:
    // Follows the settings state holds: a change of any of them takes the note away.
    explicit AutomaticTimeNote(QuenmiraState &state, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void tell(const QString &text);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QString m_text;
};

// The Automatic tab without its widgets: what it shows of the automatic profile, the row and the
// explanation that are selected, and every change it makes. It keeps no copy of a setting: each
// value is read from the store when asked. A change goes to the store's setter only; the store
// publishes it, also when it refused the change, and the daily cycle takes it at once.
class AutomaticSettingsModel : public QObject
{
    Q_OBJECT
public:
    // The tab's settings, in their order on the page. The title is shown on the row and in the
    // explanation panel.
    enum class Setting { wakeTime, eveningStart, bedtime, morningCutoff, transitionDuration, warmth, dimming };
    // The named colours of the rows, the timeline dots and the explanation panel; fullEffect is the
    // timeline's own warm tone for the moment both effects reach their night levels.
    enum class Accent { green, orange, purple, blue, fullEffect };

    struct TimelineEvent {
        Setting id;
        QString title;
        int minutes = 0;
        Accent color;
        bool operator==(const TimelineEvent &) const = default;
    };

    // What a stepper shows of its value: a duration in minutes or a percent of a fraction.
    enum class StepperLabel { duration, percent };

    // A stepper's range and step, and how it labels its value.
    struct StepperRange {
        double minimum;
        double maximum;
        double step;
        StepperLabel label;
    };

    // Every setting, in its order on the page.
    static QList<Setting> settings();
    static QString title(Setting setting);
    static Accent accent(Setting setting);
    static QString subtitle(Setting setting);
    static bool isTime(Setting setting);
    static StepperRange range(Setting setting); // for the settings that are not times

    // 0 → "Immediate"; whole hours → "1 hour", "2 hours"; otherwise "1 h 15 min".
    static QString durationLabel(int minutes);
    // The nearest whole percent (halves away from zero) and the suffix: 0.125 → "13%". A value that
    // is not finite or too large for a whole number gives "—" and the suffix.
    static QString percentLabel(double fraction, QStringView suffix = u"%");
    // A minute of the day (wrapped into 0…1439) as "%02d:%02d", whatever the locale.
    static QString clockText(int minutes);
    // How a time field writes a time in the locale: its short time format, without seconds.
    static QString timeFormat(const QLocale &locale);
    // A minute of the day (wrapped into 0…1439) as a time field of the locale writes it; in the C
    // locale that is clockText.
    static QString timeText(int minutes, const QLocale &locale);
    // Why the store refuses an automatic schedule, in words, with its times as the locale's time
    // fields write them; empty when it accepts it.
    static QString scheduleProblem(int bedtimeMinutes, int wakeTimeMinutes, int eveningStartMinutes,
                                   const QLocale &locale = QLocale::c());

    // note: where the note of an edit is kept (null: the model keeps its own); locale: the one the
    // tab's time fields write their times in, which the note's times follow.
    explicit AutomaticSettingsModel(QuenmiraState &state, AutomaticTimeNote *note = nullptr,
                                    const QLocale &locale = QLocale(), QObject *parent = nullptr);
    ~AutomaticSettingsModel() override;

    // View state: the highlighted row (initially the transition duration) and the research popover.
    Setting selectedSetting() const { return m_selectedSetting; }
    // A tap on a row: selects it and explains it; nothing is stored or pushed.
    void select(Setting setting);
    bool isSciencePresented() const { return m_isSciencePresented; }
    void setSciencePresented(bool presented);

    // The stored minute of the day of a time setting (wake, evening start, bedtime, off by).
    int minutes(Setting setting) const;
    // The stored value of a setting (minutes, or a fraction for a percent).
    double stepperValue(Setting setting) const;
    // The stepper's label for a value: durationLabel or percentLabel, as its range says.
    static QString stepperLabel(Setting setting, double value);

    // A change made with a control: selects the control's row and calls the store, from which the
    // daily cycle takes the settings at once (also when a refused schedule stored nothing). A
    // refused schedule leaves a note saying why; so does an "Effects off by" time the store moves
    // to its latest value.
    void setTime(Setting setting, int minutes);
    // The note of the last edit of a time that did not land as made, until the next edit of a time
    // begins or a setting changes; empty otherwise. Its times are written as the fields write them.
    QString timeNote() const { return m_note->text(); }
    // A new edit of a time begins: the note of the last one goes.
    void clearTimeNote();

    // A time as typed: the hour and the minutes with or without one separator ("21:30", "2130",
    // "6:45", "630"), a lone hour ("7" is 07:00), each with an am/pm marker if wanted ("9:30 pm").
    // minutes when it is a time; otherwise why it is not.
    struct TypedTime {
        std::optional<int> minutes;
        QString problem;
    };
    static TypedTime readTypedTime(const QString &typed, const QLocale &locale = QLocale());
    // The locale the tab's times are written and read in.
    QLocale locale() const { return m_locale; }
    // A time field's edit ended with this text shown: saved as setTime does when it reads as a
    // time; otherwise nothing is stored, the row is selected and the note says why, naming the text.
    void setTypedTime(Setting setting, const QString &shown);
    // A stepper changed its setting: selects its row and hands the value (minutes rounded to the
    // nearest) to the store's setter of that setting, which clamps it. Does nothing for a time.
    void setStepperValue(Setting setting, double value);

    // The initial profile: all seven automatic values equal their defaults exactly.
    bool isUsingInitialSettings() const;
    // Puts back the initial profile in one change and writes its seven keys; the daily cycle takes
    // it at once.
    // The selection, the mode, the manual profile and the learning data stay as they are.
    void restoreInitialSettings();

    // The five moments of the automatic day, ordered by how long after the wake time each comes
    // (ties keep the order Wake, Evening starts, Full effect, Bedtime, Off by).
    QList<TimelineEvent> timelineEvents() const;
    // What the selected setting changes; for the transition, with the live start and end times.
    QString selectedExplanation() const;

Q_SIGNALS:
    // The store published new settings or the view state changed: redraw.
    void changed();

private:
    void notifyChanged();

    QuenmiraState &m_state;
    QLocale m_locale;
    std::unique_ptr<AutomaticTimeNote> m_ownNote;
    AutomaticTimeNote *m_note;
    Setting m_selectedSetting = Setting::transitionDuration;
    bool m_isSciencePresented = false;
};

} // namespace quenmira
