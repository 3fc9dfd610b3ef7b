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
    using UrlOpener = std::function<void(const QUrl &)>;

    // openUrl defaults to the desktop's browser.
    explicit AboutQuenmiraView(ApplicationInfo info = ApplicationInfo::current(), UrlOpener openUrl = {},
                               QWidget *parent = nullptr);

    static QString windowTitleText() { return QStringLiteral("About Quenmira"); }
    static QUrl userGuideUrl();

    QString versionText() const;
    // Follows the "User Guide" link (what a click on it does).
    void openUserGuide();

private:
    UrlOpener m_openUrl;
    QLabel *m_version = nullptr;
};

} // namespace quenmira
