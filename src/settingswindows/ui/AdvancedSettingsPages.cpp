/*
 * Turns a section value into the widget for its page: build() hands the shared objects and the
 * parent to that section's builder, and placeholder() makes a page with the section's title and a
 * notice. The builders call placeholder() too when an object they can't do without is null, so the
 * caller gets a widget in that case as well.
 */
#include "settingswindows/ui/AdvancedSettingsPages.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quenmira::AdvancedSettingsPages {

QWidget *build(AdvancedSettingsSection section, const AdvancedSettingsObjects &objects, QWidget *parent)
{
    switch (section) {
    case AdvancedSettingsSection::automatic:
        return automatic(objects, parent);
    case AdvancedSettingsSection::learning:
        return learning(objects, parent);
    case AdvancedSettingsSection::ambientLight:
        return ambientLight(objects, parent);
    case AdvancedSettingsSection::effectRange:
        return effectRange(objects, parent);
    case AdvancedSettingsSection::displays:
        return displays(objects, parent);
    case AdvancedSettingsSection::diagnostics:
        return diagnostics(objects, parent);
    case AdvancedSettingsSection::updates:
        return updates(objects, parent);
    case AdvancedSettingsSection::automation:
        return automation(objects, parent);
    case AdvancedSettingsSection::other:
        return other(objects, parent);
    }
    // Reached only by a value outside the cases above. The switch has no default on purpose of
    // keeping such a gap visible: a compiler that warns about unhandled enumerators can point out
    // a section added without a case.
    return placeholder(section, parent);
}

QWidget *placeholder(AdvancedSettingsSection section, QWidget *parent)
{
    using namespace AdvancedSettingsStyle;
    auto *page = new AdvancedSettingsScrollPage(22, 16, 12, 5, parent);
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->column()->addWidget(
        AdvancedSettingsStyle::label(AdvancedSettingsSections::title(section), TextStyle::title2, QFont::DemiBold, TextColor::primary));
    page->column()->addWidget(AdvancedSettingsStyle::label(QStringLiteral("This page is not available yet."), TextStyle::callout,
                                    QFont::Normal, TextColor::secondary));
    page->finish();
    return page;
}

} // namespace quenmira::AdvancedSettingsPages
