#pragma once

#include "dailycyclewindow/DailyCycleWebView.h"
#include "foundation/Scheduler.h"
#include "settingswindows/dailycyclebridge/SettingsWindowFrame.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace quenmira {

class DailyCycleWebViewCoordinator;

// The daily-cycle settings window: the page in its web view, filling the window. Each
// showOnTargetScreen() brings it to the screen under the pointer (else the active window's, else
// the primary) with a fixed frame that fits that screen's work area, the window manager's title
// bar and borders included; the page gets what lies inside them, at least 700 × 380. The window
// manager offers no maximise button for it. It says where it is each time a move comes to rest
// somewhere else than where it was put, and when it closes. Ctrl+W closes it, Ctrl+Q asks Quenmira to quit, Ctrl+, brings it up again.
class QuenmiraSettingsWindow : public QWidget
{
    Q_OBJECT
public:
    static QString windowTitleText() { return QStringLiteral("Quenmira Settings"); }
    // How long the window has to stay put after a move before it says where it is.
    static constexpr Duration moveSettleDelay{400};

    // lastFrame: where the window was last; this one starts there when that is on the target
    // screen. coordinator: bridges the page in this process (nothing: the page's messages and
    // loading are only reported by webView()).
    QuenmiraSettingsWindow(std::function<void(const QUrl &)> openExternalUrl,
                           const QUrl &pageUrl = DailyCycleWebView::defaultPageUrl(),
                           std::optional<SettingsWindowFrame> lastFrame = std::nullopt,
                           DailyCycleWebViewCoordinator *coordinator = nullptr,
                           Scheduler &scheduler = defaultScheduler(), QWidget *parent = nullptr);

    DailyCycleWebView *webView() const { return m_webView; }

    // Sizes and places the window for the target screen, un-minimises it and brings it to the front.
    void showOnTargetScreen();

    // What the window manager draws (or is about to draw) around the page. The frame keeps the
    // size it was given: a change re-sizes the page inside it.
    void setDecorations(const QMargins &decorations);
    // As set, else as the toolkit knows them (nothing before the window is shown).
    QMargins decorations() const;
    // Where the window is: its frame, decorations included, and its screen.
    SettingsWindowFrame currentFrame() const;

Q_SIGNALS:
    // A move came to rest there.
    void moved(const quenmira::SettingsWindowFrame &window);
    // The window is closing there.
    void closing(const quenmira::SettingsWindowFrame &window);
    // Ctrl+Q: the user wants Quenmira to quit.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    static QScreen *targetScreen();
    // Gives the window this frame on its screen: the page's size inside the decorations, the
    // frame's top left where the frame says.
    void applyFrame(const QRect &frame);
    void moveCameToRest();

    QPointer<DailyCycleWebView> m_webView;
    std::optional<SettingsWindowFrame> m_lastFrame;
    std::optional<QMargins> m_decorations;
    Scheduler &m_scheduler;
    ScheduledCall m_moveSettled;
    // Where the window was put or last said to be: a move that ends there is not told again.
    std::optional<SettingsWindowFrame> m_toldFrame;
};

} // namespace quenmira
