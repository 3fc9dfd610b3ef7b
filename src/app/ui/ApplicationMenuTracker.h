#pragma once

#include "foundation/Scheduler.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <map>

class QMenu;

namespace quenmira {

class MenuTrackingNotifier;

// Tells the notifier when any menu of the application opens and closes: menus shown as widgets
// (context menus, the tray menu of an XEmbed tray) through their show and hide events, and menus
// that a desktop shows on the application's behalf (the tray menu exported over D-Bus) through
// their about-to-show and about-to-hide signals. A menu counts once however it is shown, so every
// begin is matched by one end.
//
// Some desktops announce that they open an exported menu but never that they close it. A menu
// shown that way therefore also ends when one of its items is chosen, or at the latest after
// holdLimit without a new announcement, so the status it holds back is never frozen.
class ApplicationMenuTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration defaultHoldLimit() { return std::chrono::seconds(3); }

    explicit ApplicationMenuTracker(MenuTrackingNotifier &notifier, Scheduler &scheduler = defaultScheduler(),
                                    Duration holdLimit = defaultHoldLimit(), QObject *parent = nullptr);
    ~ApplicationMenuTracker() override;

    // Follows menu's about-to-show and about-to-hide as well. Watching a menu twice is harmless.
    void watch(QMenu *menu);
    // An item of a menu was chosen: every open menu has closed.
    void itemChosen();
    int openMenuCount() const { return int(m_open.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void shownByDesktop(QMenu *menu);
    void opened(QMenu *menu);
    void closed(QMenu *menu);

    MenuTrackingNotifier &m_notifier;
    Scheduler &m_scheduler;
    Duration m_holdLimit;
    QSet<QMenu *> m_open;
    QSet<QMenu *> m_watched;
    // The time-out of each menu that a desktop shows and that is not on screen as a widget.
    std::map<QMenu *, ScheduledCall> m_holds;
};

} // namespace quenmira
