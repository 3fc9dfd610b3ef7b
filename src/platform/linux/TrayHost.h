#pragma once

namespace quenmira {

// Whether a tray host is still there, asked without waiting on the host itself: a
// StatusNotifierWatcher on the session bus (asked of the bus daemon) or an owner of the screen's
// XEmbed tray selection (asked of the X server). Qt's QSystemTrayIcon::isSystemTrayAvailable()
// introspects the watcher synchronously once one is known, which stalls on a host that hangs.
bool trayHostPresent();

} // namespace quenmira
