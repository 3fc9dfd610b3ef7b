/*
 * Opens, places and tears down the settings window. show() picks a screen, gets the window from
 * prepareWindow(), and fixes its size and position before bringing it to the front. An accepted
 * close calls back into windowWillClose(), which saves the frame, shuts the coordinator down and
 * clears the pointers, so the next show() builds everything anew.
 */
#include "settingswindows/ui/QuenmiraSettingsWindowController.h"

#include "core/QuenmiraState.h"
#include "dailycycle/SolarLocationController.h"
#include "settingswindows/DailyCycleWebViewCoordinator.h"
#include "settingswindows/SettingsWindowPlacement.h"
#include "settingswindows/ui/DailyCycleWebView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

namespace quenmira {

namespace {

// The settings window: tells its controller when it closes.
class SettingsWindow final : public QWidget
{
public:
    explicit SettingsWindow(std::function<void()> willClose) : m_willClose(std::move(willClose)) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        // Only an accepted close counts: after a refused one the window stays, and the controller
        // must keep its pointers to it.
        if (event->isAccepted() && m_willClose)
            m_willClose();
    }

private:
    std::function<void()> m_willClose;
};

} // namespace

QuenmiraSettingsWindowController::QuenmiraSettingsWindowController(QuenmiraState *state,
                                                                   DailyCycleController *dailyCycleController,
                                                                   SolarLocationController *solarLocationController,
                                                                   LearningAdjustmentSession *learningAdjustmentSession,
                                                                   QObject *parent)
    : QObject(parent)
    , openExternalUrl([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , pageUrl(DailyCycleWebView::defaultPageUrl())
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_solarLocationController(solarLocationController)
    , m_learningAdjustmentSession(learningAdjustmentSession)
{
}

QuenmiraSettingsWindowController::~QuenmiraSettingsWindowController()
{
    // Deleting the window doesn't run the close callback, so the coordinator is shut down here.
    // The window and its web view go next, before the coordinator they point to, which is freed
    // with the members. After an earlier close both pointers are null and nothing happens.
    if (m_webCoordinator)
        m_webCoordinator->shutdown();
    delete m_window;
}

DailyCycleWebView *QuenmiraSettingsWindowController::webView() const
{
    return m_webView;
}

QScreen *QuenmiraSettingsWindowController::targetScreen()
{
    // The pointer may lie on no screen, and there may be no active window while another
    // application has the focus; each step then falls through to the next. The result is null when
    // there is no screen at all, which show() tests for.
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (QWidget *active = QApplication::activeWindow())
        if (QScreen *screen = active->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

void QuenmiraSettingsWindowController::show()
{
    QScreen *screen = targetScreen();
    QWidget *window = prepareWindow();
    if (screen) {
        // An open window reports its live frame; a new one has only the frame saved at the last
        // close. With neither, the rectangle is empty and onTarget is false, so the window is
        // centred.
        const QRect current = window->isVisible() ? window->frameGeometry() : m_lastFrame.value_or(QRect());
        const bool onTarget = window->isVisible() ? window->screen() == screen
                                                  : (m_lastFrame && screen->geometry().intersects(*m_lastFrame));
        // The frame includes the window manager's decorations; the page gets what is inside them.
        const QRect frame = SettingsWindowPlacement::frame(screen->availableGeometry(), current, onTarget);
        // The margins are the differences between the outer frame and the contents: a frame top at
        // 100 and a contents top at 130 give a top margin of 30. Before the window is shown its
        // decorations aren't known, so they count as zero.
        const QMargins decorations = window->isVisible()
            ? QMargins(window->geometry().left() - window->frameGeometry().left(),
                       window->geometry().top() - window->frameGeometry().top(),
                       window->frameGeometry().right() - window->geometry().right(),
                       window->frameGeometry().bottom() - window->geometry().bottom())
            : QMargins();
        const QRect content = frame.marginsRemoved(decorations);
        // The size applies to the contents, while move() places a top-level window by its outer
        // frame. That is why one takes the content rectangle and the other the frame's corner.
        window->setFixedSize(content.size());
        window->move(frame.topLeft());
    }
    // Clears just the minimized bit, so a minimized window comes back with its other states kept.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *QuenmiraSettingsWindowController::prepareWindow()
{
    // An open window is reused with its page and coordinator, and the location request at the end
    // isn't repeated.
    if (m_window)
        return m_window;
    // Comes before the web view, which takes a pointer to it. The state, the daily-cycle
    // controller and the learning session are dereferenced here and must not be null; the solar
    // location controller may be.
    m_webCoordinator = std::make_unique<DailyCycleWebViewCoordinator>(*m_state, *m_dailyCycleController,
                                                                      *m_learningAdjustmentSession);
    auto *window = new SettingsWindow([this] { windowWillClose(); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(windowTitleText());
    window->setObjectName(QStringLiteral("QuenmiraSettingsWindow"));
    // With a minimum set explicitly, the layout doesn't impose one of its own, so the size chosen
    // in show() decides.
    window->setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new DailyCycleWebView(m_webCoordinator.get(), openExternalUrl, pageUrl, window);
    layout->addWidget(m_webView);
    // A starting size that stays in force only if show() finds no screen; otherwise the fixed size
    // replaces it.
    window->resize(SettingsWindowPlacement::fullWidth, SettingsWindowPlacement::fullHeight);
    m_window = window;

    // Each opening asks for the location once when local sunlight is on.
    if (m_state->usesLocationForLocalSunlight() && m_solarLocationController)
        m_solarLocationController->requestOneTimeLocation();
    return window;
}

void QuenmiraSettingsWindowController::windowWillClose()
{
    if (!m_window)
        return;
    // Saved while the window still exists; the next show() passes it to the placement.
    m_lastFrame = m_window->frameGeometry();
    if (m_webCoordinator)
        m_webCoordinator->shutdown();
    // The window deletes itself (and the web view, page and profile with it) once the close is
    // done; the coordinator goes now, its page no longer reaches it.
    m_webCoordinator.reset();
    // Cleared at once although the deletion comes later: a show() in between must build a new
    // window, not reuse the closing one.
    m_window = nullptr;
    m_webView = nullptr;
    // Once the window and its page are gone, hand the freed heap back to the system.
    QTimer::singleShot(1000, this, [] { malloc_trim(0); });
}

} // namespace quenmira
