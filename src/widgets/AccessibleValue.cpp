/*
 * Stores a value text on a widget as a dynamic property and hands it to assistive tools through a
 * custom accessible interface. The first call to setAccessibleValue installs a factory, which
 * picks out its widgets by the presence of that property. The interface reads the property on each
 * query, so there is no second copy to keep in step.
 */
#include "widgets/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace quenmira {

namespace {

const char *const kValueProperty = "quenmiraAccessibleValue";

class ValueButtonAccessible : public QAccessibleWidget
{
public:
    explicit ValueButtonAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(kValueProperty).toString();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                return button->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
            // The generic widget interface does not report a button's check state, so it is added
            // here.
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                button->click();
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // isValid() accepts an empty value too; only a widget never given one is left to Qt's other
    // factories.
    if (widget && widget->property(kValueProperty).isValid())
        return new ValueButtonAccessible(widget);
    return nullptr;
}

} // namespace

void setAccessibleValue(QWidget *widget, const QString &value)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    // An unset property also reads as an empty string, so without isValid() a first empty value
    // would not be stored.
    if (widget->property(kValueProperty).toString() == value && widget->property(kValueProperty).isValid())
        return;
    widget->setProperty(kValueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString accessibleValue(const QWidget *widget)
{
    return widget->property(kValueProperty).toString();
}

} // namespace quenmira
