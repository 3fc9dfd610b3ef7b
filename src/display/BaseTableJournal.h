#pragma once

#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "foundation/RuntimeFolder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace quenmira {

// Keeps each connected display's base table in a small file of the private runtime folder, so
// that a process that ended without giving the tables back (a crash, SIGKILL, the session dying)
// does not take its own scaled table for the base at the next start, and a display that comes
// back still dimmed gets its base back.
//
// One file per display: its key is the scope (the X display), the display ID and the hardware
// identity, so two displays with one identity keep a base each. The engine saves a base before it
// writes a scaled table onto the display; a save is durable when it returns (written, flushed,
// renamed into place). The files are read once, at construction, and mirrored in memory.
//
// A base saved under another name of the same X display (an earlier version named the scope after
// the display name as it was typed) is moved under this scope at construction, unless this scope
// already keeps one for that display.
class BaseTableJournal
{
public:
    // folder: where the files live; nothing keeps nothing and fails every save.
    // scope: what sets this process's displays apart from another X server's in the same folder.
    // isSameDisplay: whether a scope found in a file names this scope's X display too (nothing:
    // only the scope itself does).
    explicit BaseTableJournal(std::optional<RuntimeFolder> folder, QString scope = QString(),
                              std::function<bool(const QString &recordedScope)> isSameDisplay = {});
    virtual ~BaseTableJournal() = default;
    BaseTableJournal(const BaseTableJournal &) = delete;
    BaseTableJournal &operator=(const BaseTableJournal &) = delete;

    bool isAvailable() const { return m_folder.has_value(); }
    const std::optional<RuntimeFolder> &folder() const { return m_folder; }

    // The saved base of the display, or nothing.
    virtual std::optional<DisplayTransferTable> load(const QuenmiraDisplay &display) const;
    // Saves the display's base durably. Returns false (with the reason in *why) when it could not;
    // a base equal to the one already saved is not written again.
    virtual bool save(const QuenmiraDisplay &display, const DisplayTransferTable &table, QString *why = nullptr);
    virtual void remove(const QuenmiraDisplay &display);
    // Whether any base is saved for the display (no file access).
    bool contains(const QuenmiraDisplay &display) const;

    // The file that keeps the display's base.
    static QString fileNameFor(const QString &scope, uint32_t displayID, const QString &hardwareIdentity);

    // Whether current is base with every channel multiplied by one factor of at most 1, each
    // entry within tolerance: what this program leaves on a display it had dimmed.
    static bool isScaledCopy(const DisplayTransferTable &current, const DisplayTransferTable &base, double tolerance);

private:
    QString fileNameFor(const QuenmiraDisplay &display) const;
    void readFiles();
    void removeEarlierFiles(const QString &name);

    std::optional<RuntimeFolder> m_folder;
    QString m_scope;
    std::function<bool(const QString &)> m_isSameDisplay;
    std::map<QString, DisplayTransferTable> m_tables; // by file name
    // Files under another name of this display whose base could not be moved under this scope:
    // they go when the base they hold is replaced or removed. By this scope's file name.
    std::map<QString, QStringList> m_earlierFiles;
};

} // namespace quenmira
