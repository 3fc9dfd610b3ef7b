#pragma once

#include "core/ComfortLevel.h"
#include "display/QuenmiraDisplay.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quenmira {

class UserDefaults;

// A per-display change relative to the shared effect: each offset in -0.5...0.5 multiplies the
// shared value by 1 + offset. Values that are not finite become 0.
struct DisplayAdjustment {
    double warmth = 0;
    double dimming = 0;

    DisplayAdjustment() = default;
    DisplayAdjustment(double warmth, double dimming);

    bool operator==(const DisplayAdjustment &) const = default;

    // "Same", "13% more", "50% less" (the offset in whole percent, halves away from zero).
    static QString label(double offset);
};

// One remembered display.
struct DisplayAdjustmentProfile {
    QString id;                         // adjustment identity, or "connection:<UUID>"
    QString name;                       // the display's name when last seen
    bool isBuiltIn = false;
    DisplayAdjustment adjustment;
    std::optional<uint32_t> connectionID; // the display ID it is matched to now; never saved

    bool operator==(const DisplayAdjustmentProfile &) const = default;
};

// Keeps one adjustment profile per display seen, remembers them under "display.adjustments.v1",
// matches the connected displays to them and scales the shared level per display. What it saves on
// its own (profiles of displays it sees, ones it drops) is filled in, not a change of the user's:
// when the store reads its file only later, the file's adjustments replace them, and the displays
// connected then are matched to those again. The whole value is one key, so a change the user made
// meanwhile is not left to replace the file's value: it is laid over that value part by part (the
// switch, each display's adjustment, also one set to what it showed), and the file's other
// profiles stay.
class DisplayAdjustmentStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString kDefaultsKey = QStringLiteral("display.adjustments.v1");

    // userDefaults may be null: nothing is then loaded or saved.
    explicit DisplayAdjustmentStore(UserDefaults *userDefaults, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    const std::vector<DisplayAdjustmentProfile> &profiles() const { return m_profiles; }
    const QSet<QString> &ambiguousIdentities() const { return m_ambiguousIdentities; }

    // Asks the engine to rewrite the tables of these displays.
    std::function<void(const std::set<uint32_t> &)> onChange;

    // Matches the displays connected now (in listing order) to their profiles.
    void reconcile(const std::vector<QuenmiraDisplay> &displays);
    // The level to show on the display: the shared level scaled by the display's profile while
    // adjustments are on, clamped to 0...0.8 and 0...1.
    ComfortLevel adjusted(const ComfortLevel &level, uint32_t displayID) const;

    void setEnabled(bool enabled);
    void setAdjustment(const DisplayAdjustment &adjustment, const QString &profileID);
    void resetAdjustment(const QString &profileID);

Q_SIGNALS:
    void isEnabledChanged(bool enabled);
    void profilesChanged();

private:
    void load();
    void reload(const QStringList &keys);
    void persist();
    // Whether the settings file is unread: a change the user makes waits for the file's value.
    bool editsWait() const;
    // Persists a change the user made (remembered beside it while editsWait()).
    void persistEdit();
    static bool keptWhenSaved(const DisplayAdjustmentProfile &profile);

    UserDefaults *m_userDefaults;
    bool m_isEnabled = false;
    std::vector<DisplayAdjustmentProfile> m_profiles;
    QSet<QString> m_ambiguousIdentities;
    std::vector<QuenmiraDisplay> m_displays; // as last reconciled
    // The user's changes made while the settings file was unread.
    struct Edits {
        std::optional<bool> isEnabled;
        std::map<QString, DisplayAdjustment> adjustments; // by profile ID
    };
    Edits m_editsWhileUnread;
};

} // namespace quenmira
