#include "app/TrayIconKind.h"

namespace quenmira {

std::optional<TrayIconKind> chooseTrayIconKind(const TrayHosts &hosts, bool statusNotifierItems)
{
    if (!statusNotifierItems)
        return hosts.xembedTray != 0 ? TrayIconKind::xembed : TrayIconKind::none;
    if (!hosts.statusNotifierHost)
        return std::nullopt;
    if (*hosts.statusNotifierHost)
        return TrayIconKind::statusNotifierItem;
    return hosts.xembedTray != 0 ? TrayIconKind::xembed : TrayIconKind::none;
}

} // namespace quenmira
