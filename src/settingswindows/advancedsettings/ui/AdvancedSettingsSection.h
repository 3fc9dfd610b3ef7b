#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quenmira {

// The tabs of the Advanced Settings window. Each tab's title, row and page come from its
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

    // The width of the tab at offset: the track's width (tabsWidth, or less where the window is
    // narrower) shared equally among the row's tabs, in whole pixels (an uneven remainder goes one
    // pixel each to later tabs), so the tabs always fill the track exactly, however many there are;
    // 0 for an offset outside the row.
    int tabWidth(int offset) const { return tabWidth(offset, tabsWidth); }
    int tabWidth(int offset, int trackWidth) const;

    // Whether the tab at offset draws the thin separator at its leading edge: never for the first
    // tab, and never beside the selected tab (neither the selected tab nor the one after it).
    bool showsSeparator(int offset, AdvancedSettingsSection selection) const;

    // The tabs registered for each row, in a track of the row's own width: "SCREEN" (Automatic …
    // Displays, 650 wide) and "APP" (Diagnostics … Other, 592 wide). A tab registered for a row
    // takes its share of that width; the row's width does not change.
    static const AdvancedSettingsTabRow &screen();
    static const AdvancedSettingsTabRow &app();
};

} // namespace quenmira
