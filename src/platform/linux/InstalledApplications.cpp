/*
 * Lists the applications known from desktop entries, either directly with read() or through a
 * provider that does the same on a pool thread. The provider posts the finished list to the
 * application object's thread, where the answer callback runs.
 */
#include "platform/linux/InstalledApplications.h"

#include "platform/linux/DesktopEntryIndex.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <QThreadPool>

namespace quenmira::InstalledApplications {

QList<InstalledApplication> read(const QStringList &applicationDirectories, const QLocale &locale)
{
    DesktopEntryIndex index(applicationDirectories, locale);
    QList<InstalledApplication> applications;
    for (const DesktopEntry &entry : index.entries())
        applications.append({entry.id, entry.name, entry.icon, entry.path, entry.noDisplay, entry.hidden});
    return applications;
}

ApplicationChooserModel::Provider provider(QStringList applicationDirectories, QLocale locale)
{
    // The environment is consulted once, when the provider is made; later changes to it do not
    // alter the folders.
    if (applicationDirectories.isEmpty())
        applicationDirectories = DesktopEntryIndex::defaultApplicationDirectories(QProcessEnvironment::systemEnvironment());
    return [applicationDirectories, locale](std::function<void(QList<InstalledApplication>)> answer) {
        // Reading a few hundred small files is still file I/O: not on the main thread.
        QPointer<QCoreApplication> application(QCoreApplication::instance());
        // The task holds copies of the folders, locale and callback, since it can outlive the call
        // that queued it.
        QThreadPool::globalInstance()->start([applicationDirectories, locale, answer, application] {
            QList<InstalledApplication> applications = read(applicationDirectories, locale);
            // With the application object gone there is no event loop to post to, and the callback
            // is not called.
            if (application) {
                QMetaObject::invokeMethod(
                    application.data(), [answer, applications = std::move(applications)] { answer(applications); },
                    Qt::QueuedConnection);
            }
        });
    };
}

} // namespace quenmira::InstalledApplications
