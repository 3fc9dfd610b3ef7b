/*
 * Resolves the home folder and the config and cache folders, reading the environment again at each
 * call. An XDG variable takes precedence over a path built under the home, and $HOME over the
 * password database.
 */
#include "foundation/HomeFolder.h"

#include <QDir>
#include <QFile>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace quenmira {

namespace {

QString underHome(const QString &name)
{
    const QString home = homeFolder();
    // An empty home must stay empty; joined with the name it would give a path at the root, such
    // as "/.config".
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QLatin1Char('/') + name);
}

QString baseFolder(const char *variable, const QString &otherwise)
{
    const QString base = qEnvironmentVariable(variable);
    if (!base.isEmpty() && QDir::isAbsolutePath(base))
        return QDir::cleanPath(base);
    return otherwise;
}

} // namespace

QString homeFolder()
{
    return homeFolderFor(qEnvironmentVariable("HOME"));
}

QString homeFolderFor(const QString &home)
{
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, hence the separate
    // check. The strings of entry point into buffer, so the path is converted to a QString before
    // returning.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && QDir::isAbsolutePath(QFile::decodeName(found->pw_dir)))
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    return QString();
}

QString configHome()
{
    return baseFolder("XDG_CONFIG_HOME", underHome(QStringLiteral(".config")));
}

QString cacheHome()
{
    return baseFolder("XDG_CACHE_HOME", defaultCacheHome());
}

QString defaultCacheHome()
{
    return underHome(QStringLiteral(".cache"));
}

} // namespace quenmira
