#include "dailycyclewindow/DailyCycleWebView.h"

#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"

#include <QFile>
#include <QPalette>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#ifdef __SANITIZE_ADDRESS__
// Qt WebEngine's own code, in the programs hosting this view, frees an object of its own with a
// size other than the one it was made with when a page goes, and leaves memory unfreed at exit:
// its own, fontconfig's and udev's, some from libraries it has unloaded by then, whose stacks
// cannot be read. AddressSanitizer leaves out that kind of report and the leak check there; every
// other check stays.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

// The page's files are a resource of this static library: they have to be registered by hand.
static void initializePageResources()
{
    Q_INIT_RESOURCE(web);
}

namespace quenmira {

namespace {

bool isPageResource(const QUrl &url, const QUrl &pageUrl)
{
    // The page's own folder in the resources, and nothing else there.
    if (url.scheme() != pageUrl.scheme())
        return false;
    const QString folder = pageUrl.path().section(QLatin1Char('/'), 0, -2) + QLatin1Char('/');
    return url.path().startsWith(folder) || url.path().startsWith(QStringLiteral("/qtwebchannel/"));
}

// Blocks every request that is not for the page's own resources (images, scripts, fonts from
// anywhere else), whatever asks for it.
class LocalOnlyInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    LocalOnlyInterceptor(const QUrl &pageUrl, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_pageUrl(pageUrl) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QStringLiteral("data") || isPageResource(url, m_pageUrl))
            return;
        info.block(true);
    }

private:
    QUrl m_pageUrl;
};

} // namespace

// The page: web links leave for the browser, other navigations away from the page are refused.
class DailyCyclePage final : public QWebEnginePage
{
public:
    DailyCyclePage(QWebEngineProfile *profile, QUrl pageUrl, std::function<void(const QUrl &)> openExternalUrl,
                   QObject *parent)
        : QWebEnginePage(profile, parent), m_pageUrl(std::move(pageUrl)), m_openExternalUrl(std::move(openExternalUrl))
    {
    }

    bool allowsFallback = false;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString scheme = url.scheme().toLower();
        if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
            if (m_openExternalUrl)
                m_openExternalUrl(url);
            return false;
        }
        if (isPageResource(url, m_pageUrl))
            return true;
        return allowsFallback && scheme == QStringLiteral("data");
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl m_pageUrl;
    std::function<void(const QUrl &)> m_openExternalUrl;
};

QString DailyCycleWebView::fallbackHtml()
{
    return QStringLiteral("<html><body style='background:#07162a;color:white;font:15px system-ui;padding:24px'>"
                          "Daily Cycle resource is unavailable.</body></html>");
}

DailyCycleWebView::DailyCycleWebView(DailyCycleWebViewCoordinator *coordinator,
                                     std::function<void(const QUrl &)> openExternalUrl, const QUrl &pageUrl,
                                     QWidget *parent)
    : DailyCycleWebView(std::move(openExternalUrl), pageUrl, parent)
{
    m_coordinator = coordinator;
    if (!coordinator)
        return;
    connect(this, &DailyCycleWebView::pageLoaded, coordinator, &DailyCycleWebViewCoordinator::pageDidFinishLoading);
    connect(this, &DailyCycleWebView::messagePosted, coordinator, [coordinator](const QJsonValue &body) {
        coordinator->receiveScriptMessage(DailyCycleWebViewCoordinator::messageHandlerName(), body);
    });
    coordinator->setScriptSink(this);
}

DailyCycleWebView::DailyCycleWebView(std::function<void(const QUrl &)> openExternalUrl, const QUrl &pageUrl,
                                     QWidget *parent)
    : QWidget(parent)
{
    initializePageResources();
    // An off-the-record profile of our own: nothing is written to disk, and it goes with the window.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(pageUrl, m_profile));
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

    m_page = new DailyCyclePage(m_profile, pageUrl, std::move(openExternalUrl), this);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    m_page->setBackgroundColor(dark ? QColor(3, 14, 28) : QColor(243, 245, 248));

    m_channel = new QWebChannel(this);
    m_endpoint = new DailyCyclePageMessageEndpoint(this);
    connect(m_endpoint, &DailyCyclePageMessageEndpoint::messagePosted, this, [this](const QJsonValue &body) {
        if (!m_detached)
            Q_EMIT messagePosted(body);
    });
    m_channel->registerObject(DailyCycleWebViewCoordinator::messageHandlerName(), m_endpoint);
    m_page->setWebChannel(m_channel);

    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAccessibleName(QStringLiteral("Daily cycle"));
    setFocusProxy(m_view);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok && !m_detached)
            Q_EMIT pageLoaded();
    });

    // The look follows the desktop palette.
    const QString resource = QLatin1Char(':') + pageUrl.path();
    if (pageUrl.scheme() == QStringLiteral("qrc") && !QFile::exists(resource)) {
        m_showsFallback = true;
        m_page->allowsFallback = true;
        m_page->setHtml(fallbackHtml());
    } else {
        QUrl url = pageUrl;
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
        url.setQuery(query);
        m_page->load(url);
    }
}

DailyCycleWebView::~DailyCycleWebView()
{
    if (m_coordinator)
        m_coordinator->setScriptSink(nullptr);
    // The page goes before its profile.
    m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void DailyCycleWebView::setFirstState(const QString &stateJson)
{
    // The page's bridge takes it as its first call (bridge.js).
    QWebEngineScript script;
    script.setName(QStringLiteral("quenmira-first-state"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("window.QuenmiraFirstState = ") + stateJson + QStringLiteral(";"));
    m_page->scripts().insert(script);
}

void DailyCycleWebView::evaluateScript(const QString &script)
{
    if (m_page && !m_detached)
        m_page->runJavaScript(script);
}

void DailyCycleWebView::detachFromPage()
{
    if (m_detached)
        return;
    m_detached = true;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_channel->deregisterObject(m_endpoint);
    m_page->setWebChannel(nullptr);
}

} // namespace quenmira
