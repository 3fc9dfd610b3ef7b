#pragma once

#include "dailycyclewindow/DailyCycleWebView.h"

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
// the primary) at a fixed size that fits that screen. It reports where it was when it closes.
class QuenmiraSettingsWindow : public QWidget
{
    Q_OBJECT
public:
    static QString windowTitleText() { return QStringLiteral("Quenmira Settings"); }

    // lastFrame: where the previous window was when it closed; this one starts there when that is
    // on the target screen. coordinator: bridges the page in this process (nothing: the page's
    // messages and loading are only reported by webView()).
    QuenmiraSettingsWindow(std::function<void(const QUrl &)> openExternalUrl,
                           const QUrl &pageUrl = DailyCycleWebView::defaultPageUrl(),
                           std::optional<QRect> lastFrame = std::nullopt,
                           DailyCycleWebViewCoordinator *coordinator = nullptr, QWidget *parent = nullptr);

    DailyCycleWebView *webView() const { return m_webView; }

    // Sizes and places the window for the target screen, un-minimises it and brings it to the front.
    void showOnTargetScreen();

Q_SIGNALS:
    // The window is closing; frame is its frame, decorations included.
    void closing(const QRect &frame);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static QScreen *targetScreen();

    QPointer<DailyCycleWebView> m_webView;
    std::optional<QRect> m_lastFrame;
};

} // namespace quenmira
