#pragma once

#include "display/DisplayAdjustmentStore.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quenmira {

// The Displays tab without its widgets: the remembered displays of the per-display adjustment
// store, the selected one, the texts shown about it and the three writes the page makes. The page
// owns nothing but the selection; every value is read from the store when asked.
class DisplaySettingsModel : public QObject
{
    Q_OBJECT
public:
    enum class Effect { warmth, dimming };

    explicit DisplaySettingsModel(DisplayAdjustmentStore &store, QObject *parent = nullptr);

    DisplayAdjustmentStore &store() const { return m_store; }
    bool isEnabled() const { return m_store.isEnabled(); }
    const std::vector<DisplayAdjustmentProfile> &profiles() const { return m_store.profiles(); }

    // The id the user clicked, if any.
    const std::optional<QString> &selection() const { return m_selection; }
    void select(const QString &profileID);
    // The profile with the selected id, else the first of the list; nothing for an empty list.
    std::optional<DisplayAdjustmentProfile> selectedProfile() const;

    // "On — …" or "Off — …".
    QString stateLine() const;
    // The row status: "Disconnected", or "Connected · Built-in" / "Connected · External", with
    // " · n" when several connected displays share the name.
    QString connectionLabel(const DisplayAdjustmentProfile &profile) const;
    // The detail area's header: "Disconnected · Saved display", "Connected · Built-in display", …
    static QString headerLine(const DisplayAdjustmentProfile &profile);
    QString detailNote(const DisplayAdjustmentProfile &profile) const;

    // The stored offset of the profile with this id for an effect; 0 when no profile has the id.
    double offset(Effect effect, const QString &profileID) const;
    // "15% more", "Same", …
    static QString valueLabel(double offset);
    // The value label followed by " than the shared effect".
    static QString accessibleValue(double offset);
    // Whether the sliders of a profile take input: adjustments on and the display connected.
    bool slidersEnabled(const DisplayAdjustmentProfile &profile) const;
    // Whether "Reset Adjustments" can be pressed: either offset is not 0.
    static bool resetEnabled(const DisplayAdjustmentProfile &profile);

    // The switch.
    void setEnabled(bool enabled);
    // A slider's new value, with the stored offset of the other effect; the store refuses it while
    // adjustments are off, for a display that is not connected, and for an unchanged value.
    void setOffset(Effect effect, const QString &profileID, double value);
    void reset(const QString &profileID);

Q_SIGNALS:
    // The store published or the selection changed: redraw.
    void changed();

private:
    const DisplayAdjustmentProfile *profile(const QString &id) const;

    DisplayAdjustmentStore &m_store;
    std::optional<QString> m_selection;
};

} // namespace quenmira
