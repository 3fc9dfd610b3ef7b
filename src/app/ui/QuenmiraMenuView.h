#pragma once

#include "app/QuenmiraMenuModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QKeySequence;
class QMenu;

namespace quenmira {

// Renders the tray menu's items into a QMenu and hands each chosen item's action to the handler.
// The items are recomputed from the inputs whenever invalidate() is called, and the QMenu is
// brought up to date on a later turn of the event loop (so an action never removes itself while it
// runs). The update is made in place: an item that stays keeps its QAction (and the Pause submenu
// its QMenu), only the properties that changed are set, and only items that appear or disappear are
// added or removed. A desktop showing the menu over D-Bus therefore hears of the one line that
// changed, and nothing is rebuilt or left behind.
class QuenmiraMenuView : public QObject
{
    Q_OBJECT
public:
    using InputsProvider = std::function<QuenmiraMenuInputs()>;
    using ActionHandler = std::function<void(QuenmiraMenuAction)>;

    QuenmiraMenuView(InputsProvider inputs, ActionHandler perform, QObject *parent = nullptr);
    ~QuenmiraMenuView() override;

    QMenu *menu() const { return m_menu.get(); }
    const std::vector<QuenmiraMenuItem> &items() const { return m_items; }

    // Schedules an update; several calls in one turn update once.
    void invalidate();
    // Updates the menu now when the items changed.
    void rebuild();

    // Who reads the menu's texts. Qt: its widgets, and the exporters that follow its mnemonic syntax
    // ('&' marks a mnemonic, "&&" is a literal '&'). Qt's own StatusNotifierItem exporter instead
    // turns only the first '&' of a text into dbusmenu's mnemonic mark '_' and passes the rest on,
    // so a second "&&" reaches the panel doubled, and a '_' of the text becomes a mnemonic there.
    // Under that exporter the items carry no shortcut either: the panel's popup keeps the keys.
    enum class LabelSyntax { qt, qtDBusMenu };
    void setLabelSyntax(LabelSyntax syntax);
    LabelSyntax labelSyntax() const { return m_syntax; }

    // The QAction text that shows text literally to a reader of that syntax.
    static QString labelText(const QString &text, LabelSyntax syntax);
    // Whether Qt's own exporter publishes this process's tray menu on the session bus.
    static bool isExportedByQtDBusMenu();

Q_SIGNALS:
    // The shown items changed.
    void rebuilt();
    // A submenu was created (the menu tracker follows it).
    void submenuAdded(QMenu *submenu);

protected:
    // While the menu is open, a shortcut that one of its items shows runs that item.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry;
    struct Level;
    void update(Level &level, QMenu *menu, const std::vector<QuenmiraMenuItem> &items);
    std::unique_ptr<Entry> create(QMenu *menu, const QuenmiraMenuItem &item, QAction *before);
    void apply(Entry &entry, const QuenmiraMenuItem &item);
    void setText(Entry &entry, const QString &text);
    void relabel(Level &level);
    QKeySequence shortcutShown(const QuenmiraMenuItem &item) const;
    static QAction *actionForShortcut(QMenu *menu, const QKeySequence &keys);

    InputsProvider m_inputs;
    ActionHandler m_perform;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<Level> m_root;
    std::vector<QuenmiraMenuItem> m_items;
    bool m_rebuildPending = false;
    bool m_built = false;
    LabelSyntax m_syntax = LabelSyntax::qt;
};

} // namespace quenmira
