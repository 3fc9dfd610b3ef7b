#pragma once

#include "settingswindows/advancedsettings/EffectRangeSettingsModel.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QMap>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;

namespace quenmira {

// The Effect Range tab: what 100 % Warmth and 100 % Dimming mean on every display, three sliders
// in steps of 1 %, the "Live Preview" card and "Restore Effect Defaults". A thin view over
// EffectRangeSettingsModel: Escape and leaving the page end a running preview.
class EffectRangeSettingsView : public AdvancedSettingsScrollPage
{
    Q_OBJECT
public:
    using Limit = EffectRangeSettingsModel::Limit;
    using PreviewScope = EffectRangeSettingsModel::PreviewScope;

    EffectRangeSettingsView(QuenmiraState &state, DailyCycleController &dailyCycleController, Scheduler &scheduler,
                            QWidget *parent = nullptr);

    EffectRangeSettingsModel &model() { return m_model; }
    QSlider *slider(Limit limit) const { return m_sliders.value(limit); }
    QLabel *valueLabel(Limit limit) const { return m_values.value(limit); }
    // The caption under the end of the limit's track.
    QLabel *trackEndLabel(Limit limit) const { return m_trackEnds.value(limit); }
    QAbstractButton *scopeButton(PreviewScope scope) const { return m_scopeButtons.value(scope); }

    static QColor orange();
    static QColor blue();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *previewCard();
    QWidget *limitCard(const QString &heading, const QColor &tint, const QList<Limit> &limits, const QString &note);
    QWidget *sliderRow(Limit limit, const QColor &tint);
    void refresh();

    EffectRangeSettingsModel m_model;
    QMap<Limit, QSlider *> m_sliders;
    QMap<Limit, QLabel *> m_values;
    QMap<Limit, QLabel *> m_trackEnds;
    QMap<PreviewScope, QAbstractButton *> m_scopeButtons;
    QPushButton *m_previewButton = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace quenmira
