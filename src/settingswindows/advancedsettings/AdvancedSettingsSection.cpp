/*
 * Names the sections of the advanced settings and divides them between two tab rows. all() gives
 * the list that fromTitle() searches by comparing titles, so a section missing from all() cannot
 * be found by its title. The rows hold their own section lists, which together cover the same nine
 * sections; a new section has to be added to all(), to title() and to one of the rows.
 */
#include "settingswindows/advancedsettings/AdvancedSettingsSection.h"

namespace quenmira {

namespace AdvancedSettingsSections {

const QList<AdvancedSettingsSection> &all()
{
    static const QList<AdvancedSettingsSection> sections{
        AdvancedSettingsSection::automatic,   AdvancedSettingsSection::learning,
        AdvancedSettingsSection::ambientLight, AdvancedSettingsSection::effectRange,
        AdvancedSettingsSection::displays,    AdvancedSettingsSection::diagnostics,
        AdvancedSettingsSection::updates,     AdvancedSettingsSection::automation,
        AdvancedSettingsSection::other,
    };
    return sections;
}

QString title(AdvancedSettingsSection section)
{
    switch (section) {
    case AdvancedSettingsSection::automatic:
        return QStringLiteral("Automatic");
    case AdvancedSettingsSection::learning:
        return QStringLiteral("Learning");
    case AdvancedSettingsSection::ambientLight:
        return QStringLiteral("Ambient Light");
    case AdvancedSettingsSection::effectRange:
        return QStringLiteral("Effect Range");
    case AdvancedSettingsSection::displays:
        return QStringLiteral("Displays");
    case AdvancedSettingsSection::diagnostics:
        return QStringLiteral("Diagnostics");
    case AdvancedSettingsSection::updates:
        return QStringLiteral("Updates");
    case AdvancedSettingsSection::automation:
        return QStringLiteral("Automation");
    case AdvancedSettingsSection::other:
        return QStringLiteral("Other");
    }
    // Reached only by a value that is no enumerator. Without a default label, the compiler can
    // warn about a section that has no case.
    return {};
}

std::optional<AdvancedSettingsSection> fromTitle(QStringView text)
{
    // The match is exact, including case: "Learning" finds its section and "learning" finds none.
    // Changing a title therefore also changes the text accepted here.
    for (AdvancedSettingsSection section : all())
        if (title(section) == text)
            return section;
    return std::nullopt;
}

} // namespace AdvancedSettingsSections

QString AdvancedSettingsTabRow::accessibilityLabel() const
{
    // "SCREEN" becomes "Screen settings".
    const QString lower = title.toLower();
    return (lower.isEmpty() ? lower : lower.left(1).toUpper() + lower.mid(1)) + QStringLiteral(" settings");
}

bool AdvancedSettingsTabRow::showsSeparator(int offset, AdvancedSettingsSection selection) const
{
    // An offset stands for the gap before the section at that index, so the row's outer edges have
    // none. With five sections and the third selected, the gaps at 2 and 3 touch the selection,
    // and only those at 1 and 4 show a separator.
    if (offset <= 0 || offset >= sections.size())
        return false;
    return sections.at(offset) != selection && sections.at(offset - 1) != selection;
}

const AdvancedSettingsTabRow &AdvancedSettingsTabRow::screen()
{
    static const AdvancedSettingsTabRow row{
        QStringLiteral("SCREEN"),
        {AdvancedSettingsSection::automatic, AdvancedSettingsSection::learning, AdvancedSettingsSection::ambientLight,
         AdvancedSettingsSection::effectRange, AdvancedSettingsSection::displays},
        650};
    return row;
}

const AdvancedSettingsTabRow &AdvancedSettingsTabRow::app()
{
    static const AdvancedSettingsTabRow row{
        QStringLiteral("APP"),
        {AdvancedSettingsSection::diagnostics, AdvancedSettingsSection::updates, AdvancedSettingsSection::automation,
         AdvancedSettingsSection::other},
        592};
    return row;
}

} // namespace quenmira
