#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quenmira {

// The tabs of the Advanced Settings window. Each tab's title, row, width and page come from its
// registration (AdvancedSettingsTabs); the functions below read those.
enum class AdvancedSettingsSection {
    automatic,
    learning,
    ambientLight,
    effectRange,
    displays,
    diagnostics,
    updates,
    automation,
    other,
};

namespace AdvancedSettingsSections {

// Every registered section, in display order.
const QList<AdvancedSettingsSection> &all();

// The tab title: "Automatic", "Learning", "Ambient Light", …
QString title(AdvancedSettingsSection section);

// The section whose title is exactly this text (case-sensitive); nothing for any other text.
std::optional<AdvancedSettingsSection> fromTitle(QStringView title);

} // namespace AdvancedSettingsSections

// One captioned row of tab buttons: its caption, its sections and the width its tabs share.
struct AdvancedSettingsTabRow {
    QString title;
    QList<AdvancedSettingsSection> sections;
    int tabsWidth = 0;

    // The row's accessibility label: the caption capitalised, then " settings" ("Screen settings").
    QString accessibilityLabel() const;

    // Whether the tab at offset draws the thin separator at its leading edge: never for the first
    // tab, and never beside the selected tab (neither the selected tab nor the one after it).
    bool showsSeparator(int offset, AdvancedSettingsSection selection) const;

    // The tabs registered for each row, as wide as their widths together: "SCREEN" (Automatic …
    // Displays, 650 wide) and "APP" (Diagnostics … Other, 592 wide).
    static const AdvancedSettingsTabRow &screen();
    static const AdvancedSettingsTabRow &app();
};

} // namespace quenmira
