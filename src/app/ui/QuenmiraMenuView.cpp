#include "app/ui/QuenmiraMenuView.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace quenmira {

namespace {

// What makes two items the same entry across updates: its action, a submenu's title, a line's
// role. Separators are interchangeable.
QString identity(const QuenmiraMenuItem &item)
{
    switch (item.kind) {
    case QuenmiraMenuItem::Kind::separator:
        return QStringLiteral("separator");
    case QuenmiraMenuItem::Kind::submenu:
        return QStringLiteral("submenu:") + item.text;
    case QuenmiraMenuItem::Kind::line:
        return QStringLiteral("line:") + item.role;
    case QuenmiraMenuItem::Kind::toggle:
    case QuenmiraMenuItem::Kind::action:
        return QStringLiteral("action:%1:%2")
            .arg(int(item.kind))
            .arg(item.action ? int(*item.action) : -1);
    }
    return {};
}

} // namespace

// One shown item: its QAction (owned by the menu it is in) and, for a submenu, the submenu with its
// own entries.
struct QuenmiraMenuView::Entry {
    QString identity;
    QuenmiraMenuItem item;
    QAction *action = nullptr;
    std::unique_ptr<QMenu> submenu;
    std::unique_ptr<Level> children;
    ~Entry();
};

struct QuenmiraMenuView::Level {
    std::vector<std::unique_ptr<Entry>> entries;
};

QuenmiraMenuView::Entry::~Entry()
{
    children.reset();
    // Deleting the action (a submenu takes its own with it) removes it from its menu, and the
    // desktop's copy of the item with it.
    if (!submenu)
        delete action;
}

QuenmiraMenuView::QuenmiraMenuView(InputsProvider inputs, ActionHandler perform, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_perform(std::move(perform))
    , m_menu(std::make_unique<QMenu>())
    , m_root(std::make_unique<Level>())
{
    m_menu->setTitle(QStringLiteral("Quenmira"));
    m_menu->installEventFilter(this);
    rebuild();
}

QuenmiraMenuView::~QuenmiraMenuView()
{
    // Entries delete their actions; the menu must still exist then.
    m_root.reset();
}

QString QuenmiraMenuView::labelText(const QString &text, LabelSyntax syntax)
{
    QString label = text;
    if (syntax == LabelSyntax::qt)
        return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // dbusmenu marks a mnemonic with '_' and writes a literal '_' as "__"; '&' is plain text there.
    // Qt's exporter changes only the first '&' into '_': written "&&", it becomes "_&", a mnemonic on
    // a literal '&', and every later '&' reaches the panel as it is.
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    const qsizetype first = label.indexOf(QLatin1Char('&'));
    if (first >= 0)
        label.insert(first, QLatin1Char('&'));
    return label;
}

bool QuenmiraMenuView::isExportedByQtDBusMenu()
{
    // Qt's tray icon, on a desktop with a StatusNotifierItem host, registers its menu (a
    // QDBusPlatformMenu) at /MenuBar on a connection of its own named after the item,
    // "org.kde.StatusNotifierItem-<pid>-<n>". Other exporters (a platform theme's own) register other
    // objects and read Qt's syntax; a widget tray registers nothing.
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 1; n <= 8; ++n) {
        const QDBusConnection connection(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(n));
        if (!connection.isConnected())
            continue;
        if (QObject *menu = connection.objectRegisteredAt(QStringLiteral("/MenuBar")))
            return qstrcmp(menu->metaObject()->className(), "QDBusPlatformMenu") == 0;
    }
    return false;
}

void QuenmiraMenuView::setLabelSyntax(LabelSyntax syntax)
{
    if (syntax == m_syntax)
        return;
    m_syntax = syntax;
    relabel(*m_root);
}

QKeySequence QuenmiraMenuView::shortcutShown(const QuenmiraMenuItem &item) const
{
    // A menu that the desktop's panel draws from the D-Bus copy never sees the keys pressed in it:
    // it shows no shortcut that would not work there.
    if (item.shortcut.isEmpty() || m_syntax == LabelSyntax::qtDBusMenu)
        return {};
    return QKeySequence(item.shortcut, QKeySequence::PortableText);
}

QAction *QuenmiraMenuView::actionForShortcut(QMenu *menu, const QKeySequence &keys)
{
    for (QAction *action : menu->actions()) {
        if (!action->isVisible() || !action->isEnabled())
            continue;
        if (action->menu()) {
            if (QAction *inner = actionForShortcut(action->menu(), keys))
                return inner;
        } else if (!action->shortcut().isEmpty() && action->shortcut() == keys) {
            return action;
        }
    }
    return nullptr;
}

bool QuenmiraMenuView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt matches a menu action's shortcut only in a window the menu is attached to, and the tray's
    // menu is attached to none: while it is open (it has the keyboard), the shortcuts it shows are
    // matched here, in it and in its submenus, and run as a click on the item would.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QMenu *>(watched))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier)
        return false; // the menu's own keys: arrows, Return, Escape, mnemonics
    QAction *action = actionForShortcut(m_menu.get(), QKeySequence(key->keyCombination()));
    if (!action)
        return false;
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    action->trigger();
    return true;
}

void QuenmiraMenuView::relabel(Level &level)
{
    for (const std::unique_ptr<Entry> &entry : level.entries) {
        if (entry->item.kind != QuenmiraMenuItem::Kind::separator)
            setText(*entry, entry->item.text);
        if (!entry->item.shortcut.isEmpty())
            entry->action->setShortcut(shortcutShown(entry->item));
        if (entry->children)
            relabel(*entry->children);
    }
}

void QuenmiraMenuView::setText(Entry &entry, const QString &text)
{
    if (entry.submenu)
        entry.submenu->setTitle(labelText(text, m_syntax));
    else
        entry.action->setText(labelText(text, m_syntax));
}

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
    update(*m_root, m_menu.get(), m_items);
    Q_EMIT rebuilt();
}

void QuenmiraMenuView::update(Level &level, QMenu *menu, const std::vector<QuenmiraMenuItem> &items)
{
    // Walk the new items against the shown entries in order: an entry further down with the same
    // identity is kept (the entries skipped to reach it are gone), an item without one is added.
    std::vector<std::unique_ptr<Entry>> &old = level.entries;
    std::vector<std::unique_ptr<Entry>> next;
    next.reserve(items.size());
    size_t cursor = 0;
    for (const QuenmiraMenuItem &item : items) {
        const QString id = identity(item);
        size_t match = cursor;
        while (match < old.size() && old[match]->identity != id)
            ++match;
        if (match < old.size()) {
            old.erase(old.begin() + qsizetype(cursor), old.begin() + qsizetype(match));
            std::unique_ptr<Entry> entry = std::move(old[cursor]);
            old.erase(old.begin() + qsizetype(cursor));
            apply(*entry, item);
            next.push_back(std::move(entry));
        } else {
            QAction *before = cursor < old.size() ? old[cursor]->action : nullptr;
            next.push_back(create(menu, item, before));
        }
    }
    old.clear(); // the rest is gone
    old = std::move(next);
}

std::unique_ptr<QuenmiraMenuView::Entry> QuenmiraMenuView::create(QMenu *menu, const QuenmiraMenuItem &item,
                                                                 QAction *before)
{
    auto entry = std::make_unique<Entry>();
    entry->identity = identity(item);
    switch (item.kind) {
    case QuenmiraMenuItem::Kind::separator:
        entry->action = new QAction(menu);
        entry->action->setSeparator(true);
        break;
    case QuenmiraMenuItem::Kind::submenu:
        entry->submenu = std::make_unique<QMenu>(menu);
        entry->submenu->installEventFilter(this);
        entry->submenu->setTitle(labelText(item.text, m_syntax));
        entry->children = std::make_unique<Level>();
        entry->action = entry->submenu->menuAction();
        break;
    case QuenmiraMenuItem::Kind::line:
    case QuenmiraMenuItem::Kind::toggle:
    case QuenmiraMenuItem::Kind::action:
        entry->action = new QAction(labelText(item.text, m_syntax), menu);
        entry->action->setEnabled(item.enabled);
        if (item.kind == QuenmiraMenuItem::Kind::toggle) {
            entry->action->setCheckable(true);
            entry->action->setChecked(item.checked);
        }
        if (!item.shortcut.isEmpty())
            entry->action->setShortcut(shortcutShown(item));
        if (item.action) {
            const QuenmiraMenuAction chosen = *item.action;
            connect(entry->action, &QAction::triggered, this, [this, chosen] {
                if (m_perform)
                    m_perform(chosen);
            });
        }
        break;
    }
    menu->insertAction(before, entry->action);
    entry->item = item;
    if (entry->submenu) {
        update(*entry->children, entry->submenu.get(), item.children);
        Q_EMIT submenuAdded(entry->submenu.get());
    }
    return entry;
}

void QuenmiraMenuView::apply(Entry &entry, const QuenmiraMenuItem &item)
{
    QAction *action = entry.action;
    if (entry.item.text != item.text)
        setText(entry, item.text);
    if (entry.item.enabled != item.enabled)
        action->setEnabled(item.enabled);
    if (entry.item.checked != item.checked)
        action->setChecked(item.checked);
    if (entry.submenu && entry.item.children != item.children)
        update(*entry.children, entry.submenu.get(), item.children);
    entry.item = item;
}

} // namespace quenmira
