/*
 * Builds the page for app exclusions, location use, LUT ownership and temporal dithering, and
 * keeps it in step with an OtherSettingsModel. withPlatformDialogs() first fills in the dialog
 * services the caller left empty, because the model receives them in its constructor. The page
 * then builds its cards, connects the model's changed signal to refresh() and calls refresh()
 * once. A click on a switch goes to a setter of the model and is followed by refresh(), so the
 * switch ends up showing what the model holds, not merely what was clicked. Rows of the exclusion
 * list are rebuilt when the list changes, while the other widgets stay and get new text, state or
 * colour.
 */
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"

#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "widgets/SettingsControls.h"
#include "widgets/SettingsSymbols.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;
using SettingsSymbols::Kind;

namespace {

// A rounded box drawn with a fill and an outline; its colours are picked from the palette when drawn.
class RoundedBox : public QWidget
{
public:
    using Colors = std::function<std::pair<QColor, QColor>(const QPalette &)>; // fill, outline

    // The colours come as a function and not as two values, so that each paint can work them out
    // from the palette in force at that moment.
    RoundedBox(double radius, Colors colors, QWidget *parent = nullptr)
        : QWidget(parent), m_radius(radius), m_colors(std::move(colors))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto [fill, outline] = m_colors(palette());
        painter.setPen(QPen(outline, 1));
        painter.setBrush(fill);
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel. In a box 100
        // px wide it runs from 0.5 to 99.5 and the outline covers 0 to 100; without the inset the
        // outer half of the line would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    double m_radius;
    Colors m_colors;
};

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    // With a vertical policy of Minimum the size hint is the lowest height: a layout may make the
    // label taller but does not squeeze it below the hint.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// A card of this page: the shared card look, 18 px inside, spacing between its parts.
AdvancedSettingsCard *card(int spacing)
{
    auto *c = new AdvancedSettingsCard;
    c->layout()->setContentsMargins(18, 18, 18, 18);
    c->contentLayout()->setSpacing(spacing);
    return c;
}

// A thin line across the list, starting 52 px in (past the icons), in the secondary colour so it
// shows on light and dark windows alike.
class RowDivider : public QWidget
{
public:
    // The height is fixed at the 1 px that paintEvent() fills, so the divider takes no other room
    // between two rows.
    RowDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // In a row the icon ends at 12 px margin + 32 px icon = 44 px, so the line begins 8 px
        // after it. In a list 400 px wide it covers the remaining 348 px.
        painter.fillRect(QRect(52, 0, width() - 52, 1), withOpacity(secondary(palette()), 0.3));
    }
};

// The platform's dialogs for whatever the caller did not inject, window-modal and owned by the page,
// so that leaving the page closes them unanswered.
OtherSettingsModel::Services withPlatformDialogs(OtherSettingsModel::Services services, QWidget *owner,
                                                 const OtherSettingsView::IconLookup &iconLookup)
{
    // The closures below keep this guarded pointer instead of the raw owner. If the page is gone
    // when one of them runs, the pointer is null and the dialog opens without a parent.
    QPointer<QWidget> parent(owner);
    // The default folders are used only when both lists are empty. A caller that gives just one
    // list keeps the other one empty. This step comes before the closures because they copy fields
    // out of services as it stands then.
    if (services.applicationFolders.isEmpty() && services.systemApplicationFolders.isEmpty())
        services = OtherSettingsModel::defaultFolders(std::move(services));
    if (!services.chooseApplications) {
        // Provider, file chooser and locale are copied into the closure, so later changes to
        // services do not reach it. No default is made here for chooseFile: if the caller left it
        // empty, it is passed on empty.
        services.chooseApplications = [parent, provider = services.installedApplications, chooseFile = services.chooseFile,
                                       iconLookup, locale = services.locale](
                                          const OtherSettingsModel::ApplicationChooser &chooser,
                                          std::function<void(const QStringList &)> answer) {
            auto *dialog = new ApplicationChooserDialog(chooser, provider, iconLookup, chooseFile, std::move(answer),
                                                        locale, parent.data());
            // Nothing else holds the dialog, so it has to delete itself on closing. open() returns
            // at once and does not wait for the user, which is why the result comes through the
            // answer callback and not as a return value.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
        };
    }
    if (!services.confirm) {
        services.confirm = [parent](const OtherSettingsModel::Confirmation &question, std::function<void(bool)> answer) {
            // The question's title serves both as window title and as main text; the longer
            // message goes below it as informative text.
            auto *box = new QMessageBox(QMessageBox::Warning, question.title, question.title, QMessageBox::NoButton,
                                        parent.data());
            box->setInformativeText(question.message);
            QPushButton *destructive = box->addButton(question.destructiveButton, QMessageBox::DestructiveRole);
            QPushButton *cancel = box->addButton(question.cancelButton, QMessageBox::RejectRole);
            // Cancel is both the default and the escape button, so pressing Enter straight away,
            // pressing Escape or closing the window does not confirm. In the last two cases
            // clickedButton() is the cancel button and the answer is false.
            box->setDefaultButton(cancel);
            box->setEscapeButton(cancel);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            showFocusOnOpening(box);
            // Every way of closing the box answers once: only the destructive button says yes.
            QObject::connect(box, &QMessageBox::finished, box,
                             [box, destructive, answer](int) { answer(box->clickedButton() == destructive); });
            box->open();
        };
    }
    // A message needs no reply, so this box has a single OK button and no callback.
    if (!services.showMessage) {
        services.showMessage = [parent](const QString &title, const QString &text) {
            auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok,
                                        parent.data());
            box->setInformativeText(text);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            showFocusOnOpening(box);
            box->open();
        };
    }
    return services;
}

} // namespace

// --- One row of the list ---

ExcludedApplicationRow::ExcludedApplicationRow(const ExcludedApplication &application, const QIcon &icon,
                                               QWidget *parent)
    : QWidget(parent), m_bundleIdentifier(application.bundleIdentifier())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(12);

    auto *iconLabel = new QLabel;
    iconLabel->setFixedSize(32, 32);
    // Passing the pixel ratio asks for enough pixels on dense screens: with a ratio of 2, up to 64
    // x 64 pixels are shown in the 32 x 32 label.
    iconLabel->setPixmap(icon.pixmap(QSize(32, 32), devicePixelRatioF()));
    // An icon that exists only in a smaller size stays at that size in the middle of the label and
    // is not stretched.
    iconLabel->setScaledContents(false);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setAccessibleName(QString()); // decorative
    row->addWidget(iconLabel);

    m_name = label(application.displayName(), TextStyle::callout, QFont::DemiBold);
    // The path in the tooltip helps to tell apart entries that have the same display name.
    m_name->setToolTip(application.applicationPath());
    QLabel *kind = label(QStringLiteral("Application"), TextStyle::caption2, QFont::Normal, TextColor::tertiary);
    row->addWidget(stackedTexts(m_name, kind, 2), 1);

    m_remove = new QToolButton;
    m_remove->setAutoRaise(true);
    m_remove->setIcon(SettingsSymbols::icon(Kind::minus, secondary(palette()), 14));
    m_remove->setIconSize(QSize(14, 14));
    m_remove->setFixedSize(24, 24);
    // By default a QToolButton takes the focus from the Tab key but not from a click. With this
    // policy a click counts too, and showApplications() can see that the focus was in the list.
    m_remove->setFocusPolicy(Qt::StrongFocus);
    // The button shows only a minus sign, so name and tooltip include the application to make
    // clear which row it belongs to.
    m_remove->setAccessibleName(QStringLiteral("Remove ") + application.displayName());
    m_remove->setToolTip(QStringLiteral("Remove ") + application.displayName());
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    // The row changes nothing itself; it passes on its identifier, and showApplications() connects
    // that signal to the model.
    connect(m_remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_bundleIdentifier); });
}

// --- The page ---

OtherSettingsView::OtherSettingsView(QuenmiraState &state, SolarLocationController *solarLocationController,
                                     TemporalDitheringController *temporalDitheringController,
                                     OtherSettingsModel::Services services, IconLookup iconLookup, QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 16, 18, parent)
    , m_model(std::make_unique<OtherSettingsModel>(state, solarLocationController, temporalDitheringController,
                                                   withPlatformDialogs(std::move(services), this,
                                                                       iconLookup ? iconLookup : IconLookup(&OtherSettingsView::themeIcon))))
    , m_iconLookup(iconLookup ? std::move(iconLookup) : IconLookup(&OtherSettingsView::themeIcon))
{
    setObjectName(QStringLiteral("otherPage"));
    // With the bar permanently shown, the width left for the cards stays the same when the
    // exclusion list grows past the visible height or shrinks again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QLabel *title = label(QStringLiteral("Other"), TextStyle::title2, QFont::DemiBold);
    QLabel *subtitle = label(QStringLiteral("Additional options for how Quenmira behaves."), TextStyle::callout,
                             QFont::Normal, TextColor::secondary);
    column()->addWidget(stackedTexts(title, subtitle, 4));
    column()->addWidget(exclusionsCard());
    // The note sits right under the location card, closer than the cards are to each other.
    auto *locationBlock = new QWidget;
    auto *locationColumn = new QVBoxLayout(locationBlock);
    locationColumn->setContentsMargins(0, 0, 0, 0);
    locationColumn->setSpacing(8);
    locationColumn->addWidget(locationCard());
    locationColumn->addWidget(wrapped(label(QStringLiteral("Location is optional. Coordinates never leave this computer."),
                                            TextStyle::caption, QFont::Normal, TextColor::tertiary)));
    column()->addWidget(locationBlock);
    column()->addWidget(lutCard());
    column()->addWidget(ditheringCard());
    finish();

    // Connected after the cards are built, because refresh() uses their widgets without checking
    // them. The direct call after it gives the labels and switches their first content.
    connect(m_model.get(), &OtherSettingsModel::changed, this, &OtherSettingsView::refresh);
    refresh();
}

// Accepts either an absolute path or a theme name: "/opt/tool/icon.png" is read as a file,
// "text-editor" is looked up in the icon theme. No value or an empty string gives a null icon,
// which applicationIcon() takes as the sign to try its next choice.
QIcon OtherSettingsView::themeIcon(const std::optional<QString> &icon)
{
    if (!icon || icon->isEmpty())
        return {};
    // The file is checked first so that a path leading nowhere gives a null icon and the fallbacks
    // in applicationIcon() get their turn.
    if (QFileInfo(*icon).isAbsolute())
        return QFileInfo(*icon).isFile() ? QIcon(*icon) : QIcon();
    return QIcon::fromTheme(*icon);
}

// Tries three sources in order: the lookup, the theme's general icon for executables, and a symbol
// drawn by SettingsSymbols at the 32 px the row uses. m_iconLookup can be called without a check
// because the constructor puts themeIcon() there when the caller gives no lookup.
QIcon OtherSettingsView::applicationIcon(const ExcludedApplication &application) const
{
    QIcon icon = m_iconLookup(m_model->iconName(application));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull())
        icon = SettingsSymbols::icon(Kind::application, secondary(palette()), 32);
    return icon;
}

// The new switch is handed back through toggle, a reference to the caller's member pointer.
// Callers must therefore connect to that member only after this call has returned.
QWidget *OtherSettingsView::switchRow(const QString &heading, const QString &description, const QString &hint,
                                      ToggleSwitch *&toggle)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    QLabel *headingLabel = label(heading, TextStyle::headline, QFont::DemiBold);
    QLabel *descriptionLabel = wrapped(label(description, TextStyle::callout, QFont::Normal, TextColor::secondary));
    // The texts take all the spare width, which puts the switch at the right edge. Top alignment
    // keeps it beside the heading when the description wraps onto more lines.
    layout->addWidget(stackedTexts(headingLabel, descriptionLabel, 4), 1, Qt::AlignTop);
    toggle = new ToggleSwitch(heading);
    toggle->setAccessibleDescription(hint);
    toggle->setToolTip(hint);
    headingLabel->setBuddy(toggle);
    layout->addWidget(toggle, 0, Qt::AlignTop);
    return row;
}

QWidget *OtherSettingsView::exclusionsCard()
{
    AdvancedSettingsCard *c = card(14);
    QVBoxLayout *content = c->contentLayout();
    content->addWidget(stackedTexts(label(QStringLiteral("App exclusions"), TextStyle::headline, QFont::DemiBold),
                                    wrapped(label(QStringLiteral("Warmth and Dimming fade out while one of these apps is in front."),
                                                  TextStyle::callout, QFont::Normal, TextColor::secondary)),
                                    4));

    m_listBox = new RoundedBox(8, [](const QPalette &p) {
        return std::pair{withOpacity(p.color(QPalette::Window), 0.42), withOpacity(secondary(p), 0.22)};
    });
    m_listBox->setObjectName(QStringLiteral("excludedApplicationList"));
    m_listLayout = new QVBoxLayout(m_listBox);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_empty = label(QStringLiteral("No applications are excluded."), TextStyle::callout, QFont::Normal,
                    TextColor::secondary);
    m_empty->setMinimumHeight(42);
    m_empty->setContentsMargins(12, 0, 12, 0);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // m_empty must stay the first item of this layout. showApplications() clears from index 1
    // onwards and only shows or hides this label, so anything put before it would break the
    // rebuild.
    m_listLayout->addWidget(m_empty);
    content->addWidget(m_listBox);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    // Stays empty until refresh() asks the model for the count text.
    m_count = label(QString(), TextStyle::caption, QFont::Normal, TextColor::tertiary);
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_add = new QPushButton(QStringLiteral("Add Application\u2026"));
    m_add->setIcon(SettingsSymbols::icon(Kind::plus, palette().color(QPalette::ButtonText), 12));
    m_add->setAccessibleDescription(QStringLiteral("Opens a list of the installed applications"));
    m_add->setToolTip(QStringLiteral("Opens a list of the installed applications"));
    footer->addWidget(m_add);
    content->addLayout(footer);
    connect(m_add, &QPushButton::clicked, m_model.get(), &OtherSettingsModel::chooseApplications);
    return c;
}

QWidget *OtherSettingsView::locationCard()
{
    AdvancedSettingsCard *c = card(16);
    c->contentLayout()->addWidget(switchRow(QStringLiteral("Use location for local sunlight"),
                                            QStringLiteral("Keeps sunrise and sunset current when you travel."),
                                            QStringLiteral("Controls all location requests and background location refreshes"),
                                            m_location));
    // Connected to clicked and not to toggled: clicked comes from the user, while setChecked() in
    // refresh() does not emit it, so no loop arises. The refresh() after the setter covers a
    // change the model did not take: if usesLocation() still returns false, the switch goes back
    // to off.
    connect(m_location, &QAbstractButton::clicked, this, [this](bool on) {
        m_model->setUsesLocation(on);
        refresh();
    });

    auto *box = m_locationBox = new RoundedBox(9, [](const QPalette &p) {
        const QColor blue = SettingsSymbols::blue(p);
        return std::pair{withOpacity(blue, 0.045), withOpacity(blue, 0.28)};
    });
    box->setObjectName(QStringLiteral("locationStatus"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(13, 13, 13, 13);
    layout->setSpacing(10);
    auto *symbol = new SymbolWidget(Kind::infoCircle, 20);
    symbol->setColor(withOpacity(SettingsSymbols::blue(palette()), 0.85));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    // Title and body start empty; refresh() fills them and also copies them to the box as its
    // accessible name and description.
    m_locationTitle = label(QString(), TextStyle::callout, QFont::DemiBold);
    m_locationBody = wrapped(label(QString(), TextStyle::callout, QFont::Normal, TextColor::secondary));
    layout->addWidget(stackedTexts(m_locationTitle, m_locationBody, 4), 1);
    // One element for assistive tools: its name is the title, its description the body.
    box->setFocusPolicy(Qt::NoFocus);
    c->contentLayout()->addWidget(box);

    return c;
}

QWidget *OtherSettingsView::lutCard()
{
    AdvancedSettingsCard *c = card(12);
    c->contentLayout()->addWidget(switchRow(
        QStringLiteral("Cooperative LUT ownership"),
        QStringLiteral("Combines Warmth and Dimming with color adjustments from other apps."),
        QStringLiteral("When enabled, Quenmira waits for external display color changes to settle before composing its effects"),
        m_cooperative));
    // Same pattern as the location switch: set the model, then read it back. m_cooperative is
    // valid here because switchRow() has already assigned it.
    connect(m_cooperative, &QAbstractButton::clicked, this, [this](bool on) {
        m_model->setCooperativeLUT(on);
        refresh();
    });

    auto *note = new QHBoxLayout;
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(6);
    // The symbol given here is only a start value, as refresh() chooses symbol, text and colour
    // from lutNote(). This line is permanently visible, so a plain layout is enough for it.
    m_lutNoteSymbol = new SymbolWidget(Kind::checkCircle, 13);
    note->addWidget(m_lutNoteSymbol, 0, Qt::AlignTop);
    m_lutNoteText = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    note->addWidget(m_lutNoteText, 1);
    c->contentLayout()->addLayout(note);
    return c;
}

QWidget *OtherSettingsView::ditheringCard()
{
    AdvancedSettingsCard *c = card(12);
    c->contentLayout()->addWidget(switchRow(
        QStringLiteral("Disable temporal dithering"),
        QStringLiteral("Disables GPU and display-controller temporal dithering on computers that support it."),
        QStringLiteral("Controls GPU and display coprocessor temporal dithering on supported displays"), m_dithering));
    connect(m_dithering, &QAbstractButton::clicked, this, [this](bool on) {
        m_model->setDisablesTemporalDithering(on);
        refresh();
    });

    // Symbol and text sit in a widget of their own, because showStatusLine() hides the line as a
    // whole when there is no status, and a layout cannot be hidden.
    m_ditheringStatus = new QWidget;
    auto *status = new QHBoxLayout(m_ditheringStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_ditheringStatusSymbol = new SymbolWidget(Kind::infoCircle, 13);
    status->addWidget(m_ditheringStatusSymbol, 0, Qt::AlignTop);
    m_ditheringStatusText = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    status->addWidget(m_ditheringStatusText, 1);
    c->contentLayout()->addWidget(m_ditheringStatus);
    return c;
}

void OtherSettingsView::showApplications()
{
    const QList<ExcludedApplication> &applications = m_model->excludedApplications();
    // refresh() runs on each change of the model, most of which need not concern this list.
    // Leaving early keeps the rows, and with them the keyboard focus. On the first call with an
    // empty list it also returns here, and m_empty simply stays visible.
    if (applications == m_shownApplications && (m_rows.size() == applications.size()))
        return;
    m_shownApplications = applications;

    // Rebuild the rows (the list is short); keep the focus on the list when a row that had it goes.
    const bool hadFocus = m_listBox->isAncestorOf(QApplication::focusWidget());
    // Items move up after each takeAt(1), so the index stays 1 and the loop ends when only m_empty
    // is left. With three applications the layout holds 1 label + 3 rows + 2 dividers = 6 items,
    // and the loop runs five times.
    while (m_listLayout->count() > 1) {
        QLayoutItem *item = m_listLayout->takeAt(1);
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_empty->setVisible(applications.isEmpty());
    for (qsizetype i = 0; i < applications.size(); ++i) {
        // A divider goes before each row except the first, so there is none above or below the
        // list and none when it has a single row.
        if (i > 0)
            m_listLayout->addWidget(new RowDivider);
        auto *row = new ExcludedApplicationRow(applications.at(i), applicationIcon(applications.at(i)));
        connect(row, &ExcludedApplicationRow::removeRequested, m_model.get(), &OtherSettingsModel::removeApplication);
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    // Focus moves to the first remaining row's remove button, or to the Add button when the list
    // is now empty. If the focus was outside the list, it is left where it is.
    if (hadFocus)
        (m_rows.isEmpty() ? static_cast<QWidget *>(m_add) : m_rows.first()->removeButton())->setFocus();
}

void OtherSettingsView::refresh()
{
    showApplications();
    m_count->setText(m_model->excludedApplicationCountLabel());

    {
        // Holds back the toggled signal while the model's state is copied in, so that this is not
        // reported as a change of the switch. The block ends with the braces, before the labels
        // are updated.
        const QSignalBlocker blocker(m_location);
        m_location->setChecked(m_model->usesLocation());
    }
    m_locationTitle->setText(m_model->locationStatusTitle());
    m_locationBody->setText(m_model->locationStatusBody());
    m_locationBox->setAccessibleName(m_model->locationStatusTitle());
    m_locationBox->setAccessibleDescription(m_model->locationStatusBody());

    {
        const QSignalBlocker blocker(m_cooperative);
        m_cooperative->setChecked(m_model->isCooperativeLUT());
    }
    const OtherSettingsModel::StatusLine note = m_model->lutNote();
    m_lutNoteText->setText(note.text);
    // Shape and colour are chosen separately: symbol decides between the warning sign and the
    // check mark, with anything other than warning shown as a check mark, while isWarning decides
    // the colour.
    m_lutNoteSymbol->setKind(note.symbol == OtherSettingsModel::Symbol::warning ? Kind::warning : Kind::checkCircle);
    if (note.isWarning) {
        m_lutNoteSymbol->setColor(SettingsSymbols::orange(palette()));
        setTextColor(m_lutNoteText, TextColor::warning);
    } else {
        // The widgets are kept between calls, so the orange of an earlier warning has to be taken
        // back here; otherwise it would stay after the warning is over.
        m_lutNoteSymbol->setColor({});
        setTextColor(m_lutNoteText, TextColor::secondary);
    }

    {
        const QSignalBlocker blocker(m_dithering);
        m_dithering->setChecked(m_model->disablesTemporalDithering());
    }
    // Checked and enabled are set independently, so a switch that cannot be used still shows the
    // setting the model holds.
    m_dithering->setEnabled(m_model->isDitheringSwitchEnabled());
    showStatusLine(m_ditheringStatus, m_ditheringStatusSymbol, m_ditheringStatusText, m_model->ditheringStatus());
}

// Without a status the line is hidden and the function returns before reading the optional; the
// old text stays in the hidden label until the next status replaces it.
void OtherSettingsView::showStatusLine(QWidget *line, SymbolWidget *symbol, QLabel *text,
                                       const std::optional<OtherSettingsModel::StatusLine> &status)
{
    line->setVisible(status.has_value());
    if (!status)
        return;
    text->setText(status->text);
    // The text is also set as the accessible name of the line, so assistive tools can read symbol
    // and text as one element.
    line->setAccessibleName(status->text);
    // There is no default case: a new Symbol value needs its own case here, or the line would keep
    // the symbol of the previous status.
    switch (status->symbol) {
    case OtherSettingsModel::Symbol::check:
        symbol->setKind(Kind::checkCircle);
        break;
    case OtherSettingsModel::Symbol::info:
        symbol->setKind(Kind::infoCircle);
        break;
    case OtherSettingsModel::Symbol::warning:
        symbol->setKind(Kind::warning);
        break;
    }
    // Both branches set both colours, because the same widgets may have shown a status of the
    // other sort before.
    if (status->isWarning) {
        symbol->setColor(SettingsSymbols::orange(palette()));
        setTextColor(text, TextColor::warning);
    } else {
        symbol->setColor({});
        setTextColor(text, TextColor::secondary);
    }
}

} // namespace quenmira
