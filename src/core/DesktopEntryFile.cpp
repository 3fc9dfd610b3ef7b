/*
 * Finds desktop entry files on disk and reads them. The environment gives an ordered list of
 * applications folders, pathForId() searches that list for an ID, readMainGroup() turns a file
 * into a key/value table, and localizedName() picks a name from that table. The functions share no
 * state, and the lookups report failure as an empty optional. The order of the folders carries
 * meaning, since an earlier one wins over a later one.
 */
#include "core/DesktopEntryFile.h"

#include "foundation/HomeFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace quenmira::DesktopEntryFile {

namespace {

QString unescapeValue(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 >= raw.size()) {
            out.append(c);
            continue;
        }
        // Advancing past the escaped character keeps it from being read again, so two backslashes
        // followed by n give a backslash and an n, not a line break.
        const QChar n = raw.at(++i);
        switch (n.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default: out.append(c).append(n); break;
        }
    }
    return out;
}

} // namespace

std::optional<QHash<QString, QString>> readMainGroup(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A desktop entry is a small text file; refuse anything unreasonably large.
    if (file.size() > 1024 * 1024)
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());

    QHash<QString, QString> values;
    bool inGroup = false;
    bool found = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (found && inGroup)
                break; // the main group is over
            inGroup = line == u"[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // Splits at the first '=', so "Exec=env A=B app" gives the key Exec and the value "env A=B
        // app". A result of -1 means no '=' and 0 means an empty key; both lines are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // Trimming comes before unescaping, so a space written as \s at either end of the value
        // survives.
        if (!values.contains(key))
            values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }
    // A group that is present but empty still gives a table, with nothing in it.
    if (!found)
        return std::nullopt;
    return values;
}

std::optional<QString> localizedName(const QHash<QString, QString> &values, const QLocale &locale)
{
    const QString localeName = locale.name(); // "ll_CC"
    const QString language = localeName.section(u'_', 0, 0);
    for (const QString &key : {QStringLiteral("Name[%1]").arg(localeName), QStringLiteral("Name[%1]").arg(language),
                               QStringLiteral("Name")}) {
        if (const auto it = values.constFind(key); it != values.constEnd())
            return *it;
    }
    return std::nullopt;
}

QStringList systemApplicationDirectories(const QProcessEnvironment &environment)
{
    QStringList dirs;
    QString dataDirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir))
            continue;
        // Cleaned before the comparison, so that /usr/share and /usr/share/ count as one folder.
        const QString apps = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!dirs.contains(apps))
            dirs.append(apps);
    }
    return dirs;
}

QStringList applicationDirectories(const QProcessEnvironment &environment)
{
    QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    // A relative XDG_DATA_HOME is treated as unset. When no home folder is found either, the list
    // holds the system folders only.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        const QString home = homeFolderFor(environment.value(QStringLiteral("HOME")));
        dataHome = home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
    }
    QStringList dirs;
    if (!dataHome.isEmpty())
        dirs.append(QDir::cleanPath(dataHome + QStringLiteral("/applications")));
    for (const QString &dir : systemApplicationDirectories(environment)) {
        if (!dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs;
}

std::optional<QString> pathForId(const QString &id, const QStringList &applicationDirectories)
{
    // An ID is a flattened path and holds no '/'; one that did could lead out of the folder it is
    // appended to.
    if (id.isEmpty() || id.contains(u'/'))
        return std::nullopt;
    // Each folder is finished, sub-folders included, before the next begins, so a nested match in
    // an earlier folder beats a direct one in a later folder.
    for (const QString &dir : applicationDirectories) {
        const QString root = QDir::cleanPath(dir);
        // Most entries lie directly in their folder.
        const QString direct = root + u'/' + id;
        if (QFileInfo(direct).isFile())
            return direct;
        // An ID with '-' may name a file in a sub-folder ("kde-viewer.desktop" is kde/viewer.desktop).
        if (!id.contains(u'-'))
            continue;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QDir(root).relativeFilePath(path).replace(u'/', u'-') == id)
                return path;
        }
    }
    return std::nullopt;
}

} // namespace quenmira::DesktopEntryFile
