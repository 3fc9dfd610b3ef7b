#pragma once

#include "settingswindows/advancedsettings/DisplaySettingsModel.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QAbstractButton>
#include <QList>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace quenmira {

class ToggleSwitch;

// One row of the display list: the display's glyph (laptop or monitor), its name over its
// connection status; highlighted while selected.
class DisplayListRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DisplayListRow(QWidget *parent = nullptr);

    void setContent(const QString &profileID, const QString &name, const QString &status, bool isBuiltIn, bool selected);
    const QString &profileID() const { return m_profileID; }
    QString status() const { return m_status; }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_profileID;
    QString m_status;
    bool m_isBuiltIn = false;
    bool m_selected = false;
};

// The Displays tab: the switch for individual adjustments, the remembered displays, and for the
// selected one a warmth and a dimming offset (-50 % … +50 % in steps of 5 %) and Reset. A thin
// view over DisplaySettingsModel; the store persists and re-applies the display.
class DisplaySettingsView : public AdvancedSettingsScrollPage
{
    Q_OBJECT
public:
    using Effect = DisplaySettingsModel::Effect;

    explicit DisplaySettingsView(DisplayAdjustmentStore &store, QWidget *parent = nullptr);

    DisplaySettingsModel &model() { return m_model; }
    const QList<DisplayListRow *> &rows() const { return m_rows; }
    QSlider *slider(Effect effect) const { return effect == Effect::warmth ? m_warmth : m_dimming; }
    QLabel *valueLabel(Effect effect) const { return effect == Effect::warmth ? m_warmthValue : m_dimmingValue; }

    // Positions of the offset sliders: -10 … 10, each 0.05.
    static double offsetForPosition(int position) { return position / 20.0; }

private:
    QWidget *switchCard();
    QWidget *displayPanel();
    QWidget *sliderBlock(Effect effect, const QColor &tint);
    void refresh();

    DisplaySettingsModel m_model;
    ToggleSwitch *m_switch = nullptr;
    QLabel *m_stateLine = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QList<DisplayListRow *> m_rows;
    QLabel *m_placeholder = nullptr;
    QWidget *m_detail = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_header = nullptr;
    QWidget *m_sliders = nullptr;
    QSlider *m_warmth = nullptr;
    QSlider *m_dimming = nullptr;
    QLabel *m_warmthValue = nullptr;
    QLabel *m_dimmingValue = nullptr;
    QLabel *m_warmthTitle = nullptr;
    QLabel *m_dimmingTitle = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_reset = nullptr;
};

} // namespace quenmira
