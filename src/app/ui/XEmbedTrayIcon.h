#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace quenmira {

// Quenmira's icon as a small window of its own, for an XEmbed tray to take in (the tray places and
// sizes it): it draws the icon over the tray's background, shows its text as a tooltip and says
// when it is clicked.
class XEmbedTrayIcon : public QWidget
{
    Q_OBJECT
public:
    // translucent: the tray draws its icons with an alpha channel. Otherwise the window shows the
    // tray's own background wherever it draws nothing (the platform layer sets that up), and the
    // icon is drawn over a copy of it, taken each time the tray shows the window anew.
    explicit XEmbedTrayIcon(bool translucent, QWidget *parent = nullptr);

    void setIcon(const QIcon &icon);
    // The tooltip and the accessible name.
    void setText(const QString &text);

Q_SIGNALS:
    // A left or right click, at that point of the screen.
    void clicked(const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QIcon m_icon;
    QPixmap m_background;
};

} // namespace quenmira
