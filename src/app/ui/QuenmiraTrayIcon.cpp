#include "app/ui/QuenmiraTrayIcon.h"

#include "app/ui/MenuBarIcon.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/XEmbedTrayIcon.h"
#include "foundation/Logging.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include <utility>

namespace quenmira {

QuenmiraTrayIcon::QuenmiraTrayIcon(QuenmiraMenuView *menuView, XEmbedTray xembedTray, QObject *parent)
    : QObject(parent), m_menuView(menuView), m_xembedTray(std::move(xembedTray))
{
    // Whether Qt's exporter publishes the menu can change while the kind stays (a panel that
    // appears): checked again whenever the menu opens (the check only looks up this process's own
    // objects).
    connect(m_menuView->menu(), &QMenu::aboutToShow, this, &QuenmiraTrayIcon::chooseLabelSyntax);
}

QuenmiraTrayIcon::~QuenmiraTrayIcon() = default;

void QuenmiraTrayIcon::setLabel(const QuenmiraMenuBarLabel &label)
{
    m_icon = menuBarIcon(label);
    m_text = label.accessibleName;
    if (m_statusNotifierItem) {
        m_statusNotifierItem->setIcon(m_icon);
        m_statusNotifierItem->setToolTip(m_text);
    }
    if (m_xembedIcon) {
        m_xembedIcon->setIcon(m_icon);
        m_xembedIcon->setText(m_text);
    }
}

void QuenmiraTrayIcon::follow(const TrayHosts &hosts)
{
    std::optional<TrayIconKind> kind = chooseTrayIconKind(hosts, m_statusNotifierItems);
    if (!kind)
        return;
    if (*kind == TrayIconKind::statusNotifierItem) {
        showStatusNotifierItem();
        if (!m_statusNotifierItems)
            kind = chooseTrayIconKind(hosts, false);
    }
    if (*kind == TrayIconKind::xembed) {
        if (!m_xembedIcon || m_dockedIn != hosts.xembedTray)
            dockIn(hosts.xembedTray);
    } else {
        // The icon leaves the XEmbed tray: its window goes, and the tray with it.
        m_xembedIcon.reset();
        m_dockedIn = 0;
    }
    if (std::exchange(m_kind, kind) == kind)
        return;
    if (*kind == TrayIconKind::statusNotifierItem)
        qCInfo(lcLifecycle, "The tray icon is shown as a StatusNotifierItem");
    chooseLabelSyntax();
    Q_EMIT kindChanged(*kind);
}

void QuenmiraTrayIcon::showStatusNotifierItem()
{
    if (m_statusNotifierItem || !m_statusNotifierItems)
        return;
    auto icon = std::make_unique<QSystemTrayIcon>();
    icon->setIcon(m_icon);
    icon->setToolTip(m_text);
    icon->setContextMenu(m_menuView->menu());
    // The menu is the tray's only interface: a plain click opens it as well.
    connect(icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openMenu(QCursor::pos());
    });
    icon->show();
    // Qt registers its StatusNotifierItem, menu included, while showing it; no menu published
    // means that Qt settled on XEmbed windows for this process.
    if (!QuenmiraMenuView::isExportedByQtDBusMenu()) {
        qCInfo(lcLifecycle, "Qt did not show the tray icon as a StatusNotifierItem; until Quenmira starts again, "
                            "only an XEmbed tray shows it");
        m_statusNotifierItems = false;
        return;
    }
    m_statusNotifierItem = std::move(icon);
}

void QuenmiraTrayIcon::dockIn(std::uint32_t tray)
{
    // A new tray gets a new icon: the one docked in the tray before leaves with its window.
    m_xembedIcon.reset();
    m_dockedIn = 0;
    const bool translucent = m_xembedTray.drawsWithAlpha();
    auto icon = std::make_unique<XEmbedTrayIcon>(translucent);
    icon->setIcon(m_icon);
    icon->setText(m_text);
    connect(icon.get(), &XEmbedTrayIcon::clicked, this, &QuenmiraTrayIcon::openMenu);
    icon->winId();
    if (!translucent)
        m_xembedTray.useTrayBackground(icon->windowHandle());
    if (!m_xembedTray.dock(icon->windowHandle()))
        return;
    icon->show();
    m_xembedIcon = std::move(icon);
    m_dockedIn = tray;
    qCInfo(lcLifecycle, "The tray icon is docked in the XEmbed tray");
}

void QuenmiraTrayIcon::openMenu(const QPoint &globalPosition)
{
    m_menuView->menu()->popup(globalPosition);
}

void QuenmiraTrayIcon::chooseLabelSyntax()
{
    // Qt's own StatusNotifierItem exporter reads the texts in a syntax of its own.
    const bool qtDBusMenu = m_kind == TrayIconKind::statusNotifierItem && QuenmiraMenuView::isExportedByQtDBusMenu();
    if (qtDBusMenu && m_menuView->labelSyntax() != QuenmiraMenuView::LabelSyntax::qtDBusMenu)
        qCInfo(lcLifecycle, "The tray menu is published by Qt's dbusmenu exporter");
    m_menuView->setLabelSyntax(qtDBusMenu ? QuenmiraMenuView::LabelSyntax::qtDBusMenu : QuenmiraMenuView::LabelSyntax::qt);
}

} // namespace quenmira
