/*
 * Puts the application's shortcuts on its windows as they appear. An event filter on the
 * application catches Show events and hands suitable windows to install(), which adds QShortcut
 * children and marks the window so that later showings add nothing. The shortcuts belong to the
 * window and are destroyed with it.
 */
#include "widgets/WindowShortcuts.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace quenmira {

namespace {

const char *const installedProperty = "quenmiraWindowShortcuts";

} // namespace

namespace WindowShortcuts {

bool isInstalled(const QWidget *window)
{
    // A window never marked yields an invalid QVariant, which reads as false. The pointer must not
    // be null; install() checks that first.
    return window->property(installedProperty).toBool();
}

void install(QWidget *window, const Actions &actions)
{
    if (!window || isInstalled(window))
        return;
    window->setProperty(installedProperty, true);

    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    // The window is also the connection's context, so the captured pointer is not used after the
    // window is gone.
    QObject::connect(close, &QShortcut::activated, window, [window] {
        if (auto *closable = dynamic_cast<UserClosableWindow *>(window))
            closable->closeAsUser();
        else
            window->close();
    });
    // Calling an empty std::function throws, so an action left unset gets no shortcut.
    if (actions.quit) {
        auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
        QObject::connect(quit, &QShortcut::activated, window, actions.quit);
    }
    if (actions.showDailyCycle) {
        auto *dailyCycle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), window);
        QObject::connect(dailyCycle, &QShortcut::activated, window, actions.showDailyCycle);
    }
}

} // namespace WindowShortcuts

ApplicationWindowShortcuts::ApplicationWindowShortcuts(WindowShortcuts::Actions actions, QObject *parent)
    : QObject(parent), m_actions(std::move(actions))
{
    qApp->installEventFilter(this);
    // The windows already open get them now.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            eventFilter(window, nullptr);
}

ApplicationWindowShortcuts::~ApplicationWindowShortcuts()
{
    // The application may already have been destroyed, leaving qApp null.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ApplicationWindowShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    // A null event comes from the constructor and is treated as a showing.
    if (event && event->type() != QEvent::Show)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!widget->isWindow())
        return false;
    // Every path returns false, so the window still receives its Show event.
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        WindowShortcuts::install(widget, m_actions);
        return false;
    }
}

} // namespace quenmira
