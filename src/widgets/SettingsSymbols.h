#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace quenmira {

// Small symbols drawn by hand in one colour, so they look the same whatever icon theme the
// desktop has (or none).
namespace SettingsSymbols {

enum class Kind {
    checkCircle,   // a filled circle with a check mark
    infoCircle,    // an outlined circle with an "i"
    warning,       // an outlined triangle with "!"
    plus,
    minus,
    lockShield,    // a shield with a padlock
    application,   // a generic application: a rounded window
    keyboard,      // a keyboard: rows of keys and a space bar
};

void paint(QPainter &painter, Kind kind, const QRectF &rect, const QColor &color);
// An icon of the symbol at size × size, sharp at the given device pixel ratios.
QIcon icon(Kind kind, const QColor &color, int size);

// The orange of warnings, readable on light and dark windows.
QColor orange(const QPalette &palette);
// The blue of informational boxes, readable on light and dark windows.
QColor blue(const QPalette &palette);

} // namespace SettingsSymbols

// A symbol of a fixed size in a colour, hidden from assistive tools (the text beside it says what
// it means).
class SymbolWidget : public QWidget
{
    Q_OBJECT
public:
    SymbolWidget(SettingsSymbols::Kind kind, int size, QWidget *parent = nullptr);

    void setKind(SettingsSymbols::Kind kind);
    SettingsSymbols::Kind kind() const { return m_kind; }
    // An invalid colour draws in the palette's secondary text colour.
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSymbols::Kind m_kind;
    int m_size;
    QColor m_color;
};

} // namespace quenmira
