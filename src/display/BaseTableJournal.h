#pragma once

#include "display/BaseTableJournalFolders.h"
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "foundation/RuntimeFolder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
//
// Dimming must not depend on free space in the home folder. When a save fails in the folder (the
// disk is full or read-only, or the folder was deleted meanwhile), the files move as
// BaseTableJournalFolders says: into the journal's folder made again if it is gone, else into the
// runtime folder. A record written to a file that was removed meanwhile counts as a failed save,
// so a deleted folder is noticed at the next frame, and remakeRemovedFiles notices it without one.
// Only when no folder can hold the files does a save fail, and then only that display's: the files
// of the others stay where they are, and so do their open records. A save that keeps failing is
// logged once.
class BaseTableJournal
{
public:
    // folders: where the files live (no folder keeps nothing and fails every save), where earlier
    // versions kept them (only this X display's are taken) and where they go when the folder
    // cannot hold them.
    // scope: what sets this process's displays apart from another X server's in the same folder.
    // isSameDisplay: whether a scope found in a file names this scope's X display too (nothing:
    // only the scope itself does).
    explicit BaseTableJournal(BaseTableJournalFolders folders, QString scope = QString(),
                              std::function<bool(const QString &recordedScope)> isSameDisplay = {});
    virtual ~BaseTableJournal() = default;
    BaseTableJournal(const BaseTableJournal &) = delete;
    BaseTableJournal &operator=(const BaseTableJournal &) = delete;

    bool isAvailable() const { return m_folders.folder().has_value(); }
    // Where the files are kept now.
    const std::optional<RuntimeFolder> &folder() const { return m_folders.folder(); }

    // The saved base of the display, or nothing.
    virtual std::optional<DisplayTransferTable> load(const QuenmiraDisplay &display) const;
    // Saves the display's base with the scalings of the tables it may show from now on (the one
    // last written and the one about to be written). Returns false (with the reason in *why) when
    // it could not; what is already saved is not written again.
    virtual bool save(const QuenmiraDisplay &display, const DisplayTransferTable &base,
                      const std::vector<TableScaling> &written, QString *why = nullptr);
    virtual void remove(const QuenmiraDisplay &display);
    // Whether the files written since the start are still there: one fstat of each open record
    // file, which a deleted folder takes along. When one was removed, every base and record kept is
    // written again, into the journal's folder made again, else into the runtime folder (logged).
    // False, with the reasons in *why, when no folder takes them.
    bool remakeRemovedFiles(QString *why = nullptr);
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

protected:
    // Every write of a journal file (the base's, or its record's) into a folder goes through here:
    // write does it, and the result is its own. A test overrides this to make a folder, or one
    // display's files, fail as a full or read-only disk does.
    virtual bool writeInto(const RuntimeFolder & /*folder*/, const QString & /*fileName*/,
                           const std::function<bool(QString *why)> &write, QString *why)
    {
        return write(why);
    }

private:
    struct Entry {
        uint32_t displayID = 0;
        QString hardwareIdentity;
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
    // Writes the entry into the folder: the base file too when withBase (else only the record, in
    // place when record is open). record is the entry's open record file, replaced when a new one
    // is made and reset when the write fails. False, with the reason, when any write fails or the
    // open record file was removed.
    bool writeEntry(const RuntimeFolder &folder, const QString &name, const Entry &entry, bool withBase,
                    BaseTableJournalFolders::RecordFile &record, QString *why);
    // Moves every entry, and entry under the name saving when given, as BaseTableJournalFolders
    // does after a failed save.
    bool moveEntries(const QString &saving, const std::optional<Entry> &entry, QString *why);
    // Removes the base file and its record.
    static void removeFiles(const RuntimeFolder &folder, const QString &name);

    BaseTableJournalFolders m_folders;
    QString m_scope;
    std::function<bool(const QString &)> m_isSameDisplay;
    std::map<QString, Entry> m_entries; // by file name
    // The files whose last save failed (logged at the first failure only), by file name.
    std::set<QString> m_failingSaves;
    // Whether the last remakeRemovedFiles failed (logged once).
    bool m_remakeFailed = false;
    // Files under another name of this display, or in an earlier folder, whose base could not be
    // moved here: they go when the base they hold is replaced or removed. By this scope's file name.
    std::map<QString, std::vector<FileRef>> m_earlierFiles;
};

} // namespace quenmira
