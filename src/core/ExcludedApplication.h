#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace quenmira {

// An application that turns the effects off while it is frontmost. On this system an application
// is its desktop entry: the bundle identifier is the desktop-file ID ("org.example.Viewer.desktop"),
// the display name the entry's Name, the path the entry's file path.
class ExcludedApplication
{
public:
    ExcludedApplication(QString bundleIdentifier, QString displayName, QString applicationPath);

    const QString &bundleIdentifier() const { return m_bundleIdentifier; }
    const QString &displayName() const { return m_displayName; }
    const QString &applicationPath() const { return m_applicationPath; }
    const QString &id() const { return m_bundleIdentifier; }

    bool operator==(const ExcludedApplication &) const = default;

    // Reads the desktop entry at path. Nothing when the path is not a readable desktop entry of
    // type Application, or its ID is empty after trimming. The name is the entry's Name in the
    // given locale (Name[ll_CC], then Name[ll]), else its plain Name, else the file name without
    // its extension.
    static std::optional<ExcludedApplication> fromDesktopEntry(const QString &path,
                                                               const QLocale &locale = QLocale::system());

    // The desktop-file ID of the entry at path: its path below the nearest enclosing
    // "applications" folder with '/' replaced by '-', or its file name when there is none.
    static QString desktopFileId(const QString &path);

    // Stored form: {"bundleIdentifier", "displayName", "applicationPath"}, all required strings;
    // other members are ignored.
    QJsonObject toJson() const;
    static std::optional<ExcludedApplication> fromJson(const QJsonValue &value);

    // A JSON array of the stored form. Decoding fails as a whole when any element fails.
    static QByteArray encodeList(const QList<ExcludedApplication> &applications);
    static std::optional<QList<ExcludedApplication>> decodeList(const QByteArray &data);

private:
    QString m_bundleIdentifier;
    QString m_displayName;
    QString m_applicationPath;
};

} // namespace quenmira
