#pragma once

#include <QObject>

namespace quenmira {

// Announces that a menu of the application began or ended being shown. Every begin is matched by
// one end; nested menus (a submenu inside the tray menu) overlap.
class MenuTrackingNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void didBeginTracking();
    void didEndTracking();
};

} // namespace quenmira
