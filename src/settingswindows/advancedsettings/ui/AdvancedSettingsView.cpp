#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"

#include "core/QuenmiraState.h"
#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"
#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

AdvancedSettingsView::AdvancedSettingsView(AdvancedSettingsObjects objects, QWidget *parent)
    : QWidget(parent), m_objects(std::move(objects))
{
    if (!m_objects.openUrl)
        m_objects.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    if (m_objects.state && !m_objects.automaticTimeNote)
        m_objects.automaticTimeNote = new AutomaticTimeNote(*m_objects.state, this);
    setWindowTitle(windowTitleText());
    setMinimumSize(minimumContentSize());
    resize(defaultSize());

    // The content never gets smaller than its minimum size. A window held smaller than that (a
    // small screen, or a large scale) scrolls it, so every control stays reachable; at or above it
    // there is nothing to scroll and no scroll bar.
    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setMinimumSize(minimumContentSize());
    window->addWidget(contentScrollArea(content, this));
    showFocusOnOpening(this);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tab rows: a column 760 px wide, centred in a wider window, 10 px above and 8 below.
    auto *navigation = new QWidget(content);
    navigation->setObjectName(QStringLiteral("navigation"));
    navigation->setFixedWidth(minimumContentSize().width());
    m_navigation = new QVBoxLayout(navigation);
    m_navigation->setContentsMargins(0, 10, 0, 8);
    m_navigation->setSpacing(7);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    for (const AdvancedSettingsTabRow *row : {&AdvancedSettingsTabRow::screen(), &AdvancedSettingsTabRow::app()}) {
        auto *rowWidget = new AdvancedSettingsTabRowWidget(*row, m_tabs, navigation);
        m_navigation->addWidget(rowWidget);
        m_rows.append(rowWidget);
    }
    layout->addWidget(navigation, 0, Qt::AlignHCenter);
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { select(Section(id)); });

    m_pageHost = new QVBoxLayout;
    m_pageHost->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pageHost, 1);

    showPage();
}

AdvancedSettingsView::~AdvancedSettingsView() = default;

void AdvancedSettingsView::select(Section section)
{
    if (section == m_selection && m_page)
        return;
    m_selection = section;
    showPage();
    Q_EMIT selectionChanged(section);
}

void AdvancedSettingsView::showPage()
{
    for (AdvancedSettingsTabRowWidget *row : std::as_const(m_rows))
        row->showSelection(m_selection);
    if (m_page) {
        // An edit in the page ends while the page is still there, and is told like any other.
        if (m_page->isAncestorOf(QApplication::focusWidget()))
            m_tabs->button(int(m_selection))->setFocus(Qt::OtherFocusReason);
        m_pageHost->removeWidget(m_page);
        delete m_page.data();
    }
    m_page = AdvancedSettingsPages::build(m_selection, m_objects, this);
    m_pageHost->addWidget(m_page, 1);
    m_page->show();
}

void AdvancedSettingsView::addStandaloneControls(StandaloneActions actions)
{
    if (m_standalone)
        return;
    m_standaloneActions = std::move(actions);
    m_standalone = new QWidget;
    m_standalone->setObjectName(QStringLiteral("standaloneControls"));
    auto *bar = new QHBoxLayout(m_standalone);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    auto button = [this, bar](const QString &text, const QString &name, std::function<void()> StandaloneActions::*action) {
        auto *pushButton = new QPushButton(text);
        pushButton->setObjectName(name);
        bar->addWidget(pushButton);
        connect(pushButton, &QPushButton::clicked, this, [this, action] {
            if (const std::function<void()> &run = m_standaloneActions.*action)
                run();
        });
    };
    button(QStringLiteral("Daily Cycle\u2026"), QStringLiteral("dailyCycleButton"), &StandaloneActions::showDailyCycle);
    button(QStringLiteral("About Quenmira"), QStringLiteral("aboutButton"), &StandaloneActions::showAbout);
    bar->addStretch(1);
    QLabel *onLabel = AdvancedSettingsStyle::label(QStringLiteral("On"), TextStyle::body, QFont::Medium);
    bar->addWidget(onLabel);
    m_onSwitch = new ToggleSwitch(QStringLiteral("On"));
    m_onSwitch->setAccessibleDescription(QStringLiteral("Switches Quenmira's effects on or off"));
    onLabel->setBuddy(m_onSwitch);
    bar->addWidget(m_onSwitch);
    bar->addSpacing(8);
    button(QStringLiteral("Quit Quenmira"), QStringLiteral("quitButton"), &StandaloneActions::quit);
    m_navigation->insertWidget(0, m_standalone);

    showEnabled();
    if (m_objects.state)
        connect(m_objects.state, &QuenmiraState::isEnabledChanged, m_onSwitch, [this] { showEnabled(); });
    connect(m_onSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        // The same switch as the tray's: the store's, which the daily cycle follows.
        if (m_objects.state)
            m_objects.state->setEnabled(checked);
        showEnabled();
    });
}

void AdvancedSettingsView::removeStandaloneControls()
{
    if (!m_standalone)
        return;
    m_navigation->removeWidget(m_standalone);
    m_onSwitch = nullptr;
    delete m_standalone.data();
    m_standaloneActions = {};
}

void AdvancedSettingsView::showEnabled()
{
    if (m_onSwitch && m_objects.state) {
        const QSignalBlocker blocker(m_onSwitch);
        m_onSwitch->setChecked(m_objects.state->isEnabled());
    }
}

} // namespace quenmira
