#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>

namespace quenmira::DesktopEntryFile {

// The key/value pairs of a desktop entry's [Desktop Entry] group, values unescaped (\s \n \t \r
// \\) and the first of a repeated key kept; nothing when the file cannot be read, is larger than
// 1 MiB or has no such group.
std::optional<QHash<QString, QString>> readMainGroup(const QString &path);

// Name[ll_CC], else Name[ll], else Name; nothing when the group has none of them.
std::optional<QString> localizedName(const QHash<QString, QString> &values, const QLocale &locale);

} // namespace quenmira::DesktopEntryFile
