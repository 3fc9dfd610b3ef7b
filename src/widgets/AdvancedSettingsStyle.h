#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QScrollArea>

class QAbstractButton;
class QLabel;
class QPalette;
class QVBoxLayout;

namespace quenmira {

// The look shared by the Advanced Settings pages: text styles scaled from the desktop's font,
// colours taken from the desktop's palette, the card, and the scrolling page column.
namespace AdvancedSettingsStyle {

// Text styles, each a size relative to the desktop's body font (body = the application font); the
// small ones never go below 8 points (or the body font, when that is smaller still).
enum class TextStyle { title2, title3, headline, subheadline, body, callout, caption, caption2 };

QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
QColor accent(const QPalette &palette);
// The background of controls (text fields, lists): the palette's base colour.
QColor controlBackground(const QPalette &palette);
// Whether a custom-drawn control shows its focus ring: it has the focus and the focus last moved
// by keyboard in its window (a click does not draw the ring).
bool showsFocusRing(const QWidget *widget);
// The orange of warnings, readable on light and dark windows.
QColor warning(const QPalette &palette);
// A colour at the given opacity (0…1) on top of its own alpha.
QColor withOpacity(QColor color, double opacity);

// A label in a text style and colour role; secondary/tertiary follow palette changes.
enum class TextColor { primary, secondary, tertiary, warning };
QLabel *label(const QString &text, TextStyle style, QFont::Weight weight = QFont::Normal,
              TextColor color = TextColor::primary, QWidget *parent = nullptr);
void setTextColor(QLabel *label, TextColor color);
// Two labels one over the other (a title and its explanation), spacing pixels apart.
QWidget *stackedTexts(QLabel *top, QLabel *bottom, int spacing);

// Draws a push button as the prominent action (or, off, as the style draws it): a flat rounded
// fill in the accent colour with the highlighted-text colour on it, so the text keeps the
// contrast the desktop chose for selections. Follows palette changes; shows a focus ring.
void setProminent(QAbstractButton *button, bool prominent = true);
bool isProminent(const QAbstractButton *button);

// Widens a push button so its text keeps clear of the border: the style's own margin is a few
// pixels. For buttons whose text does not change.
void padText(QAbstractButton *button);

// Fills a control's highlight (a slider's filled track) in tint while it is enabled; disabled, it
// greys in the palette's disabled text colour like the labels around it.
void setTint(QWidget *control, const QColor &tint);

} // namespace AdvancedSettingsStyle

// A card: a column on a rounded rectangle (radius 10) filled with the control background at 0.62
// opacity and outlined 1 px in the secondary colour at 0.28 opacity; 14 px inside, 12 px between
// its title (headline style, when given) and the content. It takes the full width.
class AdvancedSettingsCard : public QFrame
{
    Q_OBJECT
public:
    explicit AdvancedSettingsCard(const QString &title = {}, QWidget *parent = nullptr);

    // Where the card's content goes, below its title.
    QVBoxLayout *contentLayout() const { return m_content; }

    // Draws the card shape into rect; pages that draw their own blocks share it.
    static void paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content = nullptr;
};

// A page of the Advanced Settings window: a vertical scroll view (indicators as needed) around one
// leading-aligned column that is as wide as the page, or as its content needs where the page is
// narrower (then it scrolls sideways as well). Pages add their blocks to column().
class AdvancedSettingsScrollPage : public QScrollArea
{
    Q_OBJECT
public:
    // margins: left/right, top, bottom insets of the column; spacing between its blocks.
    AdvancedSettingsScrollPage(int sideInset, int topInset, int bottomInset, int spacing, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }

    // Ends the column: the blocks stay at the top when the page is taller than them.
    void finish();

private:
    QVBoxLayout *m_column = nullptr;
};

} // namespace quenmira
