#pragma once

#include <QAbstractButton>
#include <QBrush>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QVBoxLayout;

namespace quenmira {

// The named colours of the Learning pages: Warmth orange, Dimming blue, and the band and chart hues.
namespace LearningColors {
QColor orange();
QColor blue();
QColor green();
QColor lightGreen();
QColor red();
QColor indigo();
QColor purple();
// The confidence line: indigo at no confidence, purple, orange at full; the chart draws it and its
// legend repeats it.
QGradientStops confidenceLine();
} // namespace LearningColors

// A pair of effect values on one line: "W" in orange and the warmth text, then "D" in blue and the
// dimming text; read to accessibility as "Warmth …, Dimming …".
class EffectValuesLabel : public QWidget
{
    Q_OBJECT
public:
    EffectValuesLabel(bool compact, QWidget *parent = nullptr);

    void setValues(const QString &warmth, const QString &dimming);
    QString warmthText() const { return m_warmth; }
    QString dimmingText() const { return m_dimming; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_warmth;
    QString m_dimming;
    int m_gap;
};

// A rounded block behind a card's content: a fill of the control background and a thin outline.
class LearningCardFrame : public QFrame
{
    Q_OBJECT
public:
    LearningCardFrame(double fillOpacity, double strokeOpacity, int inset, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    // A tinted card: fill and outline in one colour (the guidance card).
    void setTint(const QColor &tint, double fillOpacity, double strokeOpacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fillOpacity;
    double m_strokeOpacity;
    std::optional<QColor> m_tint;
    QVBoxLayout *m_column;
};

// Two or more segments, one selected, like a segmented control; keyboard: Tab to a segment, Space
// to choose it.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    SegmentedPicker(const QStringList &titles, int width, const QString &accessibleName, QWidget *parent = nullptr);

    int selected() const;
    void setSelected(int index);
    QAbstractButton *segment(int index) const;

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup *m_group;
};

// A thin horizontal line in the secondary colour at the given opacity.
class LearningDivider : public QWidget
{
    Q_OBJECT
public:
    explicit LearningDivider(double opacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_opacity;
};

// Letter-spaced small caps-style caption: the text upper-cased in a bold 9-pixel font.
QFont smallCaptionFont(double letterSpacing);

} // namespace quenmira
