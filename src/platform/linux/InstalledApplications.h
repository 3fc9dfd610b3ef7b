#pragma once

#include "settingswindows/advancedsettings/ApplicationChooserModel.h"

#include <QLocale>
#include <QStringList>

namespace quenmira::InstalledApplications {

// The applications of the desktop entries in the applications folders (XDG precedence: an ID of an
// earlier folder hides the same ID in later ones), with their marks; reads the folders.
QList<InstalledApplication> read(const QStringList &applicationDirectories, const QLocale &locale);

// A provider for the chooser: reads on a worker thread and answers on the main thread. Empty
// folders: the XDG applications folders of this process's environment.
ApplicationChooserModel::Provider provider(QStringList applicationDirectories = {},
                                           QLocale locale = QLocale::system());

} // namespace quenmira::InstalledApplications
