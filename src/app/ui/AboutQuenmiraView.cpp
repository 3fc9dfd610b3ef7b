/*
 * Builds a column of centred labels once, in the constructor, and handles the one link in it. A
 * click on the link runs openUserGuide(), which passes the address to the opener and, when that
 * returns false, hands a title and a text to the message function. Both functions come from the
 * caller or are replaced by defaults during construction, so later code calls them without testing
 * for empty.
 */
#include "app/ui/AboutQuenmiraView.h"

#include "widgets/SettingsControls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace quenmira {

namespace {

QLabel *textLabel(const QString &text, int pointSize, QFont::Weight weight, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

// A plain text as rich text, a paragraph per line, in which a line without spaces (an address) is
// never broken: the box grows to hold it.
QString keepingAddressesWhole(const QString &text)
{
    QString html;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // In the text of userGuideFailedText() the first line has spaces and may wrap, while the
        // second, the bare address, gets white-space:pre. An empty line has no space either and
        // takes the same branch.
        html += line.contains(QLatin1Char(' ')) ? QStringLiteral("<div>") : QStringLiteral("<div style=\"white-space:pre\">");
        html += line.toHtmlEscaped() + QStringLiteral("</div>");
    }
    return html;
}

} // namespace

QUrl AboutQuenmiraView::userGuideUrl()
{
    return QUrl(QStringLiteral("https://quenmira.app/user-guide/"));
}

QString AboutQuenmiraView::userGuideFailedText()
{
    // The address on a line of its own, with nothing after it, so that it can be copied whole.
    return QStringLiteral("Couldn\u2019t open your browser. The User Guide is at:\n%1").arg(userGuideUrl().toString());
}

AboutQuenmiraView::AboutQuenmiraView(ApplicationInfo info, UrlOpener openUrl, MessageFunction showMessage, QWidget *parent)
    : QWidget(parent), m_openUrl(std::move(openUrl)), m_showMessage(std::move(showMessage))
{
    // Calling an empty std::function throws, so both members are filled before anything can use
    // them.
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_showMessage) {
        m_showMessage = [this](const QString &title, const QString &text) {
            auto *box = new QMessageBox(QMessageBox::Warning, title, keepingAddressesWhole(text), QMessageBox::Ok, this);
            box->setTextFormat(Qt::RichText);
            box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            // open() returns at once, so the box lives on the heap and deletes itself when closed;
            // as a child of this view it also goes if the view is destroyed first.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            showFocusOnOpening(box);
            box->open();
        };
    }
    setWindowTitle(windowTitleText());
    showFocusOnOpening(this);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(20, 19, 20, 20);
    // The window is held at the layout's size hint, so the label widths set at the end decide how
    // wide it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(76, 76));
    icon->setFixedSize(76, 76);
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    layout->addSpacing(8);
    layout->addWidget(textLabel(QStringLiteral("Quenmira"), 20, QFont::DemiBold, false, this));
    layout->addSpacing(4);
    layout->addWidget(textLabel(QStringLiteral("A gentler screen for your evenings."), 13, QFont::Normal, true, this));
    layout->addSpacing(12);
    m_version = textLabel(info.versionLine(), 12, QFont::Normal, true, this);
    layout->addWidget(m_version);
    layout->addSpacing(12);

    auto *link = textLabel(QStringLiteral("<a href=\"%1\">User Guide</a>").arg(userGuideUrl().toString()), 12, QFont::Normal,
                           false, this);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this off, the label emits linkActivated instead of opening the address itself, so a
    // click goes through openUserGuide() and a failure is reported.
    link->setOpenExternalLinks(false);
    link->setObjectName(QStringLiteral("userGuideLink"));
    connect(link, &QLabel::linkActivated, this, [this] { openUserGuide(); });
    layout->addWidget(link);

    // The stack is 300 wide; with the side margins the window is 340.
    for (int i = 0; i < layout->count(); ++i) {
        // Spacing items have no widget and give null here; the icon keeps its 76 by 76.
        if (QWidget *w = layout->itemAt(i)->widget(); w && w != icon)
            w->setFixedWidth(300);
    }
}

QString AboutQuenmiraView::versionText() const
{
    return m_version->text();
}

void AboutQuenmiraView::openUserGuide()
{
    if (!m_openUrl(userGuideUrl()))
        m_showMessage(QStringLiteral("User Guide"), userGuideFailedText());
}

} // namespace quenmira
