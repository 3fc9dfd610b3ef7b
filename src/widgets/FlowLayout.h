#pragma once

#include <QLayout>
#include <QList>

namespace quenmira {

// Lays its items out in lines, leading edge first: an item that does not fit beside the ones
// before it on a line starts the next line. Each item takes its preferred width, shrunk toward its
// minimum where the line has less room (never below it); items that grow horizontally, stretches
// included, share what a line has to spare. Items are centred vertically on their line, and the
// height follows the width. So a row of controls stays whole in view down to the width of its
// widest control: it shrinks, then wraps.
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    // Room that takes what its line has to spare, pushing the items after it to the trailing edge.
    void addStretch();

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in rect (only when apply); the height the lines take, margins included.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

} // namespace quenmira
