/*
 * Shows the model's report as selectable text and copies it on request. The constructor completes
 * the services, builds the model from them, lays out the widgets and only then connects the two.
 * From there the model drives the view: its changed signal leads to showReport, and copiedChanged
 * rewrites the caption. The copy button calls the model directly, and the model reaches the
 * clipboard through the function in its services.
 */
#include "settingswindows/advancedsettings/ui/DiagnosticsView.h"

#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/SettingsSymbols.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

DiagnosticsView::DiagnosticsView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                 UniformDisplayDimmingController *displayDimmingController,
                                 UpdateController *updateController, DiagnosticsModel::Services services,
                                 QWidget *parent)
    : QWidget(parent)
{
    // The fallback has to be filled in before services is moved into the model below; afterwards
    // the local copy must not be relied on.
    if (!services.copyToClipboard)
        services.copyToClipboard = &DiagnosticsView::copyToSystemClipboard;
    m_model = std::make_unique<DiagnosticsModel>(state, dailyCycleController, displayDimmingController,
                                                 updateController, std::move(services));
    setObjectName(QStringLiteral("diagnosticsPage"));
    setMinimumWidth(720);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 16, 22, 16);
    layout->setSpacing(14);

    auto *header = new QVBoxLayout;
    header->setSpacing(3);
    header->addWidget(label(QStringLiteral("Diagnostics"), TextStyle::title2, QFont::DemiBold));
    header->addWidget(label(QStringLiteral("Technical details for support and troubleshooting."), TextStyle::callout,
                            QFont::Normal, TextColor::secondary));
    layout->addLayout(header);

    auto *card = new AdvancedSettingsCard;
    card->contentLayout()->setSpacing(12);
    auto *notice = new QHBoxLayout;
    notice->setSpacing(6);
    notice->addWidget(new SymbolWidget(SettingsSymbols::Kind::lockShield, 14), 0, Qt::AlignVCenter);
    QLabel *noticeText = label(QStringLiteral("Screen capture and content analysis are disabled in this build."),
                               TextStyle::callout, QFont::Normal, TextColor::secondary);
    noticeText->setWordWrap(true);
    notice->addWidget(noticeText, 1);
    card->contentLayout()->addLayout(notice);

    m_report = new QPlainTextEdit;
    m_report->setObjectName(QStringLiteral("diagnosticReport"));
    m_report->setReadOnly(true);
    // These flags come after setReadOnly, which sets interaction flags of its own and would
    // replace them if it ran later.
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_report->setFrameShape(QFrame::NoFrame);
    m_report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_report->setAccessibleName(QStringLiteral("Diagnostics report"));
    // The text lies on the card itself.
    m_report->viewport()->setAutoFillBackground(false);
    m_report->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    card->contentLayout()->addWidget(m_report, 1);
    layout->addWidget(card, 1);

    auto *footer = new QHBoxLayout;
    m_caption = label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary);
    m_caption->setAccessibleName(QStringLiteral("Copy status"));
    footer->addWidget(m_caption);
    footer->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("Copy Diagnostics"));
    m_copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The tooltip reads the shortcut back from the button, so the shortcut must be set first.
    // NativeText spells it the way the platform does.
    m_copy->setToolTip(QStringLiteral("Copy Diagnostics (%1)").arg(m_copy->shortcut().toString(QKeySequence::NativeText)));
    footer->addWidget(m_copy);
    layout->addLayout(footer);

    connect(m_copy, &QPushButton::clicked, m_model.get(), &DiagnosticsModel::copyDiagnostics);
    connect(m_model.get(), &DiagnosticsModel::changed, this, &DiagnosticsView::showReport);
    connect(m_model.get(), &DiagnosticsModel::copiedChanged, this, [this] { m_caption->setText(m_model->caption()); });
    // Signals sent before the connections were made are lost, so the caption and the report are
    // both fetched once by hand.
    m_caption->setText(m_model->caption());
    showReport();
}

// m_model is destroyed before the QWidget base deletes the child widgets. Qt drops a destroyed
// object's connections, so the button cannot call into the dead model.
DiagnosticsView::~DiagnosticsView() = default;

// Being static, it serves as a plain function in the services and holds no pointer to a view.
void DiagnosticsView::copyToSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void DiagnosticsView::showReport()
{
    const QString text = m_model->report();
    // Replacing the text resets cursor and scroll position, so an identical report is left alone.
    if (text == m_report->toPlainText())
        return;
    // Keep the reader's place and selection across the redraw (the clock line changes every time).
    const int scroll = m_report->verticalScrollBar()->value();
    const QTextCursor before = m_report->textCursor();
    // Both ends are read as numbers now because replacing the text moves the document's live
    // cursors.
    const int anchor = before.anchor();
    const int position = before.position();
    m_report->setPlainText(text);
    QTextCursor after(m_report->document());
    const int end = int(text.size());
    // Each end is clamped to the new length, since a position past the end is invalid. With a
    // selection from 480 to 495 and a new text of 490 characters, 480 to 490 stays selected; if
    // both ends lie beyond, the cursor sits at the end with no selection. Setting the anchor first
    // and moving with KeepAnchor also preserves the direction of the selection.
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    m_report->setTextCursor(after);
    // Scrolling is restored last because setting the cursor can move the view. The scroll bar
    // limits the value to its range if the new text is shorter.
    m_report->verticalScrollBar()->setValue(scroll);
}

} // namespace quenmira
