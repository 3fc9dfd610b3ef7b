#pragma once

#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "foundation/RuntimeFolder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenmira {

// How a table the engine writes is made from a display's base: every entry of each channel
// multiplied by that channel's scale (DisplayTransferTable::applyingChannelScales).
struct TableScaling {
    double red = 1;
    double green = 1;
    double blue = 1;

    bool operator==(const TableScaling &) const = default;
};

// Keeps each connected display's base table in a small file of a private folder, so that a process
// that ended without giving the tables back (a crash, SIGKILL, the session dying) does not take its
// own scaled table for the base at the next start, and a display that comes back still dimmed gets
// its base back.
//
// Beside the base, the journal records the scalings of the tables the engine last wrote or is about
// to write onto the display: only a table that is the base under one of them, within the rounding of
// a 16-bit ramp, counts as this program's leftover. Anything else was put there by someone else (or
// by a new X server) and is left alone.
//
// One file per display: its key is the scope (the X display), the display ID and the hardware
// identity, so two displays with one identity keep a base each. The engine saves before it writes a
// scaled table onto the display, every frame of a fade included, and a save is visible to the next
// process when it returns. A new base is written to a new file renamed into place and flushed to the
// disk, with the scalings of that moment. The scalings of every later save go to a small record file
// beside it (the same name ending in ".written"), held open and overwritten in place by one short
// write, without a rename or a flush: they matter only while the X server that shows the tables
// runs, which ends with the machine too. The record names the base it belongs to and carries a
// checksum: a record of another base (the process ended between the two writes) leaves the base
// file's scalings in force, and a garbled one counts as no record at all, as in a file of an earlier
// version. The files are read once, at construction, and mirrored in memory.
//
// A base saved under another name of the same X display (an earlier version named the scope after
// the display name as it was typed), or in a folder where an earlier version kept its files, is
// moved under this scope and into this folder at construction, unless this scope already keeps one
// for that display.
class BaseTableJournal
{
public:
    // folder: where the files live; nothing keeps nothing and fails every save.
    // scope: what sets this process's displays apart from another X server's in the same folder.
    // isSameDisplay: whether a scope found in a file names this scope's X display too (nothing:
    // only the scope itself does).
    // earlierFolders: where earlier versions kept their files; only this X display's are taken.
    explicit BaseTableJournal(std::optional<RuntimeFolder> folder, QString scope = QString(),
                              std::function<bool(const QString &recordedScope)> isSameDisplay = {},
                              std::vector<RuntimeFolder> earlierFolders = {});
    virtual ~BaseTableJournal() = default;
    BaseTableJournal(const BaseTableJournal &) = delete;
    BaseTableJournal &operator=(const BaseTableJournal &) = delete;

    // The folder of the journal: <home>/.local/state/quenmira/journal, home being $HOME (else the
    // password database's). Neither $XDG_RUNTIME_DIR nor the XDG base folders take part: they
    // differ between a desktop session, ssh, su and sudo, and every start of this user on a display
    // must find what an earlier one left.
    static QString folderPath();
    // Where earlier versions kept the files: the runtime folder of this environment, this user's
    // usual runtime folder (/run/user/<uid>/quenmira) and the fallback runtime folder.
    static QStringList earlierFolderPaths();
    // The journal's folder (created with its parents), else the given folder when it cannot be
    // used (logged); and those of the earlier folders that exist and pass the checks.
    static std::pair<std::optional<RuntimeFolder>, std::vector<RuntimeFolder>>
    openFolders(const QString &path, const QStringList &earlierPaths, std::optional<RuntimeFolder> otherwise);

    bool isAvailable() const { return m_folder.has_value(); }
    const std::optional<RuntimeFolder> &folder() const { return m_folder; }

    // The saved base of the display, or nothing.
    virtual std::optional<DisplayTransferTable> load(const QuenmiraDisplay &display) const;
    // Saves the display's base with the scalings of the tables it may show from now on (the one
    // last written and the one about to be written). Returns false (with the reason in *why) when
    // it could not; what is already saved is not written again.
    virtual bool save(const QuenmiraDisplay &display, const DisplayTransferTable &base,
                      const std::vector<TableScaling> &written, QString *why = nullptr);
    virtual void remove(const QuenmiraDisplay &display);
    // Whether any base is saved for the display (no file access).
    bool contains(const QuenmiraDisplay &display) const;

    // What an earlier run of this program left on the display: its saved base and the scaling of
    // the table it shows. Nothing when current is the base itself or not a table of this program.
    struct Leftover {
        DisplayTransferTable base;
        TableScaling scaling;
    };
    std::optional<Leftover> leftoverOn(const QuenmiraDisplay &display, const DisplayTransferTable &current) const;

    // The file that keeps the display's base.
    static QString fileNameFor(const QString &scope, uint32_t displayID, const QString &hardwareIdentity);
    // The record file beside the base file name.
    static QString recordNameFor(const QString &fileName);

    // The first of the scalings under which base gives current, every entry within the rounding of
    // a 16-bit ramp.
    static std::optional<TableScaling> matchingScaling(const DisplayTransferTable &current, const DisplayTransferTable &base,
                                                       const std::vector<TableScaling> &written);
    // For a file of an earlier version, which recorded no scalings: the scaling when current is base
    // with one factor per channel, each at most 1 and neither green's nor blue's above red's (as
    // every level gives them), every entry within the rounding of a 16-bit ramp.
    static std::optional<TableScaling> levelScaling(const DisplayTransferTable &current, const DisplayTransferTable &base);

private:
    struct Entry {
        DisplayTransferTable base;
        // Absent in a file of an earlier version, or when its record is garbled.
        std::optional<std::vector<TableScaling>> written;
    };
    struct FileRef {
        RuntimeFolder folder;
        QString name;
    };

    QString fileNameFor(const QuenmiraDisplay &display) const;
    void readFiles(const std::vector<RuntimeFolder> &earlierFolders);
    void removeEarlierFiles(const QString &name);

    std::optional<RuntimeFolder> m_folder;
    QString m_scope;
    std::function<bool(const QString &)> m_isSameDisplay;
    std::map<QString, Entry> m_entries; // by file name
    // The record files this process opened, by the base's file name.
    std::map<QString, std::unique_ptr<RuntimeFolder::RecordFile>> m_records;
    // Files under another name of this display, or in an earlier folder, whose base could not be
    // moved here: they go when the base they hold is replaced or removed. By this scope's file name.
    std::map<QString, std::vector<FileRef>> m_earlierFiles;
};

} // namespace quenmira
