#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace quenmira {

// Tells when the system's time zone setting may have changed, without looking at it again and
// again: the folder that holds the setting changed ("localtime", the link to the zone's file, or
// the older "timezone" was made, replaced or removed there), or the zone's file itself was
// written (a copy of it in place, or new rules for the zone). A change of anything else in that
// folder tells as well; it only costs asking the system for its zone once more.
class SystemTimeZoneWatcher : public QObject
{
    Q_OBJECT
public:
    // folder: where the setting lives (tests pass a folder of their own).
    explicit SystemTimeZoneWatcher(QString folder = QStringLiteral("/etc"), QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    // Watches the zone's file that "localtime" names now.
    void watchZoneFile();

    QString m_folder;
    QString m_zoneFile;
    QFileSystemWatcher m_watcher;
};

} // namespace quenmira
