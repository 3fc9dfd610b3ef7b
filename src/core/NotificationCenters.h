#pragma once

#include <QObject>

namespace quenmira {

// Workspace events, posted by the platform layers: system sleep and wake (logind PrepareForSleep)
// and the user's session resigning or becoming active (logind session Active).
class WorkspaceNotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void willSleep();
    void didWake();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();
};

// Application events, posted by the platform layers: the display configuration changed (RandR).
class ApplicationNotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void didChangeScreenParameters();
};

} // namespace quenmira
