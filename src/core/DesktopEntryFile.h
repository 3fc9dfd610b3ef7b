#pragma once

#include <QHash>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenmira::DesktopEntryFile {

// The key/value pairs of a desktop entry's [Desktop Entry] group, values unescaped (\s \n \t \r
// \\) and the first of a repeated key kept; nothing when the file cannot be read, is larger than
// 1 MiB or has no such group.
std::optional<QHash<QString, QString>> readMainGroup(const QString &path);

// Name[ll_CC], else Name[ll], else Name; nothing when the group has none of them.
std::optional<QString> localizedName(const QHash<QString, QString> &values, const QLocale &locale);

// The applications folders of the XDG data directories: $XDG_DATA_HOME/applications (default
// ~/.local/share, the home as homeFolderFor() gives it), then $XDG_DATA_DIRS/*/applications (default /usr/local/share:/usr/share), in
// that order of precedence, without repeats; relative entries are ignored.
QStringList applicationDirectories(const QProcessEnvironment &environment);
// The same without the user's own folder: the system-wide ones of $XDG_DATA_DIRS only.
QStringList systemApplicationDirectories(const QProcessEnvironment &environment);

// The file of the entry with a desktop-file ID in the first of the folders that has it (the ID is
// the path below its folder with '/' written as '-'); nothing when none has it.
std::optional<QString> pathForId(const QString &id, const QStringList &applicationDirectories);

} // namespace quenmira::DesktopEntryFile
