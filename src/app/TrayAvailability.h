#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quenmira {

// Whether the desktop shows Quenmira's tray icon. The desktop says when its trays change (a tray
// host that starts or quits); each time, this asks it again and follows the answer: a tray that
// appears takes over from the window that stands in for it, and a tray host that quits hands back
// to it. Nothing is asked while nothing changes. The desktop is asked without waiting for it: its
// answer comes later, and a question it leaves unanswered (a session bus that hangs) changes
// nothing, for it does not say that the tray went away.
class TrayAvailability : public QObject
{
    Q_OBJECT
public:
    // Yes, no, or std::nullopt: no answer came in time.
    using Answer = std::optional<bool>;
    // Asks whether a tray shows the icon and calls the function with the answer, now or on a later
    // turn, once (production: TrayHost::ask, which never waits on the bus or the X server).
    using Question = std::function<void(std::function<void(Answer)>)>;

    // availableAtStart: the answer at start (production: QSystemTrayIcon::isSystemTrayAvailable(),
    // whose first call fixes how Qt shows the icon for the rest of the run). askDesktop: the
    // question asked at each change the desktop tells of.
    TrayAvailability(bool availableAtStart, Question askDesktop, QObject *parent = nullptr);

    ~TrayAvailability() override;

    bool isAvailable() const { return m_available; }

public Q_SLOTS:
    // The desktop's trays changed (production: TrayHost::changed): asks again.
    void desktopChanged();

Q_SIGNALS:
    // isAvailable() changed: a tray appeared, or the tray host went away.
    void availabilityChanged(bool available);

private:
    void answered(Answer answer);

    Question m_ask;
    bool m_available = false;
    bool m_unanswered = false;
    quint64 m_question = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quenmira
