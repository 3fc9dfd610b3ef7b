#pragma once

#include "display/DisplayTransferTable.h"

#include <QString>

#include <optional>

namespace quenmira {

// Keeps each display's base table in a small file per hardware identity, so that a process that
// ended without giving the tables back (a crash, SIGKILL, the session dying) does not take its own
// scaled table for the base at the next start. Files live in a per-user runtime folder
// ($XDG_RUNTIME_DIR/quenmira), are written atomically, and only when a base is taken or changes.
class BaseTableJournal
{
public:
    // directory: where the files live; empty keeps nothing.
    explicit BaseTableJournal(QString directory);

    // $XDG_RUNTIME_DIR/quenmira, or empty when there is no usable runtime folder.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }

    // The saved base of the display, or nothing when none is saved or the file is unusable.
    std::optional<DisplayTransferTable> load(const QString &hardwareIdentity) const;
    // Returns false (and logs) when the file could not be written.
    bool save(const QString &hardwareIdentity, const DisplayTransferTable &table);
    void remove(const QString &hardwareIdentity);

    // Whether current is base with every channel multiplied by one factor of at most 1, each
    // entry within tolerance: what this program leaves on a display it had dimmed.
    static bool isScaledCopy(const DisplayTransferTable &current, const DisplayTransferTable &base, double tolerance);

private:
    QString pathFor(const QString &hardwareIdentity) const;
    QString m_directory;
};

} // namespace quenmira
