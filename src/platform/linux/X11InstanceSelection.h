#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

struct _XDisplay;
class QSocketNotifier;

namespace quenmira {

// One Quenmira per X display. The process owns the selection "_QUENMIRA_S<n>" of every X screen n,
// as window managers and tray hosts own theirs, through a window of its own on a connection kept
// open for the life of the object: the server gives the selections up when the process ends,
// however it ends. A second copy finds them owned, whatever runtime folder it was given.
class X11InstanceSelection : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        acquired,       // this process owns every screen's selection now
        ownedByAnother, // another client owns at least one: another copy runs on this display
        noDisplay,      // no X display could be opened (nothing can be dimmed either)
    };

    // displayName: an X display such as ":1"; empty means $DISPLAY.
    explicit X11InstanceSelection(const QString &displayName = QString(), QObject *parent = nullptr);
    ~X11InstanceSelection() override;

    // Checks and takes the selections in one server grab, so two copies starting together cannot
    // both win.
    Outcome acquire();

    // After ownedByAnother: the user ID of the process that owns the selection, as its window
    // says; nothing when it does not say (or is gone).
    std::optional<unsigned int> ownerUserId() const;

    // The display as the connection names it (":0"), empty without a connection.
    QString displayName() const { return m_displayName; }

    static QString selectionName(int screen);

Q_SIGNALS:
    // Another client took one of the selections away.
    void lost();

private:
    void handleEvents();

    QString m_requestedName;
    QString m_displayName;
    _XDisplay *m_display = nullptr;
    std::vector<unsigned long> m_windows;
    std::vector<unsigned long> m_atoms;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quenmira
