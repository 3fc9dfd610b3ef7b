#pragma once

#include "settingswindows/dailycyclebridge/PageScriptSink.h"

#include <QJsonValue>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace quenmira {

class DailyCycleWebViewCoordinator;
class DailyCyclePage;

// The object the page reaches through the web channel as "quenmira": it takes messages only.
class DailyCyclePageMessageEndpoint : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QJsonValue &body) { Q_EMIT messagePosted(body); }

Q_SIGNALS:
    void messagePosted(const QJsonValue &body);
};

// The daily-cycle web page in a Qt WebEngine view. It reports the end of loading and every message
// the page posts, and runs the scripts it is given in the page; built with a coordinator, it is
// bridged to it directly. The page and its files come from the application's resources; nothing
// remote is loaded, http(s) links open in the browser, and any other navigation away from the page
// is refused. Everything of WebEngine it creates (profile, page,
// channel) lives and dies with this widget.
class DailyCycleWebView : public QWidget, public PageScriptSink
{
    Q_OBJECT
public:
    // The page shipped with the application.
    static QUrl defaultPageUrl() { return QUrl(QStringLiteral("qrc:/web/index.html")); }
    // Shown when the page resource is missing.
    static QString fallbackHtml();

    DailyCycleWebView(std::function<void(const QUrl &)> openExternalUrl, const QUrl &pageUrl = defaultPageUrl(),
                      QWidget *parent = nullptr);
    // Bridged to the coordinator: its pushes run here, the page's messages and loading go to it.
    DailyCycleWebView(DailyCycleWebViewCoordinator *coordinator, std::function<void(const QUrl &)> openExternalUrl,
                      const QUrl &pageUrl = defaultPageUrl(), QWidget *parent = nullptr);
    ~DailyCycleWebView() override;

    QWebEngineView *view() const { return m_view; }
    // Whether the page resource was missing and the fallback text is shown.
    bool showsFallback() const { return m_showsFallback; }

    // The state (the JSON object of an applyState call) the page draws its first frame from: set
    // before any of the page's scripts run. Call it right after construction, before the event
    // loop runs again, so that the document being loaded gets it.
    void setFirstState(const QString &stateJson);

    // PageScriptSink
    void evaluateScript(const QString &script) override;
    void detachFromPage() override;

Q_SIGNALS:
    // The page finished loading.
    void pageLoaded();
    // The page posted a message to its "quenmira" handler.
    void messagePosted(const QJsonValue &body);

private:
    QPointer<DailyCycleWebViewCoordinator> m_coordinator;
    QWebEngineProfile *m_profile = nullptr;
    DailyCyclePage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    QWebChannel *m_channel = nullptr;
    DailyCyclePageMessageEndpoint *m_endpoint = nullptr;
    bool m_showsFallback = false;
    bool m_detached = false;
};

} // namespace quenmira
