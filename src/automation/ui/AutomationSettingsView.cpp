/*
 * Builds the Automation settings page and keeps it in step with the command inbox, the Learning
 * session and the page's model. The constructor lays out three cards, for shortcuts, local agents
 * and Learning, then connects the change signals to four show methods and calls each once to fill
 * the page. A show method takes no values from the signal: it reads its source again and rewrites
 * its widgets, so it may run at any time after construction. Clicks go the other way, to the inbox
 * or the model, whose signals then bring the result back to the page. The small widgets and
 * helpers at the top are private to this page.
 */
#include "automation/ui/AutomationSettingsView.h"

#include "automation/AutomationCommand.h"
#include "automation/AutomationCommandInbox.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "widgets/SettingsSymbols.h"
#include "widgets/ToggleSwitch.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

// The table of stops below copies three of these, so they must stay defined above it. Green marks
// an active state in the status dots.
const QColor orange(0xff, 0x95, 0x00);
const QColor purple(0xaf, 0x52, 0xde);
const QColor blue(0x0a, 0x84, 0xff);
const QColor green(0x34, 0xc7, 0x59);

// Both texts are read as Latin-1, so characters outside it would come out wrong.
struct Stop {
    const char *title;
    const char *detail;
    QColor colour;
};
// In order from left to right. Exactly three are expected: the constructor aligns them as left,
// centre and right, and paintEvent() loops to 3 in steps of half the track. A fourth stop needs
// changes in both places.
const Stop stops[] = {{"FIRST CHANGE", "Capture recommendation", orange},
                      {"MORE ADJUSTMENTS", "Restart the 60 s timer", purple},
                      {"AFTER 60 SECONDS", "Save one final correction", blue}};

// The upper-case small labels: 10 px semibold.
QLabel *smallLabel(const QString &text)
{
    // Made without a parent; the layout that receives it hands it to its widget, which then owns
    // it.
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

// Hands back the label it was given, so the call can be nested where the label is created.
QLabel *wrapped(QLabel *l)
{
    l->setWordWrap(true);
    return l;
}

// A round dot of a fixed colour, or the secondary text colour when none is given.
class Dot : public QWidget
{
public:
    explicit Dot(int size, QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(size, size); }
    // An empty colour selects the palette's secondary colour; update() only schedules the repaint.
    void setColour(std::optional<QColor> colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fallback is looked up on each paint, not stored, so a grey dot follows a change of
        // palette.
        p.setBrush(m_colour.value_or(secondary(palette())));
        p.drawEllipse(QRectF(rect()));
    }

private:
    std::optional<QColor> m_colour;
};

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame is drawn in the widget's foreground colour; with the Mid role the line is
    // softer than the text.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The panels' card: 15 px inside.
AdvancedSettingsCard *panel(const char *name)
{
    auto *card = new AdvancedSettingsCard;
    card->setObjectName(QLatin1String(name));
    // The outer layout holds the card's margins, the content layout the gaps between its rows.
    card->layout()->setContentsMargins(15, 15, 15, 15);
    card->contentLayout()->setSpacing(12);
    return card;
}

// The layout returned has no parent: the caller must add it to another layout, which takes it over
// along with its labels.
QVBoxLayout *headingWith(const QString &heading, const QString &description)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(heading, TextStyle::headline, QFont::DemiBold));
    texts->addWidget(wrapped(label(description, TextStyle::caption, QFont::Normal, TextColor::secondary)));
    return texts;
}

// The pending-correction badge: a capsule 11 px wider than its text each side, 5 px taller.
class Badge : public QLabel
{
public:
    // The margins count towards the label's size hint, so the layout reserves room for the capsule
    // as well as the text.
    Badge() { setContentsMargins(11, 5, 11, 5); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(controlBackground(palette()));
        const QRectF r = QRectF(rect());
        // A radius of half the height makes the ends semicircles: a badge 24 px high gets 12 px
        // corners.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The base class opens its own painter on this widget, and two may not be active on it at
        // once. The background must also be finished first, or it would cover the text.
        p.end();
        QLabel::paintEvent(event);
    }
};

// The keyboard shortcuts' icon: the icon theme's keyboard, else a white keyboard drawn on a tile
// of the accent colour.
QIcon keyboardIcon(const QColor &accentColour)
{
    // The result is a null icon when the theme has no such entry, and then the tile is drawn
    // instead.
    const QIcon themed = QIcon::fromTheme(QStringLiteral("input-keyboard"));
    if (!themed.isNull())
        return themed;
    QIcon drawn;
    // One pixmap for normal and one for double-density screens: 28 and 56 real pixels a side. With
    // the ratio set on the pixmap, both are painted in the same 28 by 28 coordinates.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(28, 28) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColour);
        p.drawRoundedRect(QRectF(0, 0, 28, 28), 7, 7);
        // An 18 px symbol in the 28 px tile leaves 5 px free on each side.
        SettingsSymbols::paint(p, SettingsSymbols::Kind::keyboard, QRectF(5, 5, 18, 18), Qt::white);
        // Painting must be over before the pixmap is copied into the icon.
        p.end();
        drawn.addPixmap(pixmap);
    }
    return drawn;
}

} // namespace

LearningSessionTimeline::LearningSessionTimeline(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("learningTimeline"));
    // The track is painted, not made of widgets, so a screen reader gets the sequence from this
    // text.
    setAccessibleName(QStringLiteral("First change captures the original recommendation. More adjustments restart the timer. "
                                     "After 60 seconds, one final Learning correction is saved."));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Tied to paintEvent(): the dots have their centre at y = 7 and a radius of 6, so they fill 1
    // to 13 of these 14 px. Changing one means changing the other.
    column->addSpacing(14); // the track, drawn in paintEvent
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    int index = 0;
    for (const Stop &stop : stops) {
        const Qt::Alignment align = index == 0 ? Qt::AlignLeft : index == 1 ? Qt::AlignHCenter : Qt::AlignRight;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = smallLabel(QLatin1String(stop.title));
        title->setAlignment(align);
        QLabel *detail = label(QLatin1String(stop.detail), TextStyle::caption2, QFont::Normal, TextColor::secondary);
        detail->setAlignment(align);
        texts->addWidget(title);
        texts->addWidget(detail);
        texts->addStretch(1);
        // Equal stretch gives three columns of the same share, so the centred middle text sits
        // under the middle dot.
        row->addLayout(texts, 1);
        ++index;
    }
    column->addLayout(row);
}

void LearningSessionTimeline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track stops 28 px short of either edge. At 356 px it starts at 28 and is 300 long, which
    // puts the dots at 28, 178 and 328. The lower bound of 0 keeps a very narrow widget from
    // getting a negative length.
    const double left = 28, width = std::max(0.0, this->width() - 56.0), centre = 7;
    QLinearGradient gradient(left, 0, left + width, 0);
    // The gradient's stops fall where the dots are, at 0, 0.5 and 1, so the line has each dot's
    // colour as it passes through it.
    gradient.setColorAt(0, orange);
    gradient.setColorAt(0.5, purple);
    gradient.setColorAt(1, blue);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(left, centre - 1.5, width, 3), 1.5, 1.5);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(stops[i].colour);
        p.drawEllipse(QPointF(left + width * i * 0.5, centre), 6, 6);
    }
    // The arrowhead: a chevron whose left edge is 4 px before the track's end.
    QPen pen(blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double x = left + width - 4;
    QPainterPath chevron;
    chevron.moveTo(x, centre - 4.5);
    chevron.lineTo(x + 4.5, centre);
    chevron.lineTo(x, centre + 4.5);
    p.drawPath(chevron);
}

AutomationSettingsView::AutomationSettingsView(AutomationCommandInbox *inbox, LearningAdjustmentSession *session,
                                               AutomationSettingsModel *model, QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 16, 16, parent), m_inbox(inbox), m_session(session), m_model(model)
{
    setObjectName(QStringLiteral("automationPage"));
    // The page takes over the model, which is deleted with it. The inbox and the session stay with
    // their owners and may be null; the model may not.
    model->setParent(this);
    QVBoxLayout *page = column();

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(label(QStringLiteral("Automation"), TextStyle::title2, QFont::DemiBold));
    header->addWidget(wrapped(label(QStringLiteral("Control Quenmira with keyboard shortcuts and trusted local agents."),
                                    TextStyle::callout, QFont::Normal, TextColor::secondary)));
    page->addLayout(header);

    // Keyboard shortcuts.
    AdvancedSettingsCard *shortcuts = panel("shortcutsPanel");
    auto *shortcutRow = new QHBoxLayout;
    shortcutRow->setSpacing(10);
    auto *tile = new QLabel;
    tile->setObjectName(QStringLiteral("shortcutsIcon"));
    tile->setFixedSize(28, 28);
    // The icon is decoration: the heading beside it already says the same in words.
    tile->setAccessibleName(QString());
    tile->setPixmap(keyboardIcon(accent(palette())).pixmap(QSize(28, 28)));
    shortcutRow->addWidget(tile, 0, Qt::AlignVCenter);
    shortcutRow->addLayout(headingWith(QStringLiteral("Keyboard Shortcuts"),
                                       QStringLiteral("Bind a key to a quenmiractl command, then run it from anywhere.")),
                           1);
    // Dot and text share this container, so that showShortcutsFeedback() can give the pair one
    // accessible name.
    auto *available = m_shortcutsBadge = new QWidget;
    available->setObjectName(QStringLiteral("shortcutsBadge"));
    auto *availableRow = new QHBoxLayout(available);
    availableRow->setContentsMargins(0, 0, 0, 0);
    availableRow->setSpacing(5);
    m_shortcutsDot = new Dot(7);
    availableRow->addWidget(m_shortcutsDot);
    m_shortcutsStatus = smallLabel(QString());
    m_shortcutsStatus->setObjectName(QStringLiteral("shortcutsStatus"));
    availableRow->addWidget(m_shortcutsStatus);
    shortcutRow->addWidget(available, 0, Qt::AlignVCenter);
    auto *openShortcuts = new QPushButton(QStringLiteral("Open Keyboard Shortcuts\u2026"));
    openShortcuts->setObjectName(QStringLiteral("openShortcutsButton"));
    // The click returns nothing to the page; what came of it arrives through
    // shortcutsFeedbackChanged.
    connect(openShortcuts, &QPushButton::clicked, model, &AutomationSettingsModel::openKeyboardShortcuts);
    shortcutRow->addWidget(openShortcuts, 0, Qt::AlignVCenter);
    shortcuts->contentLayout()->addLayout(shortcutRow);
    // The outcome of "Open Keyboard Shortcuts…", in the card of that button.
    m_shortcutsFeedback = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    m_shortcutsFeedback->setObjectName(QStringLiteral("shortcutsFeedback"));
    shortcuts->contentLayout()->addWidget(m_shortcutsFeedback);
    shortcuts->contentLayout()->addWidget(divider());
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->addWidget(smallLabel(QStringLiteral("AVAILABLE ACTIONS")), 0, 0, Qt::AlignLeft | Qt::AlignBaseline);
    grid->addWidget(wrapped(label(automationActionsLine(), TextStyle::caption)),
                    0, 1, Qt::AlignBaseline);
    grid->addWidget(wrapped(label(QStringLiteral("Relative changes use percentage points: Warmth 40 \u2192 45 is +5 pp."),
                                  TextStyle::caption, QFont::Normal, TextColor::secondary)),
                    1, 1);
    // Spare width goes to the texts, which wrap, while the first column stays as wide as its
    // label.
    grid->setColumnStretch(1, 1);
    shortcuts->contentLayout()->addLayout(grid);
    page->addWidget(shortcuts);

    // Local agents.
    AdvancedSettingsCard *agents = panel("agentPanel");
    auto *accessRow = new QHBoxLayout;
    accessRow->setSpacing(10);
    accessRow->addLayout(headingWith(QStringLiteral("Local agent control"),
                                     QStringLiteral("Let local AI agents and scripts use the same validated actions as keyboard shortcuts.")),
                         1);
    m_access = new ToggleSwitch(QStringLiteral("Allow access"));
    m_access->setObjectName(QStringLiteral("allowAccess"));
    auto *accessLabel = m_accessLabel = label(QStringLiteral("Allow access"), TextStyle::body);
    // Ties the words to the switch for accessibility tools, since they are two separate widgets.
    accessLabel->setBuddy(m_access);
    accessRow->addWidget(accessLabel, 0, Qt::AlignTop);
    accessRow->addWidget(m_access, 0, Qt::AlignTop);
    auto *status = new QWidget;
    // Keeps the switch in place while the status text changes: after the 7 px dot and the 5 px
    // gap, a text of up to 58 px does not widen the column.
    status->setMinimumWidth(70);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    auto *dot = new Dot(7);
    m_accessDot = dot;
    m_accessText = label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary);
    m_accessText->setObjectName(QStringLiteral("accessStatus"));
    statusRow->addWidget(dot);
    statusRow->addWidget(m_accessText, 1);
    accessRow->addWidget(status, 0, Qt::AlignTop);
    agents->contentLayout()->addLayout(accessRow);

    // While the inbox is off, what that means and why, in place of a switch that would claim access.
    m_inboxOff = new QWidget;
    m_inboxOff->setObjectName(QStringLiteral("inboxOff"));
    auto *offRow = new QHBoxLayout(m_inboxOff);
    offRow->setContentsMargins(0, 0, 0, 0);
    offRow->setSpacing(8);
    auto *offSymbol = new SymbolWidget(SettingsSymbols::Kind::warning, 14);
    offSymbol->setColor(SettingsSymbols::orange(palette()));
    offRow->addWidget(offSymbol, 0, Qt::AlignTop);
    auto *offTexts = new QVBoxLayout;
    offTexts->setSpacing(2);
    m_inboxOffTitle = label(QString(), TextStyle::callout, QFont::DemiBold);
    m_inboxOffTitle->setObjectName(QStringLiteral("inboxOffTitle"));
    m_inboxOffDetail = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    m_inboxOffDetail->setObjectName(QStringLiteral("inboxOffDetail"));
    // Lets the reason be selected and copied from the page.
    m_inboxOffDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    offTexts->addWidget(m_inboxOffTitle);
    offTexts->addWidget(m_inboxOffDetail);
    offRow->addLayout(offTexts, 1);
    agents->contentLayout()->addWidget(m_inboxOff);
    agents->contentLayout()->addWidget(divider());

    auto *skillRow = new QHBoxLayout;
    auto *skillTexts = new QVBoxLayout;
    skillTexts->setSpacing(3);
    skillTexts->addWidget(smallLabel(QStringLiteral("AGENT SKILL")));
    skillTexts->addWidget(wrapped(label(QStringLiteral("A ready-to-use SKILL.md with commands, JSON replies, and safety rules."),
                                        TextStyle::caption, QFont::Normal, TextColor::secondary)));
    skillRow->addLayout(skillTexts, 1);
    auto *saveSkill = new QPushButton(QStringLiteral("Save Agent Skill\u2026"));
    saveSkill->setObjectName(QStringLiteral("saveSkillButton"));
    saveSkill->setMinimumWidth(130);
    connect(saveSkill, &QPushButton::clicked, model, &AutomationSettingsModel::saveAgentSkill);
    skillRow->addWidget(saveSkill, 0, Qt::AlignVCenter);
    agents->contentLayout()->addLayout(skillRow);

    auto *cliRow = new QHBoxLayout;
    cliRow->setSpacing(10);
    cliRow->addWidget(smallLabel(QStringLiteral("COMMAND LINE")), 0, Qt::AlignVCenter);
    auto *cliName = label(QStringLiteral("quenmiractl"), TextStyle::caption, QFont::Normal, TextColor::secondary);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size, so the caption's is copied to match the
    // rest of the row. This relies on the caption font being set in points: one set in pixels
    // reports -1 here.
    mono.setPointSizeF(cliName->font().pointSizeF());
    cliName->setFont(mono);
    cliRow->addWidget(cliName, 0, Qt::AlignVCenter);
    cliRow->addStretch(1);
    auto *copyPath = new QPushButton(QStringLiteral("Copy CLI Path"));
    copyPath->setObjectName(QStringLiteral("copyPathButton"));
    copyPath->setMinimumWidth(130);
    connect(copyPath, &QPushButton::clicked, model, &AutomationSettingsModel::copyCommandLinePath);
    cliRow->addWidget(copyPath, 0, Qt::AlignVCenter);
    agents->contentLayout()->addLayout(cliRow);
    m_feedback = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    m_feedback->setObjectName(QStringLiteral("feedback"));
    agents->contentLayout()->addWidget(m_feedback);
    page->addWidget(agents);

    // Learning.
    AdvancedSettingsCard *learning = panel("learningPanel");
    auto *learningRow = new QHBoxLayout;
    learningRow->addLayout(headingWith(QStringLiteral("Learning from automation"),
                                       QStringLiteral("Shortcut, agent, and mouse adjustments belong to one tuning session.")),
                           1);
    // The badge starts empty; showPending() at the end of the constructor gives it its first text.
    m_pending = new Badge;
    m_pending->setObjectName(QStringLiteral("pendingBadge"));
    m_pending->setFont(AdvancedSettingsStyle::font(TextStyle::caption));
    setTextColor(m_pending, TextColor::secondary);
    learningRow->addWidget(m_pending, 0, Qt::AlignTop);
    learning->contentLayout()->addLayout(learningRow);
    learning->contentLayout()->addWidget(new LearningSessionTimeline);
    learning->contentLayout()->addWidget(divider());
    auto *footer = new QHBoxLayout;
    auto *mode = label(QStringLiteral("Automatic \u00b7 Learning on \u00b7 evening window"), TextStyle::caption);
    QPalette accentText = mode->palette();
    // Only the text colour of the copied palette changes; the label keeps the other roles.
    accentText.setColor(QPalette::WindowText, accent(palette()));
    mode->setPalette(accentText);
    footer->addWidget(mode);
    footer->addStretch(1);
    footer->addWidget(label(QStringLiteral("Off, Pause, or a mode change cancels the pending correction."), TextStyle::caption,
                            QFont::Normal, TextColor::secondary));
    learning->contentLayout()->addLayout(footer);
    page->addWidget(learning);
    finish();

    // Without an inbox nothing is connected, and showAccess() presents the access as not enabled.
    if (m_inbox) {
        // clicked comes from the user's action and not from setChecked(), so showAccess() can move
        // the switch without sending a command back to the inbox. With the inbox as context, the
        // connection ends when the inbox is destroyed.
        connect(m_access, &QAbstractButton::clicked, m_inbox, [this](bool on) { m_inbox->setEnabled(on); });
        connect(m_inbox, &AutomationCommandInbox::isEnabledChanged, this, [this] { showAccess(); });
        // The reason can change while the inbox stays off, so it needs its own connection.
        connect(m_inbox, &AutomationCommandInbox::offReasonChanged, this, [this] { showAccess(); });
    }
    if (m_session)
        connect(m_session, &LearningAdjustmentSession::pendingAdjustmentChanged, this, [this] { showPending(); });
    connect(model, &AutomationSettingsModel::shortcutsFeedbackChanged, this, [this] { showShortcutsFeedback(); });
    connect(model, &AutomationSettingsModel::agentFeedbackChanged, this, [this] { showAgentFeedback(); });
    // The signals report changes only, so the first state is fetched here. These calls must come
    // after the widgets they fill have been created.
    showAccess();
    showShortcutsFeedback();
    showAgentFeedback();
    showPending();
}

void AutomationSettingsView::showAccess()
{
    // The model decides what the row shows from two inputs; a missing inbox counts as disabled
    // with no reason given.
    const AutomationSettingsModel::Access access =
        AutomationSettingsModel::access(m_inbox && m_inbox->isEnabled(), m_inbox ? m_inbox->offReason() : QString());
    {
        // Moving the switch to match the inbox would otherwise emit toggled, as though someone had
        // used it. The inner block ends the silence right after this one call.
        const QSignalBlocker blocker(m_access);
        m_access->setChecked(access.switchOn);
    }
    // The words beside the switch are a separate label, so they are greyed out together with it.
    m_access->setEnabled(access.switchEnabled);
    m_accessLabel->setEnabled(access.switchEnabled);
    // Dot is local to this source file, so the member is held as a base class pointer; the
    // constructor stored a Dot there, which makes the cast valid.
    static_cast<Dot *>(m_accessDot)->setColour(access.isActive ? std::optional<QColor>(green) : std::nullopt);
    m_accessText->setText(access.status);
    // An empty title means there is nothing to explain, and the whole row disappears with its
    // symbol.
    m_inboxOff->setVisible(!access.offTitle.isEmpty());
    m_inboxOffTitle->setText(access.offTitle);
    m_inboxOffDetail->setText(access.offDetail);
    // Title and detail are repeated on the container, so the warning is announced as one item.
    m_inboxOff->setAccessibleName(access.offTitle);
    m_inboxOff->setAccessibleDescription(access.offDetail);
}

void AutomationSettingsView::showShortcutsFeedback()
{
    // Read again on each call, so availability and feedback are refreshed together by the one
    // signal.
    const bool available = m_model->shortcutsAvailable();
    static_cast<Dot *>(m_shortcutsDot)->setColour(available ? std::optional<QColor>(green) : std::nullopt);
    m_shortcutsStatus->setText(available ? QStringLiteral("AVAILABLE") : QStringLiteral("UNAVAILABLE"));
    m_shortcutsBadge->setAccessibleName(available ? QStringLiteral("Shortcuts actions available")
                                                  : QStringLiteral("Keyboard shortcut settings unavailable"));
    const auto feedback = m_model->shortcutsFeedback();
    m_shortcutsFeedback->setText(feedback.value_or(QString()));
    m_shortcutsFeedback->setAccessibleName(feedback.value_or(QString()));
    // Hidden when there is no feedback, so the card keeps no gap for an empty line. The text is
    // set first, so the label does not appear with an old message.
    m_shortcutsFeedback->setVisible(feedback.has_value());
}

void AutomationSettingsView::showAgentFeedback()
{
    const auto feedback = m_model->agentFeedback();
    m_feedback->setText(feedback.value_or(QString()));
    m_feedback->setAccessibleName(feedback.value_or(QString()));
    // As with the shortcuts, no feedback means a hidden label, while an empty but present text
    // would still show it.
    m_feedback->setVisible(feedback.has_value());
}

void AutomationSettingsView::showPending()
{
    // Without a session an empty optional is passed, so the badge reads the same as when no
    // correction is pending.
    const QString text = AutomationSettingsModel::pendingStatus(
        m_session ? m_session->pendingAdjustment() : std::optional<LearningAdjustmentSession::PendingAdjustment>());
    m_pending->setText(text);
}

} // namespace quenmira
