/*
 * Locates a desktop's keyboard settings panel through its desktop entry and launches it. The
 * search accepts an entry only if command(), the parser the launch also uses, gets a program from
 * it. Nothing is cached: open() reads the entry again, so it returns false when the file has
 * disappeared since the search.
 */
#include "automation/KeyboardShortcutSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace quenmira::KeyboardShortcutSettings {

QStringList knownEntries()
{
    return {QStringLiteral("gnome-keyboard-panel.desktop"), QStringLiteral("kcm_keys.desktop"),
            QStringLiteral("xfce4-keyboard-settings.desktop"), QStringLiteral("cinnamon-settings-keyboard.desktop"),
            QStringLiteral("mate-keybinding.desktop")};
}

std::optional<QString> find(const std::optional<QStringList> &applicationDirs)
{
    const QStringList dirs = applicationDirs ? *applicationDirs
                                             : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // The ids form the outer loop, so their order outranks that of the folders: the first id in
    // the last folder wins over the second id in the first folder.
    for (const QString &id : knownEntries())
        for (const QString &dir : dirs) {
            const QFileInfo entry(QDir(dir).filePath(id));
            if (entry.isFile() && !command(entry.filePath()).isEmpty())
                return entry.filePath();
        }
    return std::nullopt;
}

QStringList command(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those of an entry's extra actions, can have Exec lines of
            // their own, which must not be taken for the main one.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QLatin1String("Exec=")))
            continue;
        // Five characters is the length of "Exec=". For example, "Exec=panel keyboard %U" gives
        // "panel" and "keyboard".
        QStringList parts = QProcess::splitCommand(line.mid(5));
        // Field codes (%f, %U, %i, …) stand for files and icons this launch does not pass.
        parts.removeIf([](const QString &part) { return part.size() == 2 && part.startsWith(QLatin1Char('%')); });
        return parts;
    }
    return {};
}

bool open(const QString &entryPath)
{
    const QStringList parts = command(entryPath);
    if (parts.isEmpty())
        return false;
    return QProcess::startDetached(parts.first(), parts.mid(1));
}

} // namespace quenmira::KeyboardShortcutSettings
