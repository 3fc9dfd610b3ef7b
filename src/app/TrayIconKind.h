#pragma once

#include <cstdint>
#include <optional>

namespace quenmira {

// How Quenmira's icon is shown in the desktop's tray.
enum class TrayIconKind {
    none,               // no tray shows it
    statusNotifierItem, // registered with the StatusNotifierWatcher, drawn by its host
    xembed,             // a small window of its own, docked in the XEmbed tray
};

// The tray hosts the desktop has.
struct TrayHosts {
    // Whether a StatusNotifier host is registered; std::nullopt while the session bus has not said.
    std::optional<bool> statusNotifierHost;
    // The XEmbed tray's window, 0 when there is none.
    std::uint32_t xembedTray = 0;

    friend bool operator==(const TrayHosts &, const TrayHosts &) = default;
};

// The kind the icon takes among hosts: a StatusNotifierItem while a StatusNotifier host is there
// (a panel with both kinds of tray shows those), else docked in the XEmbed tray, else none.
// statusNotifierItems: false once the icon could not be made as a StatusNotifierItem in this run,
// which leaves the XEmbed tray. std::nullopt while the bus has not said whether a StatusNotifier
// host is there, which would take the icon before an XEmbed tray: the icon stays as it is.
std::optional<TrayIconKind> chooseTrayIconKind(const TrayHosts &hosts, bool statusNotifierItems);

} // namespace quenmira
