#pragma once

#include "app/QuenmiraMenuModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace quenmira {

// Renders the tray menu's items into a QMenu and hands each chosen item's action to the handler.
// The items are recomputed from the inputs whenever invalidate() is called; the QMenu is rebuilt on
// a later turn of the event loop (so an action never deletes itself while it runs) and only when the
// items differ from those shown.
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

    // Schedules a rebuild; several calls in one turn rebuild once.
    void invalidate();
    // Rebuilds now when the items changed.
    void rebuild();

Q_SIGNALS:
    void rebuilt();

private:
    void fill(QMenu *menu, const std::vector<QuenmiraMenuItem> &items);

    InputsProvider m_inputs;
    ActionHandler m_perform;
    std::unique_ptr<QMenu> m_menu;
    std::vector<QuenmiraMenuItem> m_items;
    bool m_rebuildPending = false;
    bool m_built = false;
};

} // namespace quenmira
