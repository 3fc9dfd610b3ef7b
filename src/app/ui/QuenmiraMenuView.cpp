#include "app/ui/QuenmiraMenuView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace quenmira {

QuenmiraMenuView::QuenmiraMenuView(InputsProvider inputs, ActionHandler perform, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_perform(std::move(perform)), m_menu(std::make_unique<QMenu>())
{
    m_menu->setTitle(QStringLiteral("Quenmira"));
    rebuild();
}

QuenmiraMenuView::~QuenmiraMenuView() = default;

void QuenmiraMenuView::invalidate()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void QuenmiraMenuView::rebuild()
{
    m_rebuildPending = false;
    std::vector<QuenmiraMenuItem> items = buildQuenmiraMenu(m_inputs());
    if (m_built && items == m_items)
        return;
    m_items = std::move(items);
    m_built = true;
    // Submenus are children of the menu; clear() leaves them, so they go explicitly.
    for (QMenu *submenu : m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        submenu->deleteLater();
    m_menu->clear();
    fill(m_menu.get(), m_items);
    Q_EMIT rebuilt();
}

void QuenmiraMenuView::fill(QMenu *menu, const std::vector<QuenmiraMenuItem> &items)
{
    for (const QuenmiraMenuItem &item : items) {
        switch (item.kind) {
        case QuenmiraMenuItem::Kind::separator:
            menu->addSeparator();
            break;
        case QuenmiraMenuItem::Kind::submenu: {
            auto *submenu = new QMenu(item.text, menu);
            fill(submenu, item.children);
            menu->addMenu(submenu);
            break;
        }
        case QuenmiraMenuItem::Kind::line:
        case QuenmiraMenuItem::Kind::toggle:
        case QuenmiraMenuItem::Kind::action: {
            QAction *action = menu->addAction(item.text);
            action->setEnabled(item.enabled);
            if (item.kind == QuenmiraMenuItem::Kind::toggle) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            if (!item.shortcut.isEmpty())
                action->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
            if (item.action) {
                const QuenmiraMenuAction chosen = *item.action;
                connect(action, &QAction::triggered, this, [this, chosen] {
                    if (m_perform)
                        m_perform(chosen);
                });
            }
            break;
        }
        }
    }
}

} // namespace quenmira
