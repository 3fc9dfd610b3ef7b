#pragma once

#include <QByteArray>

namespace quenmira {

// Whether an X connection to the named display (empty: $DISPLAY) opens; it is closed again at once.
bool canOpenX11Display(const QByteArray &name = {});

} // namespace quenmira
