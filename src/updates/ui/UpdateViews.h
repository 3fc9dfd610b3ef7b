#pragma once

#include "updates/UpdateFeed.h"
#include "updates/UpdateSettingsPresentation.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quenmira {

class UpdateController;
class LinkButton;
class AdvancedSettingsScrollPage;
class AdvancedSettingsCard;

// A small spinning progress indicator; it animates only while it is visible.
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_timer = 0;
    int m_step = 0;
};

// "What's new": the release's summary lines as bullets and the link to its full notes, in a
// vertical scroll area that takes the room it is given.
class UpdateReleaseNotes : public QWidget
{
    Q_OBJECT
public:
    UpdateReleaseNotes(const UpdateRelease &release, UpdateController *controller, QWidget *parent = nullptr);

    // Asks for room to show the notes whole, up to height pixels; longer notes scroll inside.
    // Without it the notes take only the room they are given.
    void setWholeUpTo(int height);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    QScrollArea *m_scroll = nullptr;
    int m_wholeUpTo = 0;
};

// The download's state in words: the instructions, the progress, the failure or the finished
// download with its check mark. Read to accessibility as one element.
class UpdateDownloadMessage : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateDownloadMessage(UpdateController *controller, QWidget *parent = nullptr);
    QString text() const;

private:
    void refresh();
    UpdateController *m_controller;
    QLabel *m_icon;
    QLabel *m_text;
};

// The download button ("Download 1.5", "Open AppImage", "Retry Download"), or while downloading
// a spinner and "Cancel". As the default action the button answers the Return key.
class UpdateDownloadButtons : public QWidget
{
    Q_OBJECT
public:
    UpdateDownloadButtons(UpdateController *controller, bool isDefaultAction, QWidget *parent = nullptr);

private:
    void refresh();
    UpdateController *m_controller;
    BusySpinner *m_spinner;
    QPushButton *m_cancel;
    QPushButton *m_download;
};

// "Download from Website ↗": opens the download page in the browser.
LinkButton *updateWebsiteButton(UpdateController *controller, QWidget *parent = nullptr);

// A horizontal line between blocks.
QWidget *updateDivider(QWidget *parent = nullptr);

// The "Updates" tab of the Advanced Settings window. It keeps no state: it shows the controller's
// and calls its operations. dateText formats the check dates (tests pass a fixed one).
class UpdateSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateSettingsView(UpdateController *controller,
                                UpdateSettingsPresentation::DateText dateText = UpdateSettingsPresentation::localDateText,
                                QWidget *parent = nullptr);

    // The release notes show whole up to this height before they scroll inside.
    static constexpr int wholeNotesHeight = 280;

private:
    void refresh();
    void rebuildStatusBlock(const UpdateSettingsPresentation::StatusBlock &block);

    UpdateController *m_controller;
    UpdateSettingsPresentation::DateText m_dateText;
    AdvancedSettingsScrollPage *m_page = nullptr;
    AdvancedSettingsCard *m_statusCard = nullptr;
    QWidget *m_switch;
    QVBoxLayout *m_statusHolder;
    QWidget *m_statusBlock = nullptr;
    std::optional<UpdateSettingsPresentation::StatusBlock> m_shownBlock;
    std::optional<UpdateRelease> m_shownRelease;
    QLabel *m_linkError;
    QPushButton *m_check;
    LinkButton *m_skip;
    LinkButton *m_currentNotes;
};

} // namespace quenmira
