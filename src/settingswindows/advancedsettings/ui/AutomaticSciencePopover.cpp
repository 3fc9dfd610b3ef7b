/*
 * Shows a popup, attached to a button by an arrow, that explains the Automatic settings and can
 * unfold a list of research links. popUp() stores the button as anchor, and reposition() measures
 * it and lets place() work out position, arrow and side. The result stays in m_placement, which
 * paintEvent() reads to draw the outline, so size, placement and painting must follow in that
 * order. Unfolding the links changes the height and therefore runs the same path again.
 */
#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"

#include "settingswindows/advancedsettings/ResearchArticles.h"
#include "widgets/AccessibleValue.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

constexpr int kArrowHeight = AutomaticSciencePopover::arrowHeight;

} // namespace

DisclosureButton::DisclosureButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    // First, so that the accessibility interface made for this button carries the value.
    setAccessibleValue(this, QStringLiteral("Collapsed"));
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize DisclosureButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 24, fm.height() + 6};
}

// QAbstractButton calls this from setChecked(), which keeps the spoken value and the chevron in
// step when code changes the state.
void DisclosureButton::checkStateSet()
{
    setAccessibleValue(this, isChecked() ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    update();
}

// Within nextCheckState() the base class does not call checkStateSet() by itself, so without this
// call a click would leave the accessible value at its old text.
void DisclosureButton::nextCheckState()
{
    QAbstractButton::nextCheckState();
    checkStateSet();
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    // The chevron, in a box of the caption size, turned a quarter clockwise while expanded.
    const QFont captionFont = AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold);
    const double box = QFontMetricsF(captionFont).height();
    const QPointF centre(box / 2, height() / 2.0);
    painter.save();
    painter.translate(centre);
    if (isChecked())
        painter.rotate(90);
    QPen pen(primary(p), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const double s = box * 0.22;
    // Points right around the origin, so the quarter turn above makes it point down. With a box of
    // 15, s is 3.3 and the chevron is 3.3 wide and 6.6 high.
    painter.drawPolyline(QPolygonF({QPointF(-s / 2, -s), QPointF(s / 2, 0), QPointF(-s / 2, s)}));
    painter.restore();

    painter.setPen(primary(p));
    painter.setFont(QWidget::font());
    const QRectF textRect(box + 7, 0, width() - box - 7, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (showsFocusRing(this)) {
        painter.setPen(QPen(withOpacity(accent(p), 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

AutomaticSciencePopover::AutomaticSciencePopover(UrlOpener openUrl, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_openUrl(std::move(openUrl))
{
    m_placement.arrowX = 390 / 2;
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the button that opened the popup only closes it (the button toggles).
    setAttribute(Qt::WA_NoMouseReplay);
    setAccessibleName(QStringLiteral("Science behind Automatic"));
    setFixedWidth(390);
    setFont(AdvancedSettingsStyle::font(TextStyle::callout));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16 + kArrowHeight, 16, 16);
    column->setSpacing(10);
    // Keeps the popup at the layout's size hint, so it grows and shrinks with the research list.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto wrapped = [this](const QString &text) {
        QLabel *l = AdvancedSettingsStyle::label(text, TextStyle::callout);
        l->setWordWrap(true);
        // The popup's width less 16 on each side, 358. A fixed width lets the wrapped text settle
        // its height.
        l->setFixedWidth(390 - 32);
        return l;
    };
    column->addWidget(AdvancedSettingsStyle::label(QStringLiteral("Science behind Automatic"), TextStyle::headline, QFont::DemiBold));
    column->addWidget(wrapped(QStringLiteral(
        "Quenmira\u2019s initial Automatic settings are informed by published research on human circadian rhythms, "
        "melatonin timing, the cortisol awakening response, and evening light exposure.")));
    column->addWidget(wrapped(QStringLiteral("They are a practical starting profile, not a measurement or medical "
                                             "recommendation. You can adjust every value to suit your routine.")));

    m_disclosure = new DisclosureButton(QStringLiteral("View research"), this);
    m_disclosure->setObjectName(QStringLiteral("researchDisclosure"));
    m_disclosure->setFont(AdvancedSettingsStyle::font(TextStyle::callout));
    m_disclosure->setFixedWidth(390 - 32);
    column->addWidget(m_disclosure);
    connect(m_disclosure, &QAbstractButton::toggled, this, &AutomaticSciencePopover::setShowsResearch);

    m_research = new QWidget(this);
    auto *links = new QVBoxLayout(m_research);
    links->setContentsMargins(18, 0, 0, 0);
    links->setSpacing(9);
    for (const ResearchArticle &article : automaticResearchArticles()) {
        // The label and a small arrow, as one link that wraps leading-aligned.
        auto *link = new QLabel(m_research);
        link->setObjectName(QStringLiteral("researchLink"));
        link->setTextFormat(Qt::RichText);
        link->setWordWrap(true);
        link->setFixedWidth(390 - 32 - 18);
        link->setFont(AdvancedSettingsStyle::font(TextStyle::callout));
        // Both values go into one arg() call, which fills the markers in a single pass. With
        // chained calls, an encoded character such as %2F in the address would be taken for marker
        // 2. The label is escaped because the text is rich text.
        link->setText(QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">%2&nbsp;<small>\u2197</small></a>")
                          .arg(article.url.toString(QUrl::FullyEncoded), article.label.toHtmlEscaped()));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setFocusPolicy(Qt::StrongFocus);
        link->setAccessibleName(article.label);
        link->setAccessibleDescription(QStringLiteral("Opens the research article in your browser"));
        link->setToolTip(article.url.toString());
        link->setProperty("url", article.url);
        // The label does not open links itself; without an opener, activating one does nothing.
        connect(link, &QLabel::linkActivated, this, [this](const QString &href) {
            if (m_openUrl)
                m_openUrl(QUrl(href));
        });
        links->addWidget(link);
    }
    m_research->setVisible(false);
    column->addWidget(m_research);
}

void AutomaticSciencePopover::setShowsResearch(bool shows)
{
    if (m_showsResearch == shows)
        return;
    // Set before the button is touched: setChecked() emits toggled, which calls this method again,
    // and the test above then ends that second call.
    m_showsResearch = shows;
    if (m_disclosure->isChecked() != shows)
        m_disclosure->setChecked(shows);
    m_research->setVisible(shows);
    // The new size has to be in place before reposition(), because place() works from it.
    adjustSize();
    if (isVisible())
        reposition();
}

// Works in global coordinates on its arguments alone; the arrow position it returns is relative to
// the popup's left edge.
AutomaticSciencePopover::Placement AutomaticSciencePopover::place(QSize size, const QRect &anchor, const QRect &window,
                                                                  const QRect &screen)
{
    constexpr int gap = 2;
    const int w = size.width(), h = size.height();
    // Sideways: inside the window (and the screen), else inside the screen.
    QRect bounds = window.adjusted(windowMargin, 0, -windowMargin, 0).intersected(screen);
    if (bounds.width() < w)
        bounds = screen;
    const int centre = anchor.left() + anchor.width() / 2;
    // The inner maximum keeps the upper limit from falling below the lower one, which std::clamp
    // does not allow. A popup wider than the bounds therefore starts at their left edge.
    const int x = std::clamp(centre - w / 2, bounds.left(), std::max(bounds.left(), bounds.left() + bounds.width() - w));

    // Below the button, else above it, else on the side with more room, kept on the screen.
    const int below = anchor.top() + anchor.height() + gap;
    const int above = anchor.top() - gap - h;
    const int screenBottom = screen.top() + screen.height();
    bool hangsBelow = true;
    int y = below;
    if (below + h > screenBottom) {
        if (above >= screen.top()) {
            hangsBelow = false;
            y = above;
        } else {
            hangsBelow = screenBottom - below >= anchor.top() - screen.top();
            // Staying on the screen wins over keeping clear of the button. On a screen from 0 to
            // 600, a popup 400 high for a button at 250 of height 20 has 328 below and 250 above;
            // it hangs below, but is moved up from 272 to 200 and covers the button.
            y = std::clamp(hangsBelow ? below : above, screen.top(), std::max(screen.top(), screenBottom - h));
        }
    }

    // The arrow leaves the corners' curve alone.
    const int inset = cornerRadius + kArrowHeight + 1;
    // Follows the button's centre when the popup was pushed sideways: with the centre at 120 and
    // the popup at 0 it is 120, unless the inset is larger.
    const int arrowX = std::clamp(centre - x, inset, std::max(inset, w - inset));
    return {QPoint(x, y), arrowX, hangsBelow};
}

// Size and position are settled before show(), so the popup appears in its final place. Focus goes
// to the disclosure button, ready for the keyboard.
void AutomaticSciencePopover::popUp(QWidget *anchor)
{
    m_anchor = anchor;
    adjustSize();
    reposition();
    show();
    m_disclosure->setFocus(Qt::PopupFocusReason);
}

void AutomaticSciencePopover::reposition()
{
    if (!m_anchor)
        return;
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    const QWidget *window = m_anchor->window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    QScreen *screen = m_anchor->screen();
    // Without a screen, the window's rectangle serves as the limit.
    const QRect screenRect = screen ? screen->availableGeometry() : windowRect;
    m_placement = place(size(), anchor, windowRect, screenRect);
    // The arrow's room is on the side it is drawn.
    layout()->setContentsMargins(16, m_placement.arrowOnTop ? 16 + kArrowHeight : 16, 16,
                                 m_placement.arrowOnTop ? 16 : 16 + kArrowHeight);
    move(m_placement.topLeft);
    update();
}

void AutomaticSciencePopover::paintEvent(QPaintEvent *)
{
    // A rounded panel with an arrow on its edge towards the button that opened it, pointing at the
    // button's centre.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool top = m_placement.arrowOnTop;
    // The body leaves out the arrow's strip, on the same side as the extra layout margin.
    const QRectF body = QRectF(rect()).adjusted(0.5, top ? kArrowHeight + 0.5 : 0.5, -0.5,
                                                top ? -0.5 : -kArrowHeight - 0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    const double x = m_placement.arrowX + 0.5;
    // One pixel inside the body, so that the two shapes overlap and unite into one outline with no
    // line across the arrow's foot.
    const double base = top ? body.top() + 1 : body.bottom() - 1;
    const double tip = top ? 0.5 : height() - 0.5;
    QPainterPath arrow;
    arrow.moveTo(x - kArrowHeight - 1, base);
    arrow.lineTo(x, tip);
    arrow.lineTo(x + kArrowHeight + 1, base);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(withOpacity(secondary(palette()), 0.5), 1));
    painter.drawPath(path);
}

// Emits closed() for every way of hiding, including a click outside the popup, and only after the
// base class has handled the event.
void AutomaticSciencePopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace quenmira
