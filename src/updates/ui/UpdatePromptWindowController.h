#pragma once

#include "updates/UpdateController.h"
#include "widgets/WindowShortcuts.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWindow;

namespace quenmira {

// A small window holding one prompt, at the normal level among the desktop's windows. Escape runs the prompt's way out (set with
// setEscapeAction) instead of closing; a close by the user (the window manager's close, Ctrl+W)
// emits closedByUser, a close by the program (closeSilently, or the application closing its
// windows as it quits) emits nothing.
class UpdatePromptWindow : public QDialog, public UserClosableWindow
{
    Q_OBJECT
public:
    explicit UpdatePromptWindow(QWidget *parent = nullptr);

    void setEscapeAction(std::function<void()> action) { m_escape = std::move(action); }
    void closeSilently();
    // UserClosableWindow: closes it as its user does (Ctrl+W).
    void closeAsUser() override;

    void reject() override;

Q_SIGNALS:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_escape;
    bool m_silent = false;
    bool m_closingAsUser = false;
};

// The one-time question whether automatic checks are allowed (440 wide, as tall as its text).
QWidget *updatePermissionView(UpdateController *controller, UpdatePromptWindow *window);
// The offer of a newer release (528 × 384).
QWidget *updateNoticeView(const UpdateRelease &release, UpdateController *controller, UpdatePromptWindow *window);

// Shows the window that matches each prompt the update controller publishes: a new prompt
// replaces the open window, no prompt closes it without side effects, and a window the user
// closes counts as dismissing the prompt (exactly one dismissPrompt()).
class UpdatePromptWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize noticeSize{528, 384};
    static constexpr int permissionWidth = 440;

    explicit UpdatePromptWindowController(UpdateController *controller, QObject *parent = nullptr);
    ~UpdatePromptWindowController() override;

    // A window for the prompt, not shown yet (the screenshots use it too).
    static UpdatePromptWindow *makeWindow(const UpdateController::Prompt &prompt, UpdateController *controller);

    // The open prompt window, null while no prompt is shown.
    UpdatePromptWindow *window() const { return m_window; }

    // While held, no prompt is on screen (a window open is closed without dismissing its prompt);
    // released, the prompt of that moment opens. Quenmira's start holds it while it waits for a
    // tray, so that the question opens as it does with one, or above the window standing in for it.
    void setHeld(bool held);

    // The application's window that the prompt stays above while both are open (the Advanced
    // Settings window): the prompt belongs to it as its transient, so the window manager keeps it
    // above that window and under the other applications' windows raised later. takeKeyboard: the
    // open prompt also becomes the active window (both opened together at launch).
    void keepAbove(QWidget *window, bool takeKeyboard = false);

    // Tells the window system at once that the shown prompt no longer belongs to another window
    // (the toolkit tells it only when a window is shown); called when the window given to
    // keepAbove goes. Unset: nothing is told until the prompt is shown again.
    std::function<void(QWindow *prompt)> releaseFromOwner;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present(const std::optional<UpdateController::Prompt> &published);
    void userClosed();
    // The native window the prompt belongs to: the window given to keepAbove while it is shown.
    QWindow *transientParent() const;

    UpdateController *m_controller;
    bool m_held = false;
    std::optional<UpdateController::Prompt> m_shown;
    QPointer<UpdatePromptWindow> m_window;
    QPointer<QWidget> m_above;
};

} // namespace quenmira
