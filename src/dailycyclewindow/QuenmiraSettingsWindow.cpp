#include "dailycyclewindow/QuenmiraSettingsWindow.h"

#include "settingswindows/dailycyclebridge/SettingsWindowPlacement.h"
#include "widgets/WindowShortcuts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace quenmira {

QuenmiraSettingsWindow::QuenmiraSettingsWindow(std::function<void(const QUrl &)> openExternalUrl, const QUrl &pageUrl,
                                               std::optional<SettingsWindowFrame> lastFrame,
                                               DailyCycleWebViewCoordinator *coordinator, Scheduler &scheduler,
                                               QWidget *parent)
    : QWidget(parent), m_lastFrame(std::move(lastFrame)), m_scheduler(scheduler)
{
    setWindowTitle(windowTitleText());
    setObjectName(QStringLiteral("QuenmiraSettingsWindow"));
    // A fixed size: the window manager is asked for no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new DailyCycleWebView(coordinator, std::move(openExternalUrl), pageUrl, this);
    layout->addWidget(m_webView);
    // Fixed from the start, so that the window manager, asked for its frame before the first
    // showing, answers for a window that cannot be resized (no resize handle): the answer then
    // holds once the window is mapped, and the first placement stands.
    setFixedSize(SettingsWindowPlacement::fullWidth, SettingsWindowPlacement::fullHeight);

    WindowShortcuts::install(this, {[this] { Q_EMIT quitRequested(); }, [this] { showOnTargetScreen(); }});
}

QScreen *QuenmiraSettingsWindow::targetScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (QWidget *active = QApplication::activeWindow())
        if (QScreen *screen = active->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

QMargins QuenmiraSettingsWindow::decorations() const
{
    if (m_decorations)
        return *m_decorations;
    if (isVisible() && windowHandle())
        return windowHandle()->frameMargins();
    return {};
}

SettingsWindowFrame QuenmiraSettingsWindow::currentFrame() const
{
    const QRect frame = windowHandle() ? geometry().marginsAdded(decorations()) : frameGeometry();
    return {frame, screen() ? screen()->name() : QString()};
}

void QuenmiraSettingsWindow::showOnTargetScreen()
{
    if (QScreen *screen = targetScreen()) {
        QRect current;
        bool onTarget = false;
        if (isVisible()) {
            current = currentFrame().frame;
            onTarget = this->screen() == screen;
        } else if (m_lastFrame) {
            // Where the window was counts only on the screen it was on, and only while that one
            // is there (a frame from before screen names were known goes by its position).
            current = m_lastFrame->frame;
            onTarget = m_lastFrame->screen.isEmpty() ? screen->geometry().intersects(current)
                                                     : m_lastFrame->screen == screen->name();
        }
        applyFrame(SettingsWindowPlacement::frame(screen->availableGeometry(), current, onTarget, decorations()));
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void QuenmiraSettingsWindow::setDecorations(const QMargins &decorations)
{
    m_decorations = decorations;
    QScreen *screen = this->screen();
    if (!isVisible() || !screen)
        return;
    // The frame stays where it is, at the size that fits its screen; the page takes what the
    // decorations leave.
    const QRect frame = geometry().marginsAdded(decorations);
    const QRect fitted = SettingsWindowPlacement::frame(screen->availableGeometry(), frame, true, decorations);
    if (fitted != frame)
        applyFrame(fitted);
}

void QuenmiraSettingsWindow::applyFrame(const QRect &frame)
{
    // The page's place inside the frame: the window manager puts its decorations around it.
    const QRect contents = frame.marginsRemoved(decorations());
    setFixedSize(contents.size());
    setGeometry(contents);
    m_toldFrame = SettingsWindowFrame{frame, screen() ? screen()->name() : QString()};
}

void QuenmiraSettingsWindow::moveCameToRest()
{
    if (!isVisible())
        return;
    const SettingsWindowFrame where = currentFrame();
    if (where == m_toldFrame)
        return;
    m_toldFrame = where;
    Q_EMIT moved(where);
}

void QuenmiraSettingsWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_moveSettled = m_scheduler.after(moveSettleDelay, [this] { moveCameToRest(); });
}

void QuenmiraSettingsWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_moveSettled.cancel();
    Q_EMIT closing(currentFrame());
}

} // namespace quenmira
