#pragma once

#include "app/QuenmiraMenuModel.h"
#include "app/TrayIconKind.h"

#include <QIcon>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPoint;
class QSystemTrayIcon;
class QWindow;

namespace quenmira {

class QuenmiraMenuView;
class XEmbedTrayIcon;

// Quenmira's icon in the desktop's tray, made for the kind of tray host that is there
// (chooseTrayIconKind) and made anew whenever that kind changes or another XEmbed tray takes over.
// A plain click on it opens the tray menu.
//
// As a StatusNotifierItem it is Qt's tray icon, whose own exporter publishes the menu. Qt settles
// once per process, at its first tray icon, whether its icons are StatusNotifierItems or XEmbed
// windows: its icon is therefore made only while a StatusNotifier host is there, and then kept, for
// it registers again by itself with a watcher that comes back. Should Qt have settled on XEmbed all
// the same (the host left in between), that icon is dropped and StatusNotifierItems are given up
// for the run. In an XEmbed tray the icon is a window of Quenmira's own, a new one for each tray.
class QuenmiraTrayIcon : public QObject
{
    Q_OBJECT
public:
    // The XEmbed tray as its icon needs it (production: TrayHost).
    struct XEmbedTray {
        std::function<bool(QWindow *)> dock;
        std::function<bool()> drawsWithAlpha;
        std::function<void(QWindow *)> useTrayBackground;
    };

    QuenmiraTrayIcon(QuenmiraMenuView *menuView, XEmbedTray xembedTray, QObject *parent = nullptr);
    ~QuenmiraTrayIcon() override;

    void setLabel(const QuenmiraMenuBarLabel &label);
    // Shows the icon as hosts call for.
    void follow(const TrayHosts &hosts);
    // The kind shown; std::nullopt until the hosts were known.
    std::optional<TrayIconKind> kind() const { return m_kind; }

Q_SIGNALS:
    void kindChanged(TrayIconKind kind);

private:
    void showStatusNotifierItem();
    void dockIn(std::uint32_t tray);
    void openMenu(const QPoint &globalPosition);
    void chooseLabelSyntax();

    QuenmiraMenuView *m_menuView;
    XEmbedTray m_xembedTray;
    QIcon m_icon;
    QString m_text;
    std::optional<TrayIconKind> m_kind;
    bool m_statusNotifierItems = true;
    std::unique_ptr<QSystemTrayIcon> m_statusNotifierItem;
    std::unique_ptr<XEmbedTrayIcon> m_xembedIcon;
    std::uint32_t m_dockedIn = 0;
};

} // namespace quenmira
