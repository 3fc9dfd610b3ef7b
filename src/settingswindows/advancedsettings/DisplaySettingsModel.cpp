/*
 * Answers the questions of the displays page from the adjustment store and passes its edits back
 * to that store. The selected id is the only state held here, so texts and offsets are worked out
 * from the store or from a profile handed in. An edit is not announced here: it goes to the store,
 * whose own signals come back as changed(), and the page then asks again.
 */
#include "settingswindows/advancedsettings/DisplaySettingsModel.h"

namespace quenmira {

namespace {

// The prefix marks an id derived from the connection rather than from the display itself, which is
// why the note in detailNote() limits the adjustments to this connection.
bool hasNoUniqueIdentity(const DisplayAdjustmentProfile &profile)
{
    return profile.id.startsWith(QLatin1String("connection:"));
}

} // namespace

DisplaySettingsModel::DisplaySettingsModel(DisplayAdjustmentStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
    connect(&m_store, &DisplayAdjustmentStore::isEnabledChanged, this, &DisplaySettingsModel::changed);
    connect(&m_store, &DisplayAdjustmentStore::profilesChanged, this, &DisplaySettingsModel::changed);
}

// The id is not checked against the store; selectedProfile() copes with an unknown one. Before the
// first selection the optional is empty and equals no string, so the first call emits even for an
// empty id.
void DisplaySettingsModel::select(const QString &profileID)
{
    if (m_selection == profileID)
        return;
    m_selection = profileID;
    Q_EMIT changed();
}

// The result points into the store's list, so use it at once and do not keep it across a change of
// the store. Null means that no profile has the id.
const DisplayAdjustmentProfile *DisplaySettingsModel::profile(const QString &id) const
{
    for (const DisplayAdjustmentProfile &p : m_store.profiles())
        if (p.id == id)
            return &p;
    return nullptr;
}

std::optional<DisplayAdjustmentProfile> DisplaySettingsModel::selectedProfile() const
{
    // A selected id that is no longer in the list is passed over, not cleared, so the same display
    // is selected again if its profile returns.
    if (m_selection)
        if (const DisplayAdjustmentProfile *p = profile(*m_selection))
            return *p;
    if (m_store.profiles().empty())
        return std::nullopt;
    // Returned as a copy, which stays valid when the store's list changes later.
    return m_store.profiles().front();
}

QString DisplaySettingsModel::stateLine() const
{
    return m_store.isEnabled()
               ? QStringLiteral("On — each display follows the shared settings with its own adjustments.")
               : QStringLiteral("Off — all displays use your shared settings. Saved adjustments are kept.");
}

QString DisplaySettingsModel::connectionLabel(const DisplayAdjustmentProfile &profile) const
{
    if (!profile.connectionID)
        return QStringLiteral("Disconnected");
    QString text = QStringLiteral("Connected · ")
                   + (profile.isBuiltIn ? QStringLiteral("Built-in") : QStringLiteral("External"));
    // Counts the connected profiles with this name and notes where this one stands among them.
    // With three connected displays of one name, the second ends with sameName 3 and position 2
    // and gets " · 2". Disconnected ones are skipped, so the numbers can shift when a display is
    // unplugged.
    int sameName = 0;
    int position = 0;
    for (const DisplayAdjustmentProfile &p : m_store.profiles()) {
        if (!p.connectionID || p.name != profile.name)
            continue;
        ++sameName;
        if (p.id == profile.id)
            position = sameName;
    }
    // A name that occurs once needs no number. Position stays 0 when the given profile is not
    // among the store's connected ones, and then no number is added either.
    if (sameName >= 2 && position > 0)
        text += QStringLiteral(" · %1").arg(position);
    return text;
}

QString DisplaySettingsModel::headerLine(const DisplayAdjustmentProfile &profile)
{
    if (!profile.connectionID)
        return QStringLiteral("Disconnected · Saved display");
    return profile.isBuiltIn ? QStringLiteral("Connected · Built-in display")
                             : QStringLiteral("Connected · External display");
}

QString DisplaySettingsModel::detailNote(const DisplayAdjustmentProfile &profile) const
{
    // Tested first, so this note wins whether or not the display is connected and whether or not
    // adjustments are on.
    if (hasNoUniqueIdentity(profile))
        return QStringLiteral("This display has no unique identity. Adjustments are kept for this connection only.");
    if (profile.connectionID && m_store.isEnabled())
        return QStringLiteral("Relative to your shared settings. “Same” adds no adjustment.");
    if (profile.connectionID)
        return QStringLiteral("Enable individual adjustments to change this display.");
    return QStringLiteral("Saved for next time. Connect this display to edit its adjustments.");
}

double DisplaySettingsModel::offset(Effect effect, const QString &profileID) const
{
    const DisplayAdjustmentProfile *p = profile(profileID);
    // An unknown id reads like a display without an adjustment, so callers need not test for it.
    if (!p)
        return 0;
    return effect == Effect::warmth ? p->adjustment.warmth : p->adjustment.dimming;
}

QString DisplaySettingsModel::valueLabel(double offset)
{
    return DisplayAdjustment::label(offset);
}

QString DisplaySettingsModel::accessibleValue(double offset)
{
    return valueLabel(offset) + QStringLiteral(" than the shared effect");
}

bool DisplaySettingsModel::slidersEnabled(const DisplayAdjustmentProfile &profile) const
{
    return m_store.isEnabled() && profile.connectionID.has_value();
}

bool DisplaySettingsModel::resetEnabled(const DisplayAdjustmentProfile &profile)
{
    // Compares the stored values alone, so a disconnected display with a saved offset also counts
    // as resettable.
    return profile.adjustment.warmth != 0 || profile.adjustment.dimming != 0;
}

void DisplaySettingsModel::setEnabled(bool enabled)
{
    // No signal is emitted here; changed() follows from the store's isEnabledChanged.
    m_store.setEnabled(enabled);
}

void DisplaySettingsModel::setOffset(Effect effect, const QString &profileID, double value)
{
    const DisplayAdjustmentProfile *p = profile(profileID);
    if (!p)
        return;
    // The store takes both offsets together, warmth first, so the other one is carried over from
    // the stored profile. With warmth 0.1 and dimming 0.2 stored, a new warmth of 0.3 is written
    // as (0.3, 0.2); leaving the second out would lose it.
    const DisplayAdjustment adjustment = effect == Effect::warmth ? DisplayAdjustment(value, p->adjustment.dimming)
                                                                  : DisplayAdjustment(p->adjustment.warmth, value);
    m_store.setAdjustment(adjustment, profileID);
}

void DisplaySettingsModel::reset(const QString &profileID)
{
    m_store.resetAdjustment(profileID);
}

} // namespace quenmira
