/*
 * Matches connected displays to remembered profiles and scales the shared level by the profile
 * matched to each display. reconcile() sets the connectionID through which adjusted() finds a
 * profile, so a display seen only by load() still gets the shared level unchanged. A setter that
 * changes something updates the member, emits its signal, saves, and then calls onChange with
 * display IDs. reload() runs load() and reconcile() silently and reports their combined result
 * once.
 */
#include "display/DisplayAdjustmentStore.h"

#include "foundation/Json.h"
#include "foundation/NaturalOrder.h"
#include "foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quenmira {

namespace {

double normalisedOffset(double v)
{
    // Tested before the clamp because std::clamp passes NaN through, and so that infinity becomes
    // 0 instead of 0.5.
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -0.5, 0.5);
}

// Gives nothing as soon as one field is missing or of the wrong type. Saved offsets go through the
// DisplayAdjustment constructor, so 0.9 in the file becomes 0.5. The connection stays empty until
// reconcile() sets it.
std::optional<DisplayAdjustmentProfile> decodeProfile(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::string(o, u"id");
    const auto name = json::string(o, u"name");
    const auto builtIn = json::boolean(o, u"isBuiltIn");
    const auto adjustment = json::object(o, u"adjustment");
    if (!id.present() || !name.present() || !builtIn.present() || !adjustment.present())
        return std::nullopt;
    const auto warmth = json::number(adjustment.value, u"warmth");
    const auto dimming = json::number(adjustment.value, u"dimming");
    if (!warmth.present() || !dimming.present())
        return std::nullopt;
    return DisplayAdjustmentProfile{id.value, name.value, builtIn.value, DisplayAdjustment(warmth.value, dimming.value),
                                    std::nullopt};
}

QJsonObject encodeProfile(const DisplayAdjustmentProfile &p)
{
    return QJsonObject{{QStringLiteral("id"), p.id},
                       {QStringLiteral("name"), p.name},
                       {QStringLiteral("isBuiltIn"), p.isBuiltIn},
                       {QStringLiteral("adjustment"), QJsonObject{{QStringLiteral("warmth"), p.adjustment.warmth},
                                                                  {QStringLiteral("dimming"), p.adjustment.dimming}}}};
}

// The ID of the first profile matched to the display.
std::optional<QString> matchedProfile(const std::vector<DisplayAdjustmentProfile> &profiles, uint32_t displayID)
{
    for (const auto &p : profiles)
        if (p.connectionID == displayID)
            return p.id;
    return std::nullopt;
}

} // namespace

DisplayAdjustment::DisplayAdjustment(double warmth, double dimming)
    : warmth(normalisedOffset(warmth)), dimming(normalisedOffset(dimming))
{
}

QString DisplayAdjustment::label(double offset)
{
    // An offset of 0.125 gives 12.5, which rounds to 13 and reads "13% more"; -0.125 gives "13%
    // less".
    const double rounded = std::round(offset * 100); // halves away from zero
    // Values that are not finite must stop here, since converting them to an integer is undefined.
    // An offset of -0.004 rounds to negative zero, which also compares equal to 0.
    if (!std::isfinite(rounded) || rounded == 0)
        return QStringLiteral("Same");
    const qint64 n = static_cast<qint64>(rounded);
    if (n > 0)
        return QString::number(n) + QStringLiteral("% more");
    return QString::number(-n) + QStringLiteral("% less");
}

DisplayAdjustmentStore::DisplayAdjustmentStore(UserDefaults *userDefaults, QObject *parent)
    : QObject(parent), m_userDefaults(userDefaults)
{
    load();
    if (m_userDefaults)
        connect(m_userDefaults, &UserDefaults::valuesReloaded, this, &DisplayAdjustmentStore::reload);
}

bool DisplayAdjustmentStore::keptWhenSaved(const DisplayAdjustmentProfile &profile)
{
    // Such a profile is matched only through its connectionID, which is not saved, so no display
    // could find it again after a restart.
    if (profile.id.startsWith(QLatin1String("connection:")))
        return false;
    if (profile.isBuiltIn && !QuenmiraDisplay::isValidBuiltInIdentity(profile.id))
        return false;
    return true;
}

void DisplayAdjustmentStore::load()
{
    if (!m_userDefaults)
        return;
    const auto data = m_userDefaults->dataValue(kDefaultsKey);
    if (!data)
        return;
    const auto root = json::parseObject(*data);
    if (!root)
        return;
    const auto version = json::integer(*root, u"version");
    const auto enabled = json::boolean(*root, u"isEnabled");
    const auto profiles = json::array(*root, u"profiles");
    const auto ambiguous = json::array(*root, u"ambiguousIdentities");
    // A missing ambiguousIdentities is accepted and leaves the set empty; the other three fields
    // must be there.
    if (!version.present() || version.value != 1 || !enabled.present() || !profiles.present() || ambiguous.invalid())
        return;

    // Everything is decoded into locals first, so one bad profile, a repeated ID or a non-string
    // identity rejects the whole value and leaves the members untouched.
    std::vector<DisplayAdjustmentProfile> decoded;
    QSet<QString> ids;
    for (const QJsonValue &v : profiles.value) {
        auto p = decodeProfile(v);
        if (!p || ids.contains(p->id))
            return;
        ids.insert(p->id);
        decoded.push_back(std::move(*p));
    }
    QSet<QString> ambiguousIdentities;
    for (const QJsonValue &v : ambiguous.value) {
        if (!v.isString())
            return;
        ambiguousIdentities.insert(v.toString());
    }

    m_isEnabled = enabled.value;
    const size_t savedCount = decoded.size();
    // Profiles are appended, and the size comparison below counts on that, so m_profiles must be
    // empty when load() is called.
    for (auto &p : decoded)
        if (keptWhenSaved(p))
            m_profiles.push_back(std::move(p));
    m_ambiguousIdentities = std::move(ambiguousIdentities);
    // A smaller count means that profiles were dropped, so the shorter list is written back, as a
    // fill-in and not as a user's change.
    if (m_profiles.size() != savedCount) {
        const UserDefaults::FillIn fillIn(m_userDefaults);
        persist();
    }
}

// Loaded as at start and matched to the displays connected now, then published as one change.
void DisplayAdjustmentStore::reload(const QStringList &keys)
{
    // The value in use holds the edits already unless the file's replaced it.
    const Edits edits = std::exchange(m_editsWhileUnread, {});
    if (!keys.contains(kDefaultsKey))
        return;
    const bool wasEnabled = m_isEnabled;
    const std::vector<DisplayAdjustmentProfile> before = std::move(m_profiles);
    m_isEnabled = false;
    // Clearing also matters when load() returns early: the store is then switched off and without
    // profiles, not left with half of the old state.
    m_profiles.clear();
    m_ambiguousIdentities.clear();
    {
        const QSignalBlocker blocker(this);
        // The signal blocker does not reach a std::function, so onChange is taken away as well
        // while reconcile() runs, and put back at the end of the block.
        const auto report = std::exchange(onChange, nullptr);
        load();
        // A display without a usable identity keeps the profile of its connection.
        for (const auto &p : before)
            if (p.id.startsWith(QLatin1String("connection:")))
                m_profiles.push_back(p);
        // The user's changes, laid over the file's value: its other profiles stay as they are.
        bool edited = false;
        if (edits.isEnabled && *edits.isEnabled != m_isEnabled) {
            m_isEnabled = *edits.isEnabled;
            edited = true;
        }
        for (const auto &[id, adjustment] : edits.adjustments) {
            const auto same = [&id](const DisplayAdjustmentProfile &p) { return p.id == id; };
            auto it = std::find_if(m_profiles.begin(), m_profiles.end(), same);
            // The file does not know this profile, so the one held before is added back with its
            // name and connection. An edit whose profile is in neither list is skipped.
            if (it == m_profiles.end()) {
                const auto old = std::find_if(before.begin(), before.end(), same);
                if (old == before.end())
                    continue;
                it = m_profiles.insert(m_profiles.end(), *old);
            }
            if (it->adjustment != adjustment) {
                it->adjustment = adjustment;
                edited = true;
            }
        }
        // Runs after the edits are laid over, so that profiles added back are matched and sorted
        // with the rest.
        reconcile(m_displays);
        // Saved outside a FillIn, because the value now carries the user's own changes.
        if (edited)
            persist();
        onChange = report;
    }
    const bool switched = m_isEnabled != wasEnabled;
    // Also true when only the order, a name or a connection differs, since whole profiles are
    // compared in sequence.
    const bool profilesDiffer = m_profiles != before;
    if (switched)
        Q_EMIT isEnabledChanged(m_isEnabled);
    if (profilesDiffer)
        Q_EMIT profilesChanged();
    if ((switched || profilesDiffer) && onChange) {
        std::set<uint32_t> connected;
        for (const auto &d : m_displays)
            connected.insert(d.id);
        onChange(connected);
    }
}

void DisplayAdjustmentStore::persist()
{
    QJsonArray profiles;
    for (const auto &p : m_profiles)
        if (keptWhenSaved(p))
            profiles.append(encodeProfile(p));
    // A QSet has no fixed order; sorting gives the same set the same saved text each time.
    QStringList ambiguous(m_ambiguousIdentities.begin(), m_ambiguousIdentities.end());
    ambiguous.sort();
    const QJsonObject saved{{QStringLiteral("version"), 1},
                            {QStringLiteral("isEnabled"), m_isEnabled},
                            {QStringLiteral("profiles"), profiles},
                            {QStringLiteral("ambiguousIdentities"), QJsonArray::fromStringList(ambiguous)}};
    if (m_userDefaults)
        m_userDefaults->setData(kDefaultsKey, json::compact(saved));
}

bool DisplayAdjustmentStore::editsWait() const
{
    return m_userDefaults && m_userDefaults->isFileUnread();
}

void DisplayAdjustmentStore::persistEdit()
{
    if (!editsWait()) {
        persist();
        return;
    }
    // Written as filled in, so that the file's value comes in use once it is read; the edit is laid
    // over it then (reload).
    const UserDefaults::FillIn fillIn(m_userDefaults);
    persist();
}

void DisplayAdjustmentStore::reconcile(const std::vector<QuenmiraDisplay> &displays)
{
    m_displays = displays;
    QHash<QString, int> identityCount;
    for (const auto &d : displays)
        if (const auto identity = d.adjustmentIdentity())
            ++identityCount[*identity];
    // Once two connected displays share an identity, it stays ambiguous even when only one of them
    // is connected later. Neither can then use the profile saved under it.
    for (auto it = identityCount.cbegin(); it != identityCount.cend(); ++it)
        if (it.value() >= 2)
            m_ambiguousIdentities.insert(it.key());

    // The matches are cleared in a copy, so a display that is gone loses its connection, while
    // m_profiles still holds the previous matches for the lookup below.
    std::vector<DisplayAdjustmentProfile> working = m_profiles;
    for (auto &p : working)
        p.connectionID.reset();

    for (const auto &d : displays) {
        QString key;
        const auto identity = d.adjustmentIdentity();
        if (identity && !m_ambiguousIdentities.contains(*identity)) {
            key = *identity;
        } else {
            // A display without a usable identity keeps its key as long as its ID was matched in
            // the previous call. After one call without it, it gets a new UUID and starts with
            // zero offsets.
            for (const auto &p : m_profiles) {
                if (p.id.startsWith(QLatin1String("connection:")) && p.connectionID == d.id) {
                    key = p.id;
                    break;
                }
            }
            if (key.isEmpty())
                key = QStringLiteral("connection:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        }
        auto found = std::find_if(working.begin(), working.end(), [&](const auto &p) { return p.id == key; });
        if (found != working.end()) {
            found->name = d.localizedName;
            found->isBuiltIn = d.isBuiltIn;
            found->connectionID = d.id;
        } else {
            working.push_back({key, d.localizedName, d.isBuiltIn, DisplayAdjustment(), d.id});
        }
    }

    // Connected displays come first, then built-in ones, then names in natural order. Equal names
    // are ordered by ID, so their order does not depend on how the displays were listed.
    std::stable_sort(working.begin(), working.end(), [&](const auto &a, const auto &b) {
        if (a.connectionID.has_value() != b.connectionID.has_value())
            return a.connectionID.has_value();
        if (a.isBuiltIn != b.isBuiltIn)
            return a.isBuiltIn;
        if (a.name == b.name)
            return a.id < b.id;
        return naturalCompare(a.name, b.name) < 0;
    });

    // A repeated call with the same displays ends here, without a signal, a save or a call to
    // onChange.
    if (working == m_profiles)
        return;
    const std::vector<DisplayAdjustmentProfile> before = std::move(m_profiles);
    m_profiles = std::move(working);
    Q_EMIT profilesChanged();
    {
        const UserDefaults::FillIn fillIn(m_userDefaults);
        persist();
    }
    if (onChange) {
        std::set<uint32_t> changed;
        // Only a display that is now matched to another profile ID needs new tables. A mere rename
        // is left out, so the set can be empty.
        for (const auto &d : displays)
            if (matchedProfile(before, d.id) != matchedProfile(m_profiles, d.id))
                changed.insert(d.id);
        onChange(changed);
    }
}

ComfortLevel DisplayAdjustmentStore::adjusted(const ComfortLevel &level, uint32_t displayID) const
{
    if (!m_isEnabled)
        return level;
    // With dimming 0.25 and warmth -0.5, a shared strength of 0.4 becomes 0.5 and a warmth of 0.6
    // becomes 0.3. Strength 0.7 with dimming 0.5 gives 1.05, which is clamped to 0.8.
    for (const auto &p : m_profiles) {
        if (p.connectionID == displayID)
            return ComfortLevel{level.strength * (1 + p.adjustment.dimming), level.warmth * (1 + p.adjustment.warmth)}
                .clamped();
    }
    return level;
}

void DisplayAdjustmentStore::setEnabled(bool enabled)
{
    // Remembered also when it is the switch as shown: the user's choice wins over the file's.
    if (editsWait())
        m_editsWhileUnread.isEnabled = enabled;
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged(enabled);
    persistEdit();
    if (onChange) {
        std::set<uint32_t> connected;
        // The switch affects every matched display, also one whose offsets are 0.
        for (const auto &p : m_profiles)
            if (p.connectionID)
                connected.insert(*p.connectionID);
        onChange(connected);
    }
}

void DisplayAdjustmentStore::setAdjustment(const DisplayAdjustment &adjustment, const QString &profileID)
{
    if (!m_isEnabled)
        return;
    auto it = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const auto &p) { return p.id == profileID; });
    // Only a connected display can be adjusted, whereas resetAdjustment() also accepts a
    // remembered one and works while the switch is off.
    if (it == m_profiles.end() || !it->connectionID)
        return;
    if (editsWait())
        m_editsWhileUnread.adjustments.insert_or_assign(profileID, adjustment);
    if (it->adjustment == adjustment)
        return;
    it->adjustment = adjustment;
    // Copied before the signal, because a slot that changes m_profiles could invalidate the
    // iterator.
    const uint32_t displayID = *it->connectionID;
    Q_EMIT profilesChanged();
    persistEdit();
    if (onChange)
        onChange({displayID});
}

void DisplayAdjustmentStore::resetAdjustment(const QString &profileID)
{
    auto it = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const auto &p) { return p.id == profileID; });
    if (it == m_profiles.end())
        return;
    // Remembered as zero offsets, so that the reset also replaces an adjustment the file turns out
    // to hold.
    if (editsWait())
        m_editsWhileUnread.adjustments.insert_or_assign(profileID, DisplayAdjustment());
    if (it->adjustment == DisplayAdjustment())
        return;
    it->adjustment = DisplayAdjustment();
    const std::optional<uint32_t> displayID = it->connectionID;
    Q_EMIT profilesChanged();
    persistEdit();
    // A profile without a connection is reset and saved, but there is no display to rewrite.
    if (displayID && onChange)
        onChange({*displayID});
}

} // namespace quenmira
