#pragma once

#include <QString>

namespace quenmira {

// What sets one X display's runtime files (the saved base tables, the instance lock) apart from
// another's in the same folder: the machine (a fallback folder may sit in a home shared between
// machines) and the X display, whatever spelling of its name the process was started with, so
// that ":0", ":0.1" and "unix:0" find the same files.
class DisplayScope
{
public:
    DisplayScope() = default;
    // machineHostName: this machine's name; displayName: the X display as given (":0.0", "unix:0").
    DisplayScope(const QString &machineHostName, const QString &displayName);

    // The scope in file-name characters: the machine, '_', the canonical display name, with every
    // character outside [A-Za-z0-9._-] made a '_' (":0" on machine "box" is "box__0").
    const QString &name() const { return m_name; }

    // Whether recordedScope names this display: its current name, or the name an earlier version
    // gave it, which kept the display name as it was typed ("box__0.0", "box_unix_0").
    bool covers(const QString &recordedScope) const;

    // One spelling per X display, as libxcb reads a display name ([protocol/]host:N[.screen]):
    // ":N" for a display of this machine (empty host, "unix" or "localhost", any screen number or
    // protocol prefix), "host:N" with the host in lower case for another host's. A name that is
    // not an X display name comes back as given.
    static QString canonicalDisplayName(const QString &displayName);

    // The screen number of a display name read the same way (":0.1" is 1); 0 where it names none
    // or is not an X display name.
    static int screenNumber(const QString &displayName);

    // The scope of the display name as typed, without canonicalising it: how earlier versions
    // named the journal and the lock.
    static QString spelledScope(const QString &machineHostName, const QString &displayName);

private:
    QString m_machinePrefix; // the machine in file-name characters, then '_'
    QString m_canonicalDisplay; // canonicalDisplayName in file-name characters
    QString m_name;
};

} // namespace quenmira
