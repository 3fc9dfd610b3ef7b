#include "core/DesktopEntryFile.h"

#include <QFile>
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
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (!values.contains(key))
            values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }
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

} // namespace quenmira::DesktopEntryFile
