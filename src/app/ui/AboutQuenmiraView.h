#pragma once

#include "app/ApplicationInfo.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;

namespace quenmira {

// The content of the "About Quenmira" window: icon, name, tagline, version and build, and a link
// to the user guide. The window takes the size of its content.
class AboutQuenmiraView : public QWidget
{
    Q_OBJECT
public:
    // True when a browser took the address.
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Tells the user something (a title and a text) without waiting for an answer.
    using MessageFunction = std::function<void(const QString &title, const QString &text)>;

    // openUrl defaults to the desktop's browser; showMessage to a message box over this window.
    explicit AboutQuenmiraView(ApplicationInfo info = ApplicationInfo::current(), UrlOpener openUrl = {},
                               MessageFunction showMessage = {}, QWidget *parent = nullptr);

    static QString windowTitleText() { return QStringLiteral("About Quenmira"); }
    static QUrl userGuideUrl();
    // What the user is told when no browser opens the user guide.
    static QString userGuideFailedText();

    QString versionText() const;
    // Follows the "User Guide" link (what a click on it does); when no browser takes it, says so
    // and where the guide is.
    void openUserGuide();

private:
    UrlOpener m_openUrl;
    MessageFunction m_showMessage;
    QLabel *m_version = nullptr;
};

} // namespace quenmira
