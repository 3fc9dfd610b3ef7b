#pragma once

#include <QAbstractButton>
#include <QColor>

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

    // The colours of a switch in a palette. Enabled, it is a filled track with a white knob. Disabled,
    // it fades to a faint fill with a grey knob, and an outline keeps the track's shape, so the
    // switch and its state stay readable on light and dark windows.
    struct Look {
        QColor track;
        QColor trackOutline; // invalid: none
        QColor knob;
        QColor knobOutline; // invalid: none
    };
    static Look look(const QPalette &palette, bool checked, bool enabled);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quenmira
