#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"

#include "settingswindows/advancedsettings/ui/AdvancedSettingsPages.h"

namespace quenmira {

namespace AdvancedSettingsSections {

const QList<AdvancedSettingsSection> &all()
{
    static const QList<AdvancedSettingsSection> sections = [] {
        QList<AdvancedSettingsSection> list;
        for (const AdvancedSettingsTab &tab : AdvancedSettingsTabs::all())
            list.append(tab.section);
        return list;
    }();
    return sections;
}

QString title(AdvancedSettingsSection section)
{
    const AdvancedSettingsTab *tab = AdvancedSettingsTabs::find(section);
    return tab ? tab->title : QString();
}

std::optional<AdvancedSettingsSection> fromTitle(QStringView text)
{
    for (const AdvancedSettingsTab &tab : AdvancedSettingsTabs::all())
        if (tab.title == text)
            return tab.section;
    return std::nullopt;
}

} // namespace AdvancedSettingsSections

QString AdvancedSettingsTabRow::accessibilityLabel() const
{
    const QString lower = title.toLower();
    return (lower.isEmpty() ? lower : lower.left(1).toUpper() + lower.mid(1)) + QStringLiteral(" settings");
}

bool AdvancedSettingsTabRow::showsSeparator(int offset, AdvancedSettingsSection selection) const
{
    if (offset <= 0 || offset >= sections.size())
        return false;
    return sections.at(offset) != selection && sections.at(offset - 1) != selection;
}

int AdvancedSettingsTabRow::tabWidth(int offset, int trackWidth) const
{
    const qsizetype count = sections.size();
    if (offset < 0 || offset >= count)
        return 0;
    return int(trackWidth * (offset + 1) / count - trackWidth * offset / count);
}

namespace {

// The row of the tabs registered for it, in their order, in a track tabsWidth wide.
AdvancedSettingsTabRow rowOf(AdvancedSettingsTab::Row place, const QString &caption, int tabsWidth)
{
    AdvancedSettingsTabRow row{caption, {}, tabsWidth};
    for (const AdvancedSettingsTab &tab : AdvancedSettingsTabs::all())
        if (tab.row == place)
            row.sections.append(tab.section);
    return row;
}

} // namespace

const AdvancedSettingsTabRow &AdvancedSettingsTabRow::screen()
{
    static const AdvancedSettingsTabRow row = rowOf(AdvancedSettingsTab::Row::screen, QStringLiteral("SCREEN"), 650);
    return row;
}

const AdvancedSettingsTabRow &AdvancedSettingsTabRow::app()
{
    static const AdvancedSettingsTabRow row = rowOf(AdvancedSettingsTab::Row::app, QStringLiteral("APP"), 592);
    return row;
}

} // namespace quenmira
