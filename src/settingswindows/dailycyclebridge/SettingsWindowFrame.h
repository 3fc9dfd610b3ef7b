#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QString>

#include <optional>

namespace quenmira {

class UserDefaults;

// Where the daily-cycle settings window was: its frame (the window manager's title bar and borders
// included) in global coordinates, and the name of the screen it was on (empty when unknown). It is
// kept in the settings under "QuenmiraSettingsWindow.v3" as
// {"x": …, "y": …, "width": …, "height": …, "screen": "…"}.
struct SettingsWindowFrame
{
    QRect frame;
    QString screen;

    bool operator==(const SettingsWindowFrame &) const = default;

    static QString defaultsKey() { return QStringLiteral("QuenmiraSettingsWindow.v3"); }

    QJsonObject toJson() const;
    // Strict: x, y, width and height are whole numbers within ±10,000,000, width and height
    // positive; "screen" is a string when present (null counts as absent); other keys are ignored.
    // Nothing, with the reason, for anything else.
    static std::optional<SettingsWindowFrame> fromJson(const QJsonValue &value, QString *error = nullptr);

    // The saved frame; nothing when none is saved, or (with a logged error, the value left as it
    // is) when the saved value is not one.
    static std::optional<SettingsWindowFrame> load(const UserDefaults &defaults);
    void save(UserDefaults &defaults) const;
};

} // namespace quenmira
