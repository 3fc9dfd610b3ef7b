#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace quenmira {

class UpdateController;

// What the Updates page and the update prompt show, derived from the update controller's state
// alone, so the widgets only lay it out and tests read it without a display.
namespace UpdateSettingsPresentation {

// A date and time as the page shows it ("Mar 2, 2026, 9:00 AM" in the user's locale).
using DateText = std::function<QString(const QDateTime &)>;
QString localDateText(const QDateTime &dateTime);

// The status card's first block.
struct StatusBlock {
    enum Kind { notChecked, checking, upToDate, incompatible, skipped, available, failed };
    Kind kind = notChecked;
    QString headline;      // headline style; for available the title-2 "Quenmira … is available"
    QStringList lines;     // secondary lines below the headline
    QString lastCheckLine; // "Last successful check: …", empty when there is none
    QString button;        // "View Release Notes" (incompatible), "View Update" (skipped), else empty
    QString installedLine; // available only: "You have … · Checked …"
    bool operator==(const StatusBlock &) const = default;
};
StatusBlock statusBlock(const UpdateController &controller, const DateText &dateText = localDateText);

// The row under the status card.
struct ActionRow {
    QString checkTitle;
    bool checkEnabled = true;
    bool showsSkip = false;
    bool currentNotesEnabled = false;
    bool operator==(const ActionRow &) const = default;
};
ActionRow actionRow(const UpdateController &controller);

// The download message and the buttons beside it.
struct Download {
    bool downloading = false; // spinner and "Cancel" instead of the download button
    bool ready = false;       // the message has the check mark and the emphasis of a finished download
    QString message;
    QString buttonTitle;
    bool operator==(const Download &) const = default;
};
Download download(const UpdateController &controller);

// The offer's title and the installed version beside it.
QString availableHeadline(const UpdateController &controller);
QString installedLine(const UpdateController &controller);

} // namespace UpdateSettingsPresentation

} // namespace quenmira
