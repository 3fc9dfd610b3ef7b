#pragma once

#include "core/LaunchAtLoginServing.h"

#include <QString>

namespace quenmira {

// Launch at login as an XDG autostart entry: <config home>/autostart/quenmira.desktop, which the
// desktop session starts at login. The entry counts as enabled unless the session was told to
// skip it (Hidden=true, or X-GNOME-Autostart-enabled=false); approval is never required.
class XdgAutostartLaunchAtLoginService final : public LaunchAtLoginServing
{
public:
    // configHome: $XDG_CONFIG_HOME (empty: unavailable); executable: the program the entry starts.
    XdgAutostartLaunchAtLoginService(QString configHome, QString executable);

    // $XDG_CONFIG_HOME, else ~/.config, and the running program.
    static XdgAutostartLaunchAtLoginService forCurrentUser();

    LaunchAtLoginStatus status() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    QString entryPath() const;
    // The autostart folder (for the "Allow Launch at Login…" opener).
    QString autostartDirectory() const;

    // The Exec value that starts executable: a bare program name as it is, a path always quoted,
    // with the desktop-entry escapes.
    static QString execValue(const QString &executable);
    // What the entry starts: "quenmira" when the running program is the quenmira found on the
    // search path (installed; the entry then keeps working when it is updated or moved), else the
    // running program's path.
    static QString autostartProgram(const QString &runningProgram, const QString &searchPath);

private:
    QString m_configHome;
    QString m_executable;
};

} // namespace quenmira
