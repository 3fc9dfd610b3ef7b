#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"

#include "core/QuenmiraState.h"
#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"
#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/FlowLayout.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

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

    // The header and the tab rows stay in view at any size; only the page scrolls. Held smaller
    // than its minimum size (a small screen, a large scale), the window keeps them whole by
    // wrapping them, and the page scrolls in either direction.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    showFocusOnOpening(this);

    // The tab rows: a column 760 px wide, centred in a wider window, 10 px above and 8 below.
    auto *navigation = new QWidget(this);
    navigation->setObjectName(QStringLiteral("navigation"));
    navigation->setMaximumWidth(minimumContentSize().width());
    navigation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_navigation = new QVBoxLayout(navigation);
    m_navigation->setSpacing(7);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    int narrowestTrack = 0;
    for (const AdvancedSettingsTabRow *row : {&AdvancedSettingsTabRow::screen(), &AdvancedSettingsTabRow::app()}) {
        auto *rowWidget = new AdvancedSettingsTabRowWidget(*row, m_tabs, navigation);
        m_navigation->addWidget(rowWidget);
        m_rows.append(rowWidget);
        narrowestTrack = std::max(narrowestTrack, rowWidget->wholeTitlesWidth());
    }
    for (AdvancedSettingsTabRowWidget *row : std::as_const(m_rows))
        row->setNarrowestTrack(narrowestTrack);
    // Centred: it takes the width up to its 760, the sides share the rest.
    auto *centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(navigation, 1);
    centred->addStretch(0);
    layout->addLayout(centred);
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { select(Section(id)); });
    followWidth();

    m_pageHost = new QVBoxLayout;
    m_pageHost->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pageHost, 1);

    showPage();
}

void AdvancedSettingsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

void AdvancedSettingsView::followWidth()
{
    // Narrower than the column, the header and the tabs keep clear of the window's edges.
    const int inset = width() < minimumContentSize().width() ? 10 : 0;
    if (m_navigation->contentsMargins().left() != inset)
        m_navigation->setContentsMargins(inset, 10, inset, 8);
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
    // The window opens with the keyboard at the selected tab, which Return, Enter and Space press.
    if (!isVisible())
        m_tabs->button(int(m_selection))->setFocus();
    if (m_page) {
        // An edit in the page ends while the page is still there, and is told like any other.
        if (m_page->isAncestorOf(QApplication::focusWidget()))
            m_tabs->button(int(m_selection))->setFocus(Qt::OtherFocusReason);
        QWidget *shown = m_pageHost->itemAt(0)->widget();
        m_pageHost->removeWidget(shown);
        delete shown;
    }
    m_page = AdvancedSettingsPages::build(m_selection, m_objects, this);
    // A page that does not scroll itself (it fills the window's height, its lists scrolling
    // within it) scrolls in the window where the window is smaller than the page.
    QWidget *shown = m_page;
    if (!qobject_cast<QAbstractScrollArea *>(m_page.data()))
        shown = contentScrollArea(m_page, this);
    m_pageHost->addWidget(shown, 1);
    shown->show();
}

void AdvancedSettingsView::addStandaloneControls(StandaloneActions actions)
{
    if (m_standalone)
        return;
    m_standaloneActions = std::move(actions);
    m_standalone = new QWidget;
    m_standalone->setObjectName(QStringLiteral("standaloneControls"));
    // Whatever the header holds stays in view: controls that do not fit beside each other wrap.
    auto *bar = new FlowLayout(m_standalone, 8, 6);
    auto button = [this, bar](const QString &text, const QString &name, std::function<void()> StandaloneActions::*action) {
        auto *pushButton = new QPushButton(text);
        pushButton->setObjectName(name);
        bar->addWidget(pushButton);
        connect(pushButton, &QPushButton::clicked, this, [this, action] {
            if (const std::function<void()> &run = m_standaloneActions.*action)
                run();
        });
    };
    if (m_standaloneActions.menu) {
        // The tray menu as it is, opened below the button: one list of items for both.
        auto *menuButton = new QPushButton(QStringLiteral("Menu"));
        menuButton->setObjectName(QStringLiteral("menuButton"));
        menuButton->setAccessibleDescription(
            QStringLiteral("The tray menu: On, Pause, Launch at Login, the windows and Quit Quenmira"));
        menuButton->setMenu(m_standaloneActions.menu);
        bar->addWidget(menuButton);
    }
    button(QStringLiteral("Daily Cycle\u2026"), QStringLiteral("dailyCycleButton"), &StandaloneActions::showDailyCycle);
    button(QStringLiteral("About Quenmira"), QStringLiteral("aboutButton"), &StandaloneActions::showAbout);
    bar->addStretch();
    // The switch and its label wrap together.
    auto *on = new QWidget;
    auto *onRow = new QHBoxLayout(on);
    onRow->setContentsMargins(0, 0, 8, 0);
    QLabel *onLabel = AdvancedSettingsStyle::label(QStringLiteral("On"), TextStyle::body, QFont::Medium);
    onRow->addWidget(onLabel);
    m_onSwitch = new ToggleSwitch(QStringLiteral("On"));
    m_onSwitch->setAccessibleDescription(QStringLiteral("Switches Quenmira's effects on or off"));
    onLabel->setBuddy(m_onSwitch);
    onRow->addWidget(m_onSwitch);
    bar->addWidget(on);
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
