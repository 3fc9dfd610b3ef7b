#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace quenmira {

// A window that tells a close by its user from one by the program: Ctrl+W closes it as its user.
class UserClosableWindow
{
public:
    virtual ~UserClosableWindow() = default;
    virtual void closeAsUser() = 0;
};

// The keys every Quenmira window answers, whichever of its widgets has the focus: Ctrl+W closes
// the window (a dialog as its Escape does, a UserClosableWindow as its user), Ctrl+Q quits Quenmira
// and Ctrl+, opens the Daily Cycle window, as the tray menu shows them. Escape stays with dialogs
// and sheets, which close on it themselves.
namespace WindowShortcuts {

struct Actions
{
    std::function<void()> quit;
    std::function<void()> showDailyCycle;
};

// Gives the window the keys; a window that has them already keeps the ones it has.
void install(QWidget *window, const Actions &actions);
bool isInstalled(const QWidget *window);

} // namespace WindowShortcuts

// Gives every window of the application the keys as it is first shown (menus, tooltips and
// pop-ups excepted), as long as this object lives.
class ApplicationWindowShortcuts : public QObject
{
public:
    explicit ApplicationWindowShortcuts(WindowShortcuts::Actions actions, QObject *parent = nullptr);
    ~ApplicationWindowShortcuts() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowShortcuts::Actions m_actions;
};

} // namespace quenmira
