#include "platform/linux/SystemTimeZoneWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace quenmira {

SystemTimeZoneWatcher::SystemTimeZoneWatcher(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder))
{
    m_watcher.addPath(m_folder);
    watchZoneFile();
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchZoneFile();
        Q_EMIT changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        watchZoneFile();
        Q_EMIT changed();
    });
}

void SystemTimeZoneWatcher::watchZoneFile()
{
    // The watch follows the link to the file it names when made: a link replaced since names
    // another file, which is watched instead.
    const QString zoneFile = QFileInfo(QDir(m_folder).filePath(QStringLiteral("localtime"))).canonicalFilePath();
    const QStringList watched = m_watcher.files();
    if (zoneFile == m_zoneFile && watched.contains(zoneFile))
        return;
    if (watched.contains(m_zoneFile))
        m_watcher.removePath(m_zoneFile);
    m_zoneFile = zoneFile;
    if (!m_zoneFile.isEmpty())
        m_watcher.addPath(m_zoneFile);
}

} // namespace quenmira
