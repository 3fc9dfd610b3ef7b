#include "core/ExcludedApplication.h"

#include "foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>

namespace quenmira {

namespace {

// Undoes the escapes a desktop-entry string value may hold (\s \n \t \r \\).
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

// The key/value pairs of the [Desktop Entry] group, or nothing when the file has no such group.
std::optional<QHash<QString, QString>> readDesktopEntryGroup(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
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

} // namespace

ExcludedApplication::ExcludedApplication(QString bundleIdentifier, QString displayName, QString applicationPath)
    : m_bundleIdentifier(std::move(bundleIdentifier))
    , m_displayName(std::move(displayName))
    , m_applicationPath(std::move(applicationPath))
{
}

QString ExcludedApplication::desktopFileId(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (parts.at(i) == u"applications")
            return parts.mid(i + 1).join(u'-');
    }
    return parts.isEmpty() ? QString() : parts.last();
}

std::optional<ExcludedApplication> ExcludedApplication::fromDesktopEntry(const QString &path, const QLocale &locale)
{
    const QString standardized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(standardized);
    if (!info.isFile() || info.suffix() != u"desktop")
        return std::nullopt;
    const auto entry = readDesktopEntryGroup(standardized);
    if (!entry || entry->value(QStringLiteral("Type")) != u"Application")
        return std::nullopt;

    const QString identifier = desktopFileId(standardized).trimmed();
    if (identifier.isEmpty())
        return std::nullopt;

    std::optional<QString> name;
    const QString localeName = locale.name(); // "ll_CC"
    const QString language = localeName.section(u'_', 0, 0);
    for (const QString &key : {QStringLiteral("Name[%1]").arg(localeName), QStringLiteral("Name[%1]").arg(language),
                               QStringLiteral("Name")}) {
        if (entry->contains(key)) {
            name = entry->value(key);
            break;
        }
    }
    return ExcludedApplication(identifier, name.value_or(info.completeBaseName()), standardized);
}

QJsonObject ExcludedApplication::toJson() const
{
    return QJsonObject{{QStringLiteral("bundleIdentifier"), m_bundleIdentifier},
                       {QStringLiteral("displayName"), m_displayName},
                       {QStringLiteral("applicationPath"), m_applicationPath}};
}

std::optional<ExcludedApplication> ExcludedApplication::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto identifier = json::string(o, u"bundleIdentifier");
    const auto name = json::string(o, u"displayName");
    const auto path = json::string(o, u"applicationPath");
    if (!identifier.present() || !name.present() || !path.present())
        return std::nullopt;
    return ExcludedApplication(identifier.value, name.value, path.value);
}

QByteArray ExcludedApplication::encodeList(const QList<ExcludedApplication> &applications)
{
    QJsonArray array;
    for (const ExcludedApplication &a : applications)
        array.append(a.toJson());
    return json::compact(array);
}

std::optional<QList<ExcludedApplication>> ExcludedApplication::decodeList(const QByteArray &data)
{
    const auto array = json::parseArray(data);
    if (!array)
        return std::nullopt;
    QList<ExcludedApplication> out;
    out.reserve(array->size());
    for (const QJsonValue &v : *array) {
        auto app = fromJson(v);
        if (!app)
            return std::nullopt;
        out.append(std::move(*app));
    }
    return out;
}

} // namespace quenmira
