/*
 * Builds excluded applications from desktop entries on disk and converts them to and from the
 * stored JSON. fromDesktopEntry() makes the path absolute and clean, reads the entry and derives
 * the ID from the path. fromJson() takes the stored strings as they are without looking at the
 * disk, so an application whose file has gone still loads. Lists are written and read element by
 * element through the single-object form.
 */
#include "core/ExcludedApplication.h"

#include "core/DesktopEntryFile.h"
#include "foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>

namespace quenmira {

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
    // Starts just above the file name and walks towards the root, so the nearest applications
    // folder wins: /usr/share/applications/kde/viewer.desktop gives kde-viewer.desktop.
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
    // The suffix comparison is case-sensitive, and isFile() also rules out a folder named like an
    // entry.
    if (!info.isFile() || info.suffix() != u"desktop")
        return std::nullopt;
    const auto entry = DesktopEntryFile::readMainGroup(standardized);
    // A missing Type reads as an empty string and is refused like any other type.
    if (!entry || entry->value(QStringLiteral("Type")) != u"Application")
        return std::nullopt;

    const QString identifier = desktopFileId(standardized).trimmed();
    if (identifier.isEmpty())
        return std::nullopt;

    const std::optional<QString> name = DesktopEntryFile::localizedName(*entry, locale);
    // completeBaseName() drops only the last extension, so org.example.Viewer.desktop falls back
    // to the name org.example.Viewer.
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
    // No array gives nothing, while an empty array gives an empty list, so a caller can tell the
    // two apart.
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
