#pragma once

#include "foundation/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenmira {

// The application's window scenes, opened by identifier: "advanced-settings" and "about". Opening
// builds the window when it is not open and reuses it when it is; a closed window is built anew
// the next time.
class QuenmiraWindows : public QObject
{
    Q_OBJECT
public:
    using WindowFactory = std::function<QWidget *()>;

    static QString advancedSettingsId() { return QStringLiteral("advanced-settings"); }
    static QString aboutId() { return QStringLiteral("about"); }

    // factories: identifier → builder of that window's content (a top-level widget with its title).
    QuenmiraWindows(QHash<QString, WindowFactory> factories, Scheduler &scheduler = defaultScheduler(),
                    QObject *parent = nullptr);
    ~QuenmiraWindows() override;

    // Opens the window with the given identifier; does nothing for an unknown one.
    void openWindow(const QString &id);
    // Brings the window with this identifier to the front, 60 ms from now; while it is not open,
    // looks again 60 ms later, at most attemptsRemaining times in all.
    void bringWindowForward(const QString &id, int attemptsRemaining);
    // Opens the window with this identifier and brings it to the front at once, without making it
    // the active window: the application in use keeps the keyboard.
    void showWithoutKeyboard(const QString &id);

    QWidget *window(const QString &id) const { return m_windows.value(id); }

Q_SIGNALS:
    void broughtForward(QWidget *window, const QString &id);

private:
    // The open window with this identifier, built when it is not open; null for an unknown one.
    QWidget *built(const QString &id);

    QHash<QString, WindowFactory> m_factories;
    Scheduler &m_scheduler;
    QHash<QString, QPointer<QWidget>> m_windows;
    std::vector<ScheduledCall> m_attempts;
};

} // namespace quenmira
