#pragma once

#include <QString>

namespace quenmira {

// Compares the way a file browser orders names: runs of digits by their value, the rest without
// regard to case ("Sensor 2" before "Sensor 10"), independent of the process locale. Equal names
// compare 0.
int naturalCompare(const QString &a, const QString &b);

} // namespace quenmira
