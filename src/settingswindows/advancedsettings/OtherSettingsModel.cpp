/*
 * Turns stored settings into what the page shows, and user actions into writes to the state and
 * calls on two optional controllers. Dialogs are function objects in Services: a request goes out
 * with a callback, and the answer comes back through addApplications() or
 * answerForceReassertion(), possibly after this object is gone, hence the QPointer captures. State
 * signals, the dithering status and the confirmation flag all end in changed(), after which the
 * getters can be read again. Leaving cooperative mode writes nothing until its question is
 * answered.
 */
#include "settingswindows/advancedsettings/OtherSettingsModel.h"

#include "core/DesktopEntryFile.h"
#include "core/QuenmiraState.h"
#include "dailycycle/SolarLocationController.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace quenmira {

// Replaces both folder lists, whatever the caller put in them, and returns the dialogs and locale
// it was given unchanged.
OtherSettingsModel::Services OtherSettingsModel::defaultFolders(Services services)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    services.applicationFolders = DesktopEntryFile::applicationDirectories(environment);
    services.systemApplicationFolders = DesktopEntryFile::systemApplicationDirectories(environment);
    return services;
}

OtherSettingsModel::OtherSettingsModel(QuenmiraState &state, SolarLocationController *solarLocationController,
                                       TemporalDitheringController *temporalDitheringController, Services services,
                                       QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_location(solarLocationController)
    , m_dithering(temporalDitheringController)
    , m_services(std::move(services))
{
    connect(&m_state, &QuenmiraState::excludedApplicationsChanged, this, &OtherSettingsModel::changed);
    // No signal of the location controller is needed: the location texts depend on the stored
    // switch alone.
    connect(&m_state, &QuenmiraState::usesLocationForLocalSunlightChanged, this, &OtherSettingsModel::changed);
    connect(&m_state, &QuenmiraState::displayLUTOwnershipModeChanged, this, &OtherSettingsModel::changed);
    connect(&m_state, &QuenmiraState::disablesTemporalDitheringChanged, this, &OtherSettingsModel::changed);
    if (m_dithering)
        connect(m_dithering, &TemporalDitheringController::statusChanged, this, &OtherSettingsModel::changed);
}

// --- Excluded applications ---

const QList<ExcludedApplication> &OtherSettingsModel::excludedApplications() const
{
    return m_state.excludedApplications();
}

QString OtherSettingsModel::excludedApplicationCountLabel(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 excluded application")
                      : QString::number(count) + QStringLiteral(" excluded applications");
}

QString OtherSettingsModel::excludedApplicationCountLabel() const
{
    return excludedApplicationCountLabel(excludedApplications().size());
}

// Builds the request afresh on each call, so folders created or removed since the last one are
// taken into account.
OtherSettingsModel::ApplicationChooser OtherSettingsModel::applicationChooser() const
{
    ApplicationChooser chooser;
    chooser.title = QStringLiteral("Choose Applications");
    chooser.message = QStringLiteral("Quenmira will turn off Warmth and Dimming while a chosen app is in front.");
    chooser.acceptLabel = QStringLiteral("Add");
    chooser.nameFilter = QStringLiteral("Applications (*.desktop)");
    for (const QString &folder : m_services.applicationFolders) {
        if (QFileInfo(folder).isDir())
            chooser.folders.append(folder);
    }
    // If the first system folder is missing and the second exists, the chooser opens in the second
    // and the loop ends.
    for (const QString &folder : m_services.systemApplicationFolders) {
        if (QFileInfo(folder).isDir()) {
            chooser.directory = folder;
            break;
        }
    }
    // With no system folder on disk the fallback is the first existing applications folder, then
    // the home directory, so the chooser has somewhere to open.
    if (chooser.directory.isEmpty())
        chooser.directory = chooser.folders.isEmpty() ? QDir::homePath() : chooser.folders.first();
    return chooser;
}

void OtherSettingsModel::chooseApplications()
{
    if (!m_services.chooseApplications)
        return;
    // The answer may arrive after this object is deleted; the QPointer is null then and the answer
    // is dropped. An empty list counts as a cancelled choice.
    QPointer<OtherSettingsModel> self(this);
    m_services.chooseApplications(applicationChooser(), [self](const QStringList &paths) {
        if (self && !paths.isEmpty())
            self->addApplications(paths);
    });
}

// Sorts the paths by whether they parse as an application's desktop entry, passes the accepted
// ones to the state in a single call and reports the rest together. A mixed choice is therefore
// split: of one valid and two invalid files, one is passed on and two are named in the message.
void OtherSettingsModel::addApplications(const QStringList &paths)
{
    QStringList accepted;
    QStringList refused;
    for (const QString &path : paths) {
        if (ExcludedApplication::fromDesktopEntry(path, m_services.locale))
            accepted.append(path);
        else
            refused.append(QFileInfo(path).fileName());
    }
    if (!accepted.isEmpty())
        m_state.addExcludedApplications(accepted);
    // By now the accepted entries have been handed over, so a missing message function costs only
    // the report.
    if (refused.isEmpty() || !m_services.showMessage)
        return;

    QStringList quoted;
    for (const QString &name : std::as_const(refused))
        quoted.append(QStringLiteral("\u201c%1\u201d").arg(name));
    if (refused.size() == 1) {
        m_services.showMessage(QStringLiteral("Application Not Added"),
                               QStringLiteral("%1 is not the desktop entry of an application, so it was not added.")
                                   .arg(quoted.first()));
    } else {
        m_services.showMessage(QStringLiteral("Applications Not Added"),
                               QStringLiteral("These files are not desktop entries of applications, so they were not "
                                              "added: %1.")
                                   .arg(quoted.join(QStringLiteral(", "))));
    }
}

void OtherSettingsModel::removeApplication(const QString &bundleIdentifier)
{
    m_state.removeExcludedApplication(bundleIdentifier);
}

std::optional<QString> OtherSettingsModel::iconName(const ExcludedApplication &application) const
{
    QString path = application.applicationPath();
    // The lookup by ID runs only when the stored path is no longer a file, for example after the
    // entry moved to another applications folder.
    if (!QFileInfo(path).isFile()) {
        const auto found = DesktopEntryFile::pathForId(application.bundleIdentifier(), m_services.applicationFolders);
        if (!found)
            return std::nullopt;
        path = *found;
    }
    const auto entry = DesktopEntryFile::readMainGroup(path);
    if (!entry)
        return std::nullopt;
    // A value made only of whitespace trims to nothing and counts as no icon.
    const QString icon = entry->value(QStringLiteral("Icon")).trimmed();
    if (icon.isEmpty())
        return std::nullopt;
    return icon;
}

// --- Location ---

bool OtherSettingsModel::usesLocation() const
{
    return m_state.usesLocationForLocalSunlight();
}

// Without a controller the choice is still stored, and no request is made.
void OtherSettingsModel::setUsesLocation(bool enabled)
{
    m_state.setUsesLocationForLocalSunlight(enabled);
    if (!m_location)
        return;
    m_location->setRequestsEnabled(enabled);
    // The controller ignores requests while disabled, so the request follows the enabling.
    if (enabled)
        m_location->requestOneTimeLocation();
}

QString OtherSettingsModel::locationStatusTitle() const
{
    return usesLocation() ? QStringLiteral("Location requests are on") : QStringLiteral("Location requests are off");
}

QString OtherSettingsModel::locationStatusBody() const
{
    return usesLocation()
        ? QStringLiteral("Quenmira may request one location when settings open and refresh it after launch or wake "
                         "when location access has already been granted.")
        : QStringLiteral("Quenmira will not ask the system for your location or refresh it in the background. Your last "
                         "saved location stays on this computer and continues to set local sunrise and sunset.");
}

// --- LUT ownership ---

bool OtherSettingsModel::isCooperativeLUT() const
{
    return m_state.displayLUTOwnershipMode() == DisplayLUTOwnershipMode::cooperative;
}

void OtherSettingsModel::setCooperativeLUT(bool cooperative)
{
    if (cooperative) {
        m_state.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::cooperative);
        return;
    }
    // There is nothing to ask when force reassertion is already on, and a second switch-off while
    // the question is open must not open another.
    if (!isCooperativeLUT() || m_isConfirmingForceReassertion)
        return;
    // Raised before asking, because the dialog may answer at once and answerForceReassertion()
    // ignores an answer when no question is open.
    setConfirming(true);
    // Without a dialog the answer is no: the flag goes up and down again, so the page gets
    // changed() twice and can redraw its switch as still cooperative.
    if (!m_services.confirm) {
        answerForceReassertion(false);
        return;
    }
    QPointer<OtherSettingsModel> self(this);
    m_services.confirm(forceReassertionConfirmation(), [self](bool useForceReassertion) {
        if (self)
            self->answerForceReassertion(useForceReassertion);
    });
}

OtherSettingsModel::Confirmation OtherSettingsModel::forceReassertionConfirmation()
{
    return {QStringLiteral("Use force reassertion?"),
            QStringLiteral("This legacy mode repeatedly writes Quenmira\u2019s LUT. It can overwrite another color app "
                           "and start a write-war."),
            QStringLiteral("Use Force Reassertion"), QStringLiteral("Keep Cooperative")};
}

void OtherSettingsModel::answerForceReassertion(bool useForceReassertion)
{
    // Late or repeated answers find the flag down and change nothing, so one question yields at
    // most one mode change.
    if (!m_isConfirmingForceReassertion)
        return;
    // The mode is written before the flag drops, so listeners of the changed() from
    // setConfirming() already read the new mode.
    if (useForceReassertion)
        m_state.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
    setConfirming(false);
}

// Emits only on a real change, so lowering a flag that is already down causes no redraw.
void OtherSettingsModel::setConfirming(bool confirming)
{
    if (m_isConfirmingForceReassertion == confirming)
        return;
    m_isConfirmingForceReassertion = confirming;
    Q_EMIT changed();
}

OtherSettingsModel::StatusLine OtherSettingsModel::lutNote() const
{
    if (isCooperativeLUT())
        return {QStringLiteral("Recommended \u00b7 External LUT changes are preserved and rebased when stable."),
                Symbol::check, false};
    return {QStringLiteral("Force reassertion may overwrite another app\u2019s LUT and cause a write-war."),
            Symbol::warning, true};
}

// --- Temporal dithering ---

bool OtherSettingsModel::disablesTemporalDithering() const
{
    return m_state.disablesTemporalDithering();
}

void OtherSettingsModel::setDisablesTemporalDithering(bool disables)
{
    m_state.setDisablesTemporalDithering(disables);
    if (m_dithering)
        m_dithering->setDisabled(disables);
}

// With no hardware support and the setting stored as on, the switch stays usable; once it is
// turned off, both conditions are false and it is disabled.
bool OtherSettingsModel::isDitheringSwitchEnabled() const
{
    const bool supported = m_dithering && m_dithering->isSupported();
    return supported || disablesTemporalDithering();
}

std::optional<OtherSettingsModel::StatusLine> OtherSettingsModel::ditheringStatus() const
{
    // A missing controller is shown as unsupported, so the page gets an explanation instead of no
    // line.
    if (!m_dithering)
        return ditheringStatus(TemporalDitheringStatus::unsupported());
    return ditheringStatus(m_dithering->status());
}

std::optional<OtherSettingsModel::StatusLine> OtherSettingsModel::ditheringStatus(const TemporalDitheringStatus &status)
{
    using Kind = TemporalDitheringStatus::Kind;
    switch (status.kind) {
    case Kind::unsupported:
        return StatusLine{QStringLiteral("Not supported on Linux: display drivers offer no switch for temporal "
                                         "dithering."),
                          Symbol::info, false};
    case Kind::unavailable:
        return StatusLine{QStringLiteral("No supported display controller is currently available."), Symbol::info,
                          false};
    case Kind::failed:
        return StatusLine{QStringLiteral("Quenmira could not change temporal dithering on every display."),
                          Symbol::warning, true};
    case Kind::idle:
    case Kind::applied:
        break;
    }
    return std::nullopt;
}

} // namespace quenmira
