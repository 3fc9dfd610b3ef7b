#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quenmira {

// One installed application, as its desktop entry describes it.
struct DesktopEntry
{
    QString id;             // desktop-file ID: the path below its applications folder, '/' -> '-'
    QString path;           // absolute path of the .desktop file
    QString name;           // Name in the index's locale, else the plain Name, else the file's base name
    QString startupWMClass; // StartupWMClass, empty when absent
    QString exec;           // Exec, empty when absent
    QString icon;           // Icon: a theme icon name or an absolute file, empty when absent
    bool noDisplay = false; // NoDisplay=true: installed, but not meant to be shown in menus
    bool hidden = false;    // Hidden=true: the user or the system marked it deleted

    bool operator==(const DesktopEntry &) const = default;
};

// The desktop entries of type Application found in a list of applications folders. A desktop-file ID
// found in an earlier folder hides the same ID in later ones (XDG precedence). Entries marked
// Hidden=true or NoDisplay=true are indexed like the others and carry the mark: a window still
// belongs to its application when the entry is kept out of menus (an application the user chose
// to exclude by its file must be found as frontmost). The index is read on first use and read
// again when one of the folders changed since.
class DesktopEntryIndex
{
public:
    explicit DesktopEntryIndex(QStringList applicationDirectories, QLocale locale = QLocale::system());

    // $XDG_DATA_HOME/applications (default ~/.local/share), then $XDG_DATA_DIRS/*/applications
    // (default /usr/local/share:/usr/share), in that order.
    static QStringList defaultApplicationDirectories(const QProcessEnvironment &environment);

    // The entry with this desktop-file ID; "name" and "name.desktop" both find "name.desktop".
    std::optional<DesktopEntry> entryForId(const QString &id);
    // The entry whose StartupWMClass equals the window's class or instance name, else the entry whose
    // ID (without ".desktop") equals one of them ignoring case.
    std::optional<DesktopEntry> entryForWindowClass(const QString &instanceName, const QString &className);
    // The entry whose Exec program resolves to this executable (symbolic links resolved on both sides).
    std::optional<DesktopEntry> entryForExecutable(const QString &executablePath);
    // Every indexed entry, in the order of the folders and, within one, of the file paths.
    const std::vector<DesktopEntry> &entries();

    // Parses one desktop file; nothing when it is unreadable, has no [Desktop Entry] group or is not
    // of type Application.
    static std::optional<DesktopEntry> readEntry(const QString &path, const QString &id, const QLocale &locale);
    // The program an Exec line runs: the first word after unquoting, skipping an "env VAR=value" prefix.
    static QString execProgram(const QString &exec);

private:
    void refreshIfChanged();
    QString resolvedExecutable(const DesktopEntry &entry);

    QStringList m_directories;
    QLocale m_locale;
    std::vector<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, QDateTime> m_stamps; // folder (and sub-folder) -> modification time at the last scan
    QHash<QString, QString> m_resolvedExec; // entry path -> canonical executable (empty: unresolvable)
    bool m_scanned = false;
};

} // namespace quenmira
