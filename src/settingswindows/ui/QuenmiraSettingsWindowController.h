#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class SolarLocationController;
class LearningAdjustmentSession;
class DailyCycleWebViewCoordinator;
class DailyCycleWebView;

// Owns the daily-cycle settings window. The window, its web page and the page's coordinator are
// built at the first show() after the window was closed, and all of them are deleted when it
// closes, so Qt WebEngine runs only while the window is open. Each show() brings the window to the
// screen under the pointer (else the active window's, else the primary), at a fixed size that fits.
class QuenmiraSettingsWindowController : public QObject
{
    Q_OBJECT
public:
    QuenmiraSettingsWindowController(QuenmiraState *state, DailyCycleController *dailyCycleController,
                                     SolarLocationController *solarLocationController,
                                     LearningAdjustmentSession *learningAdjustmentSession, QObject *parent = nullptr);
    ~QuenmiraSettingsWindowController() override;

    static QString windowTitleText() { return QStringLiteral("Quenmira Settings"); }

    // Where web links go (default: the desktop's browser) and which page to load (tests).
    std::function<void(const QUrl &)> openExternalUrl;
    QUrl pageUrl;

    // Builds the window when there is none, sizes and places it, and brings it to the front.
    void show();
    QWidget *window() const { return m_window; }
    DailyCycleWebViewCoordinator *webCoordinator() const { return m_webCoordinator.get(); }
    DailyCycleWebView *webView() const;

private:
    QWidget *prepareWindow();
    void windowWillClose();
    static QScreen *targetScreen();

    QuenmiraState *m_state;
    DailyCycleController *m_dailyCycleController;
    SolarLocationController *m_solarLocationController;
    LearningAdjustmentSession *m_learningAdjustmentSession;
    std::unique_ptr<DailyCycleWebViewCoordinator> m_webCoordinator;
    QPointer<QWidget> m_window;
    QPointer<DailyCycleWebView> m_webView;
    // Where the window was when it last closed: the next one opens there (clamped to its screen).
    std::optional<QRect> m_lastFrame;
};

} // namespace quenmira
