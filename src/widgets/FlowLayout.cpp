/*
 * Arranges widgets and stretches in lines that wrap to the available width. arrange() does the
 * whole calculation: heightForWidth() runs it without moving anything, and setGeometry() runs it
 * to place the items, so the height asked for and the final placement follow the same rules. The
 * layout owns its items until takeAt() hands them out, and adding or taking one invalidates the
 * cached geometry.
 */
#include "widgets/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace quenmira {

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deleting a layout item does not delete the widget it holds, which belongs to its parent
    // widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addStretch()
{
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which is how Qt's walks over a layout find the end.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // Wide enough for the widest item alone on a line. The height covers one line only; the need
    // for more comes from heightForWidth().
    QSize size;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size.grownBy(m);
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    bool first = true;
    for (QLayoutItem *item : m_items) {
        // Stretches count as empty too, so they add neither width nor spacing.
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + (first ? 0 : m_horizontalSpacing);
        first = false;
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int room = std::max(0, area.width());

    struct Placed {
        QLayoutItem *item;
        int width;
        int gap; // before it
    };
    QList<QList<Placed>> lines{{}};
    int used = 0;
    bool lineHasItem = false;
    for (QLayoutItem *item : m_items) {
        // A spacer reports itself as empty, so it has to be told apart from a hidden widget.
        const bool stretch = item->spacerItem() != nullptr;
        if (item->isEmpty() && !stretch)
            continue; // a hidden widget
        const int minimum = item->minimumSize().width();
        const int preferred = std::max(minimum, std::min(item->sizeHint().width(), item->maximumSize().width()));
        int gap = lineHasItem && !stretch ? m_horizontalSpacing : 0;
        // The minimum width decides on wrapping, not the preferred one. With 200 pixels of room,
        // 120 used and a gap of 8, a minimum of 80 needs 208 and wraps; a minimum of 70 stays and
        // gets at most 72. The first widget on a line never wraps, even when it is too wide.
        if (lineHasItem && !stretch && used + gap + minimum > room) {
            lines.append(QList<Placed>());
            used = 0;
            gap = 0;
            lineHasItem = false;
        }
        const int width = std::max(minimum, std::min(preferred, room - used - gap));
        lines.back().append({item, width, gap});
        used += gap + width;
        // A stretch does not count, so a widget after a leading stretch gets no gap and cannot
        // wrap away from it.
        lineHasItem = lineHasItem || !stretch;
    }

    int y = area.top();
    bool firstLine = true;
    for (QList<Placed> &line : lines) {
        if (line.isEmpty())
            continue;
        // What the line has to spare goes to the items that grow, in equal shares.
        int spare = room;
        int growing = 0;
        for (const Placed &p : line) {
            spare -= p.gap + p.width;
            if (p.item->expandingDirections() & Qt::Horizontal)
                ++growing;
        }
        for (Placed &p : line) {
            // The spare room is negative when a lone item is wider than the line.
            if (spare <= 0 || growing == 0)
                break;
            if (!(p.item->expandingDirections() & Qt::Horizontal))
                continue;
            // Dividing what is left by the items still to come hands out the rounding remainder
            // too: 100 pixels among three give 33, 33 and 34. What an item at its maximum cannot
            // take passes to the later ones.
            const int share = std::min(spare / growing, p.item->maximumSize().width() - p.width);
            p.width += std::max(0, share);
            spare -= std::max(0, share);
            --growing;
        }
        const auto heightOf = [](const Placed &p) {
            const int h = p.item->hasHeightForWidth() ? p.item->heightForWidth(p.width) : p.item->sizeHint().height();
            return std::clamp(h, p.item->hasHeightForWidth() ? 0 : p.item->minimumSize().height(),
                              p.item->maximumSize().height());
        };
        int lineHeight = 0;
        for (const Placed &p : line)
            lineHeight = std::max(lineHeight, heightOf(p));
        if (!firstLine)
            y += m_verticalSpacing;
        firstLine = false;
        if (apply) {
            int x = area.left();
            for (const Placed &p : line) {
                x += p.gap;
                const int h = heightOf(p);
                // An item 20 pixels high on a line of 30 starts 5 pixels down.
                p.item->setGeometry(QRect(x, y + (lineHeight - h) / 2, p.width, h));
                x += p.width;
            }
        }
        y += lineHeight;
    }
    // Subtracting the top makes the result independent of where rect lies, so measuring at 0 and
    // placing elsewhere agree.
    return y - area.top() + m.top() + m.bottom();
}

} // namespace quenmira
