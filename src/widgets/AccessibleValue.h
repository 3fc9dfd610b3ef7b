#pragma once

#include <QString>

class QWidget;

namespace quenmira {

// Gives a button an accessibility value text ("Selected", "Expanded", …) that assistive tools read
// beside its name, and announces each change. The widget keeps its name, role and press action.
void setAccessibleValue(QWidget *widget, const QString &value);
QString accessibleValue(const QWidget *widget);

} // namespace quenmira
