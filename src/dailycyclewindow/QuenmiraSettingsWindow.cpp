#include "dailycyclewindow/QuenmiraSettingsWindow.h"

#include "settingswindows/SettingsWindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace quenmira {

QuenmiraSettingsWindow::QuenmiraSettingsWindow(std::function<void(const QUrl &)> openExternalUrl, const QUrl &pageUrl,
                                               std::optional<QRect> lastFrame,
                                               DailyCycleWebViewCoordinator *coordinator, QWidget *parent)
    : QWidget(parent), m_lastFrame(lastFrame)
{
    setWindowTitle(windowTitleText());
    setObjectName(QStringLiteral("QuenmiraSettingsWindow"));
    setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new DailyCycleWebView(coordinator, std::move(openExternalUrl), pageUrl, this);
    layout->addWidget(m_webView);
    resize(SettingsWindowPlacement::fullWidth, SettingsWindowPlacement::fullHeight);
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

void QuenmiraSettingsWindow::showOnTargetScreen()
{
    if (QScreen *screen = targetScreen()) {
        const QRect current = isVisible() ? frameGeometry() : m_lastFrame.value_or(QRect());
        const bool onTarget = isVisible() ? this->screen() == screen
                                          : (m_lastFrame && screen->geometry().intersects(*m_lastFrame));
        // The frame includes the window manager's decorations; the page gets what is inside them.
        const QRect frame = SettingsWindowPlacement::frame(screen->availableGeometry(), current, onTarget);
        const QMargins decorations = isVisible()
            ? QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom())
            : QMargins();
        setFixedSize(frame.marginsRemoved(decorations).size());
        move(frame.topLeft());
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void QuenmiraSettingsWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closing(frameGeometry());
}

} // namespace quenmira
