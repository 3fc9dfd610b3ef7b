/*
 * Translates the update controller's state into the texts and flags that the Updates page and the
 * prompt show. Each function reads the controller afresh and returns a plain value, keeping no
 * state of its own. statusBlock first settles the states without a finished check, then sorts a
 * found release into incompatible, skipped or available, in that order. actionRow repeats the
 * conditions for the available case to offer skipping, so the two must change together.
 */
#include "updates/UpdateSettingsPresentation.h"

#include "updates/UpdateController.h"

#include <QLocale>

namespace quenmira::UpdateSettingsPresentation {

QString localDateText(const QDateTime &dateTime)
{
    const QLocale locale;
    const QDateTime local = dateTime.toLocalTime();
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Drops the seconds from locales whose short format has them, so "h:mm:ss AP" becomes "h:mm
    // AP"; a format without ":ss" stays as it is.
    time.remove(QStringLiteral(":ss"));
    // The date pattern is fixed, so the locale changes the month name but not the order of the
    // parts.
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") + locale.toString(local.time(), time);
}

StatusBlock statusBlock(const UpdateController &c, const DateText &dateText)
{
    StatusBlock block;
    const QString installed = c.installedVersion();
    // Filled in ahead of the branches and cleared by those that don't show it, so it survives only
    // for a failed check and for being up to date. A new branch has to choose as well.
    if (const auto last = c.lastSuccessfulCheck())
        block.lastCheckLine = QStringLiteral("Last successful check: ") + dateText(*last);
    switch (c.status().kind) {
    case UpdateController::Status::idle:
        block.kind = StatusBlock::notChecked;
        block.headline = QStringLiteral("Not checked yet");
        block.lines << QStringLiteral("Current version: ") + installed;
        if (!c.automaticallyChecks())
            block.lines << QStringLiteral("Automatic checks are off.");
        block.lastCheckLine.clear();
        return block;
    case UpdateController::Status::checking:
        block.kind = StatusBlock::checking;
        block.headline = QStringLiteral("Checking for updates\u2026");
        block.lines << QStringLiteral("Current version: ") + installed << QStringLiteral("Checking for a newer version.");
        block.lastCheckLine.clear();
        return block;
    case UpdateController::Status::failed:
        block.kind = StatusBlock::failed;
        block.headline = QStringLiteral("Couldn\u2019t check for updates");
        block.lines << c.status().message;
        return block;
    // The one state that goes on below, where the release found decides what is shown.
    case UpdateController::Status::checked:
        break;
    }
    const auto release = c.release();
    if (!release) {
        block.kind = StatusBlock::upToDate;
        block.headline = QStringLiteral("You\u2019re up to date");
        block.lines << QStringLiteral("Quenmira ") + installed;
        return block;
    }
    block.lastCheckLine.clear();
    // Tested before skipping, so a release that is both incompatible and skipped is shown as
    // incompatible.
    if (!c.isCompatible()) {
        block.kind = StatusBlock::incompatible;
        block.headline = QStringLiteral("A newer version needs a newer glibc");
        block.lines << QStringLiteral("Quenmira %1 requires glibc %2 or later.").arg(release->version, release->minimumGlibc)
                    << QStringLiteral("You can continue using %1.").arg(installed);
        block.button = QStringLiteral("View Release Notes");
        return block;
    }
    if (c.isSkipped()) {
        block.kind = StatusBlock::skipped;
        block.headline = QStringLiteral("Version %1 skipped").arg(release->version);
        block.lines << QStringLiteral("You won\u2019t be reminded about this version.")
                    << QStringLiteral("A manual check can show it again.");
        block.button = QStringLiteral("View Update");
        return block;
    }
    block.kind = StatusBlock::available;
    block.headline = availableHeadline(c);
    block.installedLine = installedLine(c);
    // lastCheckLine was cleared above, so the time of the check appears only once, as part of this
    // line.
    if (const auto last = c.lastSuccessfulCheck())
        block.installedLine += QStringLiteral(" \u00b7 Checked ") + dateText(*last);
    return block;
}

ActionRow actionRow(const UpdateController &c)
{
    ActionRow row;
    switch (c.status().kind) {
    case UpdateController::Status::checking:
        row.checkTitle = QStringLiteral("Checking\u2026");
        row.checkEnabled = false;
        break;
    case UpdateController::Status::failed:
        row.checkTitle = QStringLiteral("Try Again");
        break;
    // Covers both idle and checked; checkEnabled keeps its default of true except while a check
    // runs.
    default:
        row.checkTitle = QStringLiteral("Check for Updates");
        break;
    }
    // The status test hides skipping during a check or after a failed one, even if the controller
    // still holds a release.
    row.showsSkip = c.release() && c.isCompatible() && !c.isSkipped() && c.status().kind == UpdateController::Status::checked;
    row.currentNotesEnabled = c.currentReleaseNotesURL().has_value();
    return row;
}

Download download(const UpdateController &c)
{
    Download d;
    const auto status = c.downloadStatus();
    // Each case sets at most one of the two flags, so downloading and ready are never both true.
    // The failed case sets neither and passes on the controller's message unchanged.
    switch (status.kind) {
    case UpdateController::DownloadStatus::ready:
        d.ready = true;
        d.message = QStringLiteral("Download complete. Open the AppImage, quit Quenmira, then replace the old AppImage with it.");
        break;
    case UpdateController::DownloadStatus::failed:
        d.message = status.message;
        break;
    case UpdateController::DownloadStatus::idle:
        d.message = QStringLiteral("Download here, then quit Quenmira and replace it with the new AppImage.");
        break;
    case UpdateController::DownloadStatus::downloading:
        d.downloading = true;
        d.message = QStringLiteral("Downloading and checking the AppImage\u2026");
        break;
    }
    d.buttonTitle = c.downloadButtonTitle();
    return d;
}

// Takes the controller's label, whereas the skipped and incompatible texts use the release's
// version directly.
QString availableHeadline(const UpdateController &c)
{
    return QStringLiteral("Quenmira %1 is available").arg(c.availableVersionLabel());
}

QString installedLine(const UpdateController &c)
{
    return QStringLiteral("You have ") + c.installedVersionLabel();
}

} // namespace quenmira::UpdateSettingsPresentation
