#pragma once

#include "core/ComfortLevel.h"
#include "foundation/Scheduler.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;

// The Effect Range tab without its widgets: the three limits of the effects, read from the store
// every time, each change stored (the daily cycle takes it from the store at once), and the live
// preview of the 100 % limits on every display with its 30-second countdown.
//
// The preview is this model's own: it is set on the daily cycle as owned by the model and cleared
// only while it is still the one that shows, so ending it never clears a preview that someone else
// (the learning session, the calibration sheet) set meanwhile.
class EffectRangeSettingsModel : public QObject
{
    Q_OBJECT
public:
    // What the preview shows; the title is the segment's label.
    enum class PreviewScope { warmth, dimming, together };
    // The page's three sliders.
    enum class Limit { greenRemaining, blueRemaining, outputRemaining };

    static constexpr int previewSeconds = 30;

    static const QList<PreviewScope> &allScopes();
    static QString title(PreviewScope scope);
    // Warmth: strength 0, warmth 1; Dimming: 0.8, 0; Together: 0.8, 1.
    static ComfortLevel level(PreviewScope scope);
    static QString idleDescription(PreviewScope scope);

    static const QList<Limit> &allLimits();
    static QString title(Limit limit);
    // The top of the limit's track: 1 for green and blue, 0.5 for the output.
    static double maximum(Limit limit);
    // A fraction as the locale's whole percent (0.3 → "30%").
    static QString percentText(double fraction, const QLocale &locale = QLocale());
    // The captions under the two ends of the limit's track: "0%", and "100%", or "Maximum 50%" for a
    // track that stops short of 100%, so a value at that end reads as the top of its range.
    static QString trackStartText(const QLocale &locale = QLocale());
    static QString trackEndText(Limit limit, const QLocale &locale = QLocale());

    EffectRangeSettingsModel(QuenmiraState &state, DailyCycleController &dailyCycleController, Scheduler &scheduler,
                             QObject *parent = nullptr);
    // Leaving the page ends a preview that is still showing.
    ~EffectRangeSettingsModel() override;

    // The stored value of a limit.
    double value(Limit limit) const;
    // One new slider value: stores it (clamped by the store; a changed range reaches the daily
    // cycle from there), and restarts a running preview's countdown.
    void setValue(Limit limit, double value);
    // A drag begins: restarts a running preview's countdown.
    void beginDrag();
    // "Restore Effect Defaults": 0.3, 0.3 and 0.5, their keys removed, countdown restarted.
    void restoreDefaults();

    PreviewScope previewScope() const { return m_previewScope; }
    // Selects the scope; while previewing, shows its level at once and restarts the countdown.
    void setPreviewScope(PreviewScope scope);
    bool isPreviewing() const { return m_isPreviewing; }
    int previewSecondsRemaining() const { return m_previewSecondsRemaining; }
    // The button: starts a preview of the selected scope, or stops the one that runs.
    void togglePreview();
    // Starts the countdown again from 30 seconds.
    void restartPreviewTimer();
    // Ends the preview, if one shows, and drops the countdown (Escape, leaving the page).
    void stopPreview();

    QString previewButtonTitle() const;
    QString previewStatus() const;

Q_SIGNALS:
    // The store published a new range or the preview state changed: redraw.
    void changed();

private:
    void tick();

    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    Scheduler &m_scheduler;
    PreviewScope m_previewScope = PreviewScope::warmth;
    bool m_isPreviewing = false;
    int m_previewSecondsRemaining = previewSeconds;
    ScheduledCall m_previewTask;
};

} // namespace quenmira
