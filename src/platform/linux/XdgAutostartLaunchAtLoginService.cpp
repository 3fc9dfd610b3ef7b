/*
 * Switches launch at login on and off by writing or removing one desktop entry, and reads the
 * state back from that file. Nothing is cached: status() looks at the file on each call, so
 * changes made elsewhere show up. forCurrentUser() chooses the program through autostartProgram(),
 * and registerItem() passes it through execValue() into the Exec line. registerItem() and
 * unregisterItem() return nothing on success and a text describing the failure otherwise.
 */
#include "platform/linux/XdgAutostartLaunchAtLoginService.h"

#include "foundation/HomeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace quenmira {

namespace {

const QString kEntryName = QStringLiteral("quenmira.desktop");

// Value of key in the [Desktop Entry] group, or nothing.
std::optional<QString> desktopEntryValue(const QByteArray &content, const QString &key)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches matching off again, so the same key in an action
            // group is passed over.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first "=" separates, so "Exec = a=b" gives "a=b". A line without "=" or with
        // nothing before it is skipped, and the first match wins.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

XdgAutostartLaunchAtLoginService::XdgAutostartLaunchAtLoginService(QString configHome, QString executable)
    : m_configHome(std::move(configHome)), m_executable(std::move(executable))
{
}

XdgAutostartLaunchAtLoginService XdgAutostartLaunchAtLoginService::forCurrentUser()
{
    return XdgAutostartLaunchAtLoginService(
        quenmira::configHome(), autostartProgram(QCoreApplication::applicationFilePath(), qEnvironmentVariable("PATH")));
}

QString XdgAutostartLaunchAtLoginService::autostartProgram(const QString &runningProgram, const QString &searchPath)
{
    // Resolving links lets a link on the search path count as the program it points to. The result
    // is empty when the file does not exist, and the path is then used as given.
    const QString running = QFileInfo(runningProgram).canonicalFilePath();
    if (running.isEmpty())
        return runningProgram;
    for (const QString &dir : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A relative folder depends on the current directory, which need not be the same at login.
        if (QDir::isRelativePath(dir))
            continue;
        const QFileInfo candidate(dir + QStringLiteral("/quenmira"));
        // With "/usr/bin:/opt/q" and the program running from /opt/q/quenmira, a different
        // quenmira in /usr/bin ends the search, and the full path is returned.
        if (candidate.isFile() && candidate.isExecutable())
            // The first quenmira on the path is the one a bare name starts.
            return candidate.canonicalFilePath() == running ? QStringLiteral("quenmira") : runningProgram;
    }
    return runningProgram;
}

QString XdgAutostartLaunchAtLoginService::autostartDirectory() const
{
    // Without a config folder the path stays empty; otherwise it would become "/autostart" at the
    // file system root.
    return m_configHome.isEmpty() ? QString() : m_configHome + QStringLiteral("/autostart");
}

QString XdgAutostartLaunchAtLoginService::entryPath() const
{
    return m_configHome.isEmpty() ? QString() : autostartDirectory() + QLatin1Char('/') + kEntryName;
}

LaunchAtLoginStatus XdgAutostartLaunchAtLoginService::status() const
{
    if (m_configHome.isEmpty() || m_executable.isEmpty())
        return LaunchAtLoginStatus::unavailable;
    QFile file(entryPath());
    if (!file.exists())
        return LaunchAtLoginStatus::disabled;
    // The entry exists but cannot be read, so neither enabled nor disabled could be claimed.
    if (!file.open(QIODevice::ReadOnly))
        return LaunchAtLoginStatus::unavailable;
    const QByteArray content = file.readAll();
    // A missing key compares unequal, so an entry with neither key counts as enabled. The
    // comparison is case-sensitive: "True" does not hide the entry.
    if (desktopEntryValue(content, QStringLiteral("Hidden")) == QLatin1String("true"))
        return LaunchAtLoginStatus::disabled;
    if (desktopEntryValue(content, QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return LaunchAtLoginStatus::disabled;
    return LaunchAtLoginStatus::enabled;
}

QString XdgAutostartLaunchAtLoginService::execValue(const QString &executable)
{
    // A slash is not in the set, so every path takes the quoted form below.
    static const QRegularExpression bareName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (bareName.match(executable).hasMatch())
        return executable;
    // Inside a quoted argument ", `, $ and \ are escaped with a backslash; then the string-value
    // rules escape every backslash again, and % is doubled for the field-code rules.
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // This must follow the loop so that the backslashes added there are doubled too. For
    // /opt/a$b/50% the loop gives /opt/a\$b/50%, this step /opt/a\\$b/50% and the next
    // /opt/a\\$b/50%%. A backslash in the path itself ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QString> XdgAutostartLaunchAtLoginService::registerItem()
{
    if (m_configHome.isEmpty())
        return QStringLiteral("Launch at login is unavailable: no home folder is known.");
    if (m_executable.isEmpty())
        return QStringLiteral("Launch at login is unavailable: the location of Quenmira is unknown.");
    if (!QDir().mkpath(autostartDirectory()))
        return QStringLiteral("Could not create the folder %1.").arg(autostartDirectory());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves an existing entry as it was.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write %1: %2").arg(entryPath(), file.errorString());
    // The whole entry is replaced, which also drops a Hidden=true left in the old one. arg() does
    // not scan the inserted value again, so percent signs in the path survive.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quenmira\n"
                                         "Comment=A gentler screen for your evenings.\n"
                                         "Exec=%1\n"
                                         "Icon=quenmira\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(m_executable));
    file.write(entry.toUtf8());
    // A failed write() above also makes commit() fail, so this one check covers both.
    if (!file.commit())
        return QStringLiteral("Could not write %1: %2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostartLaunchAtLoginService::unregisterItem()
{
    if (m_configHome.isEmpty())
        return QStringLiteral("Launch at login is unavailable: no home folder is known.");
    QFile file(entryPath());
    // A missing entry already is the wanted state, so a repeated call succeeds.
    if (file.exists() && !file.remove())
        return QStringLiteral("Could not remove %1: %2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

} // namespace quenmira
