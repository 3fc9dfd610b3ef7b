#pragma once

#include <QObject>
#include <QSet>

class QMenu;

namespace quenmira {

class MenuTrackingNotifier;

// Tells the notifier when any menu of the application opens and closes: menus shown as widgets
// (context menus, the tray menu of an XEmbed tray) through their show and hide events, and menus
// that a desktop shows on the application's behalf (the tray menu exported over D-Bus) through
// their about-to-show and about-to-hide signals. A menu counts once however it is shown, so every
// begin is matched by one end.
class ApplicationMenuTracker : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationMenuTracker(MenuTrackingNotifier &notifier, QObject *parent = nullptr);
    ~ApplicationMenuTracker() override;

    // Follows menu's about-to-show and about-to-hide as well.
    void watch(QMenu *menu);
    int openMenuCount() const { return int(m_open.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void opened(QMenu *menu);
    void closed(QMenu *menu);

    MenuTrackingNotifier &m_notifier;
    QSet<QMenu *> m_open;
};

} // namespace quenmira
