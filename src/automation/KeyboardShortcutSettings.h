#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quenmira {

// The desktop's keyboard-shortcut settings, where a user binds a key to a quenmiractl command:
// found through the desktop entries of the known settings panels and started from their Exec line.
namespace KeyboardShortcutSettings {

// Desktop-file ids, in the order they are tried: GNOME, KDE Plasma, Xfce, Cinnamon, MATE.
QStringList knownEntries();

// The first known entry installed in one of the folders (default: the XDG applications folders).
std::optional<QString> find(const std::optional<QStringList> &applicationDirs = std::nullopt);

// The program and arguments of an entry's Exec line without its field codes; empty when the entry
// has none or cannot be read.
QStringList command(const QString &entryPath);

// Starts the entry's command detached; false when it has none or it could not be started.
bool open(const QString &entryPath);

} // namespace KeyboardShortcutSettings

} // namespace quenmira
