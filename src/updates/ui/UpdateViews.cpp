/*
 * Builds the widgets that show update state: the release notes, the download message and buttons,
 * and the settings page that puts them together. State flows one way: a refresh() reads the
 * controller, mostly through the UpdateSettingsPresentation functions, once at construction and
 * again whenever one of the signals in onAnyChange fires. Clicks call the controller directly and
 * leave the widgets untouched; what the click changed comes back through those signals. The
 * settings page also remembers the status it last drew, so that it replaces that part only when it
 * differs, while the download widgets inside keep themselves current.
 */
#include "updates/ui/UpdateViews.h"

#include "updates/UpdateController.h"
#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quenmira {

using namespace AdvancedSettingsStyle;
namespace P = UpdateSettingsPresentation;

namespace {

// Changes the label in place and returns it, so a call can sit inside addWidget. Word wrap also
// makes the label's height depend on its width, which UpdateReleaseNotes::fitHeight takes into
// account.
QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Every change the views follow: any published value of the controller.
template<typename Slot>
void onAnyChange(UpdateController *c, QObject *context, Slot slot)
{
    // The braced list needs one common type, so a signal with a different signature cannot join it
    // and needs its own connect. The context object ends the connections when it is destroyed, so
    // a slot capturing that widget is not called after it is gone.
    for (auto signal : {&UpdateController::automaticallyChecksChanged, &UpdateController::statusChanged,
                        &UpdateController::releaseChanged, &UpdateController::lastSuccessfulCheckChanged,
                        &UpdateController::revealsSkippedReleaseChanged, &UpdateController::linkErrorChanged,
                        &UpdateController::downloadStatusChanged})
        QObject::connect(c, signal, context, slot);
}

} // namespace

// A turning ring of eight spokes. Its timer follows visibility through showEvent and hideEvent, so
// callers just show or hide the widget and have nothing to start or stop.
BusySpinner::BusySpinner(QWidget *parent) : QWidget(parent)
{
    // The spokes end 6.5 from the centre and the round cap of the 2-wide pen adds 1, so the ring
    // reaches 7.5 and fits the 8 available on each side.
    setFixedSize(16, 16);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = secondary(palette());
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 8; ++i) {
        QColor c = base;
        // Adding 8 keeps the remainder from going negative when i is below m_step. With m_step 3,
        // spoke 3 gives 0 and alpha 0.2, spoke 1 gives 6 and about 0.89, and spoke 2 gives 7 and
        // full alpha: the brightest spoke is the one just before m_step, with the others fading
        // behind it.
        c.setAlphaF(0.2 + 0.8 * ((i + 8 - m_step) % 8) / 7.0);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        // The rotation adds up over the loop, so spoke i is drawn at i times 45 degrees, clockwise
        // from the top.
        p.rotate(45);
    }
}

void BusySpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // Eight steps of 100 ms make one turn in 0.8 seconds.
    m_step = (m_step + 1) % 8;
    update();
}

void BusySpinner::showEvent(QShowEvent *)
{
    // A window that is restored can send another show event without a hide that reached hideEvent;
    // a second timer would overwrite the id of the first, which could then no longer be stopped.
    if (!m_timer)
        m_timer = startTimer(100);
}

void BusySpinner::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    // Zero stands for no running timer, which lets the next showEvent start one.
    m_timer = 0;
}

// The summary is read once, here, and nothing follows later changes of the release: a different
// release needs a new widget, as rebuildStatusBlock makes one.
UpdateReleaseNotes::UpdateReleaseNotes(const UpdateRelease &release, UpdateController *controller, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("releaseNotesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so with the horizontal bar off long lines wrap
    // instead of running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The notes sit on the card (or the window) they are placed on.
    QPalette clear = scroll->palette();
    // QScrollArea::setWidget turns background filling on for the content, which inherits this
    // palette; the transparent colour keeps that fill from covering the card.
    clear.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("What\u2019s new"), TextStyle::headline, QFont::DemiBold));
    for (const QString &line : release.summary) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *bullet = label(QStringLiteral("\u2022"), TextStyle::body);
        bullet->setAccessibleName(QString());
        bullet->setAccessibleDescription(QString());
        bullet->setObjectName(QStringLiteral("bullet"));
        // Top alignment keeps the bullet beside the first line when the text wraps over several.
        row->addWidget(bullet, 0, Qt::AlignTop);
        auto *text = wrapped(label(line, TextStyle::body));
        text->setObjectName(QStringLiteral("summaryLine"));
        row->addWidget(text, 1, Qt::AlignTop);
        column->addLayout(row);
    }
    auto *full = new LinkButton(QStringLiteral("Full release notes \u2197"));
    full->setAccessibleName(QStringLiteral("Full release notes"));
    // False asks for the notes of the offered release; the settings page passes true for those of
    // the current version.
    connect(full, &QAbstractButton::clicked, controller, [controller] { controller->openReleaseNotes(false); });
    column->addWidget(full, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The scroll area takes ownership of the content. The content's layout has to be in place
    // before this call, or the content would not show properly.
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// Sets the height up to which the notes are shown whole instead of scrolling. Zero or less turns
// the fitting off and leaves the current minimum height alone; the update notice window does not
// call this and lets the layout's stretch size the notes.
void UpdateReleaseNotes::setWholeUpTo(int height)
{
    m_wholeUpTo = height;
    fitHeight();
}

QSize UpdateReleaseNotes::sizeHint() const
{
    // Asking for the whole notes, and not more: further room comes from the layout's stretch.
    QSize hint = QWidget::sizeHint();
    // fitHeight has already stored the wanted height as the scroll area's minimum, so the hint and
    // the minimum agree.
    if (m_wholeUpTo > 0)
        hint.setHeight(m_scroll->minimumHeight());
    return hint;
}

// A new width wraps the lines differently, so the height needed for the whole notes has to be
// worked out again.
void UpdateReleaseNotes::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void UpdateReleaseNotes::fitHeight()
{
    if (m_wholeUpTo <= 0)
        return;
    // The notes' height at this width without a scroll bar: the width does not depend on it, so
    // the next layout pass keeps it.
    QWidget *content = m_scroll->widget();
    // The fallback serves content in which nothing wraps, whose height is the same at every width.
    const int whole = content->layout()->hasHeightForWidth() ? content->layout()->totalHeightForWidth(m_scroll->width())
                                                             : content->sizeHint().height();
    // With a limit of 300, notes 180 high get 180 and show whole, while notes 420 high get 300 and
    // scroll.
    const int height = std::min(m_wholeUpTo, whole);
    // A new minimum causes another layout pass and possibly another resizeEvent; an unchanged
    // height ends that round here.
    if (m_scroll->minimumHeight() != height)
        m_scroll->setMinimumHeight(height);
}

// One line of text on the state of the download, with an icon in front once the update is ready.
UpdateDownloadMessage::UpdateDownloadMessage(UpdateController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("readyIcon"));
    m_text = wrapped(new QLabel(this));
    m_text->setObjectName(QStringLiteral("downloadMessage"));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    setFocusPolicy(Qt::NoFocus);
    onAnyChange(controller, this, [this] { refresh(); });
    // The signals report later changes only, so the present state has to be read once here.
    refresh();
}

QString UpdateDownloadMessage::text() const
{
    return m_text->text();
}

void UpdateDownloadMessage::refresh()
{
    const P::Download d = P::download(*m_controller);
    m_text->setText(d.message);
    setAccessibleName(d.message);
    // Both branches set font, colour and icon in full, because the same labels are reused when the
    // state goes from ready back to something else.
    if (d.ready) {
        m_text->setFont(AdvancedSettingsStyle::font(TextStyle::callout, QFont::DemiBold));
        setTextColor(m_text, TextColor::primary);
        // Measured after setFont, so the icon is a square as high as one line of the font now in
        // use.
        const int side = QFontMetrics(m_text->font()).height();
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(side, side));
        m_icon->show();
    } else {
        m_text->setFont(AdvancedSettingsStyle::font(TextStyle::caption));
        setTextColor(m_text, TextColor::secondary);
        m_icon->hide();
    }
}

// Shows either the download button or a spinner with Cancel. isDefaultAction makes Enter start the
// download: the notice window passes true, the settings page false.
UpdateDownloadButtons::UpdateDownloadButtons(UpdateController *controller, bool isDefaultAction, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = new BusySpinner(this);
    m_spinner->setAccessibleName(QStringLiteral("Downloading update"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelDownloadButton"));
    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    AdvancedSettingsStyle::setProminent(m_download);
    m_download->setDefault(isDefaultAction);
    // Push buttons inside a dialog are auto-default unless told otherwise, so clearing the default
    // flag alone would still let Enter pick this button while it has the focus.
    m_download->setAutoDefault(isDefaultAction);
    m_cancel->setAutoDefault(false);
    row->addWidget(m_spinner);
    row->addWidget(m_cancel);
    row->addWidget(m_download);
    connect(m_cancel, &QPushButton::clicked, controller, [controller] { controller->cancelDownload(); });
    connect(m_download, &QPushButton::clicked, controller, [controller] { controller->downloadRelease(); });
    onAnyChange(controller, this, [this] { refresh(); });
    refresh();
}

void UpdateDownloadButtons::refresh()
{
    const P::Download d = P::download(*m_controller);
    // Hiding the spinner also stops its timer.
    m_spinner->setVisible(d.downloading);
    m_cancel->setVisible(d.downloading);
    m_download->setVisible(!d.downloading);
    m_download->setText(d.buttonTitle);
    padText(m_download);
}

LinkButton *updateWebsiteButton(UpdateController *controller, QWidget *parent)
{
    auto *button = new LinkButton(QStringLiteral("Download from Website \u2197"), parent);
    button->setObjectName(QStringLiteral("websiteButton"));
    button->setToolTip(QStringLiteral("Open the Quenmira website in your browser to download manually."));
    // Leaves out the arrow, so that a screen reader does not read it aloud.
    button->setAccessibleName(QStringLiteral("Download from Website"));
    QObject::connect(button, &QAbstractButton::clicked, controller, [controller] { controller->openDownloadWebsite(); });
    return button;
}

QWidget *updateDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain frame is drawn in the foreground colour, which the role set next makes the palette's
    // Mid.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

UpdateSettingsView::UpdateSettingsView(UpdateController *controller, P::DateText dateText, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_dateText(std::move(dateText))
{
    setObjectName(QStringLiteral("updatesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page scrolls when the window is too low for the release notes to show whole.
    m_page = new AdvancedSettingsScrollPage(22, 16, 16, 18, this);
    m_page->setObjectName(QStringLiteral("updatesScrollPage"));
    outer->addWidget(m_page);
    QVBoxLayout *column = m_page->column();

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(label(QStringLiteral("Updates"), TextStyle::title2, QFont::DemiBold));
    header->addWidget(label(QStringLiteral("New versions and what\u2019s changed."), TextStyle::callout, QFont::Normal,
                            TextColor::secondary));
    column->addLayout(header);

    auto *switchCard = new AdvancedSettingsCard;
    switchCard->setMinimumHeight(77);
    auto *switchRow = new QHBoxLayout;
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(3);
    const QString switchTitle = QStringLiteral("Automatically check for updates");
    switchTexts->addWidget(label(switchTitle, TextStyle::headline, QFont::DemiBold));
    switchTexts->addWidget(wrapped(label(QStringLiteral("Check once a day. Nothing is downloaded or installed automatically."),
                                         TextStyle::caption, QFont::Normal, TextColor::secondary)));
    switchRow->addLayout(switchTexts, 1);
    auto *toggle = new ToggleSwitch(switchTitle);
    toggle->setObjectName(QStringLiteral("automaticChecks"));
    m_switch = toggle;
    switchRow->addWidget(toggle, 0, Qt::AlignVCenter);
    switchCard->contentLayout()->addLayout(switchRow);
    // clicked comes from the user's action and not from setChecked, so refresh() can set the
    // switch without sending the value back to the controller.
    connect(toggle, &QAbstractButton::clicked, controller, [controller](bool on) { controller->setAutomaticChecks(on); });
    column->addWidget(switchCard);

    column->addWidget(wrapped(label(
        QStringLiteral("Checks connect to the Quenmira update service. Your screen content and settings stay on this computer."),
        TextStyle::caption, QFont::Normal, TextColor::secondary)));

    auto *statusCard = new AdvancedSettingsCard;
    m_statusCard = statusCard;
    statusCard->setObjectName(QStringLiteral("statusCard"));
    statusCard->layout()->setContentsMargins(16, 16, 16, 16);
    statusCard->contentLayout()->setSpacing(12);
    // This holder lasts as long as the page, and rebuildStatusBlock puts a new widget in it. The
    // website button and the link error sit outside it and survive a rebuild.
    m_statusHolder = new QVBoxLayout;
    m_statusHolder->setContentsMargins(0, 0, 0, 0);
    statusCard->contentLayout()->addLayout(m_statusHolder, 1);
    statusCard->contentLayout()->addWidget(updateWebsiteButton(controller), 0, Qt::AlignLeft);
    m_linkError = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    m_linkError->setObjectName(QStringLiteral("linkError"));
    statusCard->contentLayout()->addWidget(m_linkError);
    column->addWidget(statusCard, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(20);
    m_check = new QPushButton;
    m_check->setObjectName(QStringLiteral("checkButton"));
    connect(m_check, &QPushButton::clicked, controller, [controller] { controller->checkForUpdates(true); });
    m_skip = new LinkButton(QStringLiteral("Skip This Version"));
    m_skip->setObjectName(QStringLiteral("skipButton"));
    connect(m_skip, &QAbstractButton::clicked, controller, [controller] { controller->skipRelease(); });
    m_currentNotes = new LinkButton(QStringLiteral("Current version release notes \u2197"));
    m_currentNotes->setObjectName(QStringLiteral("currentNotesButton"));
    m_currentNotes->setAccessibleName(QStringLiteral("Current version release notes"));
    m_currentNotes->setFont(AdvancedSettingsStyle::font(TextStyle::caption));
    connect(m_currentNotes, &QAbstractButton::clicked, controller, [controller] { controller->openReleaseNotes(true); });
    actions->addWidget(m_check);
    actions->addWidget(m_skip);
    actions->addStretch(1);
    actions->addWidget(m_currentNotes);
    column->addLayout(actions);
    // The room the status card leaves when it has no release to show.
    column->addStretch(0);

    onAnyChange(controller, this, [this] { refresh(); });
    // Comes last because refresh() uses the switch, the card, the buttons and the trailing stretch
    // created above.
    refresh();
}

void UpdateSettingsView::refresh()
{
    {
        // setChecked emits toggled; blocking it for this scope keeps a value taken from the
        // controller from looking like a change made on the switch.
        const QSignalBlocker blocker(m_switch);
        static_cast<QAbstractButton *>(m_switch)->setChecked(m_controller->automaticallyChecks());
    }
    const P::StatusBlock block = P::statusBlock(*m_controller, m_dateText);
    // The block is rebuilt only when it changes, so a download's progress keeps the focus.
    if (block != m_shownBlock || m_controller->release() != m_shownRelease)
        rebuildStatusBlock(block);
    const auto linkError = m_controller->linkError();
    m_linkError->setText(linkError.value_or(QString()));
    m_linkError->setVisible(linkError.has_value());
    const P::ActionRow row = P::actionRow(*m_controller);
    m_check->setText(row.checkTitle);
    padText(m_check); // its text changes with the state
    m_check->setEnabled(row.checkEnabled);
    m_skip->setVisible(row.showsSkip);
    m_currentNotes->setEnabled(row.currentNotesEnabled);
}

// Replaces the content of the status card and shares the page's height out anew. refresh() calls
// it when the block or the release differs from the one on screen.
void UpdateSettingsView::rebuildStatusBlock(const P::StatusBlock &block)
{
    m_shownBlock = block;
    // Remembered apart from the block, because the notes below are built from the release itself.
    m_shownRelease = m_controller->release();
    // With a release the card takes the remaining height, for its notes; any other status is a few
    // lines, and the card keeps to them with the action row right under it.
    const bool fills = block.kind == P::StatusBlock::available;
    m_statusCard->setSizePolicy(QSizePolicy::Expanding, fills ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    QVBoxLayout *page = m_page->column();
    page->setStretchFactor(m_statusCard, fills ? 1 : 0);
    // The last item of the column is the stretch added at the end of the constructor, and it must
    // stay last for this index to hold. Card and stretch trade places: 1 and 0 with a release, 0
    // and 1 otherwise.
    page->setStretch(page->count() - 1, fills ? 0 : 1);
    // Deleted later rather than at once: a click on a button inside the old block can change the
    // controller and lead here while that button is still emitting clicked.
    if (m_statusBlock)
        m_statusBlock->deleteLater();
    m_statusBlock = new QWidget;
    m_statusBlock->setObjectName(QStringLiteral("statusBlock"));
    m_statusHolder->addWidget(m_statusBlock);
    auto *column = new QVBoxLayout(m_statusBlock);
    column->setContentsMargins(0, 0, 0, 0);

    if (block.kind == P::StatusBlock::available) {
        column->setSpacing(12);
        auto *title = wrapped(label(block.headline, TextStyle::title2, QFont::DemiBold));
        title->setObjectName(QStringLiteral("statusHeadline"));
        column->addWidget(title);
        column->addWidget(wrapped(label(block.installedLine, TextStyle::caption, QFont::Normal, TextColor::secondary)));
        // Relies on the available kind going together with a release published by the controller.
        auto *notes = new UpdateReleaseNotes(*m_controller->release(), m_controller);
        notes->setWholeUpTo(wholeNotesHeight);
        column->addWidget(notes, 1);
        column->addWidget(updateDivider());
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // The message and the buttons follow the controller on their own, so download progress
        // reaches them without a rebuild, and their connections end with the block.
        row->addWidget(new UpdateDownloadMessage(m_controller), 1);
        row->addSpacing(8);
        row->addWidget(new UpdateDownloadButtons(m_controller, false), 0, Qt::AlignVCenter);
        column->addLayout(row);
        // An available release shows none of the block's lines, last check or button, which belong
        // to the other kinds below.
        return;
    }

    column->setSpacing(4);
    auto *headlineRow = new QHBoxLayout;
    headlineRow->setSpacing(8);
    if (block.kind == P::StatusBlock::checking)
        headlineRow->addWidget(new BusySpinner);
    auto *headline = wrapped(label(block.headline, TextStyle::headline, QFont::DemiBold));
    headline->setObjectName(QStringLiteral("statusHeadline"));
    headlineRow->addWidget(headline, 1);
    column->addLayout(headlineRow);
    for (const QString &line : block.lines) {
        auto *l = wrapped(label(line, TextStyle::body, QFont::Normal, TextColor::secondary));
        l->setObjectName(QStringLiteral("statusLine"));
        column->addWidget(l);
    }
    if (!block.lastCheckLine.isEmpty()) {
        auto *l = wrapped(label(block.lastCheckLine, TextStyle::caption, QFont::Normal, TextColor::secondary));
        l->setObjectName(QStringLiteral("lastCheckLine"));
        column->addWidget(l);
    }
    if (!block.button.isEmpty()) {
        auto *button = new QPushButton(block.button);
        button->setObjectName(QStringLiteral("statusButton"));
        // The incompatible kind opens the release notes, and any other kind with a button reveals
        // the skipped release. A new kind whose button does something else needs its own branch
        // here.
        if (block.kind == P::StatusBlock::incompatible)
            connect(button, &QPushButton::clicked, m_controller, [c = m_controller] { c->openReleaseNotes(false); });
        else
            connect(button, &QPushButton::clicked, m_controller, [c = m_controller] { c->setRevealsSkippedRelease(true); });
        column->addSpacing(6);
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    // Takes up spare height below, so the lines stay together at the top.
    column->addStretch(1);
}

} // namespace quenmira
