#include "updates/ui/UpdatePromptWindowController.h"

#include "widgets/AdvancedSettingsStyle.h"
#include "updates/UpdateSettingsPresentation.h"
#include "widgets/SettingsControls.h"
#include "updates/ui/UpdateViews.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

QPushButton *prominentButton(const QString &text)
{
    auto *button = new QPushButton(text);
    AdvancedSettingsStyle::setProminent(button);
    return button;
}

} // namespace

// A dialog-type window at the normal level: listed among the open windows, above the window of
// Quenmira it belongs to (UpdatePromptWindowController::keepAbove) and never above other
// applications. It opens without taking the focus from the application in front.
UpdatePromptWindow::UpdatePromptWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quenmira Updates"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);
    keepWithinScreen(this);
    showFocusOnOpening(this);
}

void UpdatePromptWindow::closeSilently()
{
    m_silent = true;
    close();
}

void UpdatePromptWindow::closeAsUser()
{
    m_closingAsUser = true;
    close();
    m_closingAsUser = false;
}

void UpdatePromptWindow::reject()
{
    if (m_escape)
        m_escape();
}

void UpdatePromptWindow::closeEvent(QCloseEvent *event)
{
    // Not QDialog's: that would take a close for the Escape key's answer.
    event->accept();
    // The user's closes are the window system's (the title-bar button, the window manager's close
    // key), which come spontaneously, and Ctrl+W. Quitting closes every window from within the
    // application (the Quit command and the termination signals quit the event loop, a session
    // manager ending the session sends the quit event), and that leaves the prompt unanswered for
    // the next launch.
    if (!event->spontaneous() && !m_closingAsUser)
        return;
    if (!m_silent) {
        m_silent = true; // a second close event (the window manager repeating itself) is not a second dismissal
        Q_EMIT closedByUser();
    }
}

QWidget *updatePermissionView(UpdateController *controller, UpdatePromptWindow *window)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("updatePermissionView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(wrapped(label(QStringLiteral("Check for updates automatically?"), TextStyle::title2, QFont::DemiBold)));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(5);
    lines->addWidget(wrapped(label(QStringLiteral("Quenmira can check for updates once a day."), TextStyle::body)));
    lines->addWidget(wrapped(label(QStringLiteral("Updates are downloaded only when you choose."), TextStyle::body)));
    column->addLayout(lines);
    auto *hint = wrapped(label(QStringLiteral("Change this in Advanced Settings \u2192 Updates."), TextStyle::caption,
                               QFont::Normal, TextColor::secondary));
    hint->setObjectName(QStringLiteral("permissionHint"));
    column->addWidget(hint);
    // The buttons follow the text closely: the window is as tall as its content.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch(1);
    auto *notNow = new QPushButton(QStringLiteral("Not Now"));
    notNow->setObjectName(QStringLiteral("notNowButton"));
    notNow->setAutoDefault(false);
    auto *allow = prominentButton(QStringLiteral("Allow Checks"));
    allow->setObjectName(QStringLiteral("allowButton"));
    allow->setDefault(true);
    padText(notNow);
    padText(allow);
    row->addWidget(notNow);
    row->addWidget(allow);
    column->addLayout(row);
    QObject::connect(notNow, &QPushButton::clicked, controller, [controller] { controller->setAutomaticChecks(false); });
    QObject::connect(allow, &QPushButton::clicked, controller, [controller] { controller->setAutomaticChecks(true); });
    window->setEscapeAction([controller] { controller->setAutomaticChecks(false); });
    return view;
}

QWidget *updateNoticeView(const UpdateRelease &release, UpdateController *controller, UpdatePromptWindow *window)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("updateNoticeView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *title = new QVBoxLayout;
    title->setSpacing(5);
    title->addWidget(wrapped(label(UpdateSettingsPresentation::availableHeadline(*controller), TextStyle::title2, QFont::DemiBold)));
    title->addWidget(label(UpdateSettingsPresentation::installedLine(*controller), TextStyle::body, QFont::Normal,
                           TextColor::secondary));
    column->addLayout(title);
    column->addWidget(new UpdateReleaseNotes(release, controller), 1);
    column->addWidget(new UpdateDownloadMessage(controller));
    column->addWidget(updateWebsiteButton(controller), 0, Qt::AlignLeft);
    auto *linkError = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    linkError->setObjectName(QStringLiteral("linkError"));
    auto showLinkError = [controller, linkError] {
        const auto error = controller->linkError();
        linkError->setText(error.value_or(QString()));
        linkError->setVisible(error.has_value());
    };
    QObject::connect(controller, &UpdateController::linkErrorChanged, linkError, showLinkError);
    showLinkError();
    column->addWidget(linkError);
    auto *row = new QHBoxLayout;
    auto *skip = new QPushButton(QStringLiteral("Skip This Version"));
    skip->setObjectName(QStringLiteral("skipButton"));
    skip->setAutoDefault(false);
    auto *later = new QPushButton(QStringLiteral("Later"));
    later->setObjectName(QStringLiteral("laterButton"));
    later->setAutoDefault(false);
    row->addWidget(skip);
    row->addWidget(later);
    row->addStretch(1);
    row->addWidget(new UpdateDownloadButtons(controller, true));
    column->addLayout(row);
    QObject::connect(skip, &QPushButton::clicked, controller, [controller] { controller->skipRelease(); });
    QObject::connect(later, &QPushButton::clicked, controller, [controller] { controller->dismissPrompt(); });
    window->setEscapeAction([controller] { controller->dismissPrompt(); });
    return view;
}

UpdatePromptWindowController::UpdatePromptWindowController(UpdateController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    connect(m_controller, &UpdateController::promptChanged, this, [this] { present(m_controller->prompt()); });
    present(m_controller->prompt());
}

UpdatePromptWindowController::~UpdatePromptWindowController()
{
    if (m_window) {
        m_window->closeSilently();
        delete m_window;
    }
}

UpdatePromptWindow *UpdatePromptWindowController::makeWindow(const UpdateController::Prompt &prompt, UpdateController *controller)
{
    auto *window = new UpdatePromptWindow;
    QWidget *content = nullptr;
    QSize size;
    if (prompt.kind == UpdateController::Prompt::update && prompt.release) {
        content = updateNoticeView(*prompt.release, controller, window);
        size = noticeSize;
    } else {
        content = updatePermissionView(controller, window);
        size = QSize(permissionWidth, content->heightForWidth(permissionWidth));
    }
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->setFixedSize(size);
    return window;
}

void UpdatePromptWindowController::setHeld(bool held)
{
    m_held = held;
    present(m_controller->prompt());
}

void UpdatePromptWindowController::present(const std::optional<UpdateController::Prompt> &published)
{
    const std::optional<UpdateController::Prompt> prompt = m_held ? std::nullopt : published;
    // The same prompt published again keeps its window as it is.
    if (prompt == m_shown)
        return;
    m_shown = prompt;
    if (m_window) {
        UpdatePromptWindow *old = m_window;
        m_window = nullptr;
        old->disconnect(this);
        old->closeSilently();
        old->deleteLater();
    }
    if (!prompt)
        return;

    UpdatePromptWindow *window = makeWindow(*prompt, m_controller);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    connect(window, &UpdatePromptWindow::closedByUser, this, &UpdatePromptWindowController::userClosed);
    m_window = window;
    window->winId();
    window->windowHandle()->setTransientParent(transientParent());
    window->show();
    window->raise();
}

QWindow *UpdatePromptWindowController::transientParent() const
{
    return m_above && m_above->isVisible() ? m_above->windowHandle() : nullptr;
}

void UpdatePromptWindowController::keepAbove(QWidget *window, bool takeKeyboard)
{
    if (m_above != window) {
        if (m_above)
            m_above->removeEventFilter(this);
        m_above = window;
        if (window)
            window->installEventFilter(this);
    }
    if (!m_window)
        return;
    QWindow *prompt = m_window->windowHandle();
    QWindow *parent = transientParent();
    if (prompt->transientParent() != parent) {
        prompt->setTransientParent(parent);
        // The window manager reads whom a window belongs to when the window is mapped.
        m_window->hide();
        m_window->show();
        m_window->raise();
    }
    if (takeKeyboard)
        m_window->activateWindow();
}

bool UpdatePromptWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The window the prompt belongs to closes: the prompt stands alone from then on.
    if (watched == m_above && event->type() == QEvent::Hide && !event->spontaneous() && m_window
        && m_window->windowHandle()->transientParent()) {
        m_window->windowHandle()->setTransientParent(nullptr);
        if (releaseFromOwner && m_window->isVisible())
            releaseFromOwner(m_window->windowHandle());
    }
    return QObject::eventFilter(watched, event);
}

void UpdatePromptWindowController::userClosed()
{
    if (!m_window)
        return;
    UpdatePromptWindow *closed = m_window;
    m_window = nullptr;
    closed->disconnect(this);
    closed->deleteLater();
    // The window is gone already; the controller's clearing of the prompt then finds none.
    m_shown = std::nullopt;
    m_controller->dismissPrompt();
}

} // namespace quenmira
