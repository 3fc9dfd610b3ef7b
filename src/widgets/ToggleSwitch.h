#pragma once

#include <QAbstractButton>

namespace quenmira {

// An on/off switch: a checkable button drawn as a track with a knob. Its text is not drawn; it
// is the switch's accessible name (set with setAccessibleName when the text differs). Space and
// a click toggle it.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &accessibleName = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quenmira
