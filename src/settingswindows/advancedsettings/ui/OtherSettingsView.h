#pragma once

#include "settingswindows/advancedsettings/OtherSettingsModel.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QIcon>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quenmira {

class SymbolWidget;
class ToggleSwitch;

// One excluded application: its icon, its name over the word "Application", and a remove button.
class ExcludedApplicationRow : public QWidget
{
    Q_OBJECT
public:
    ExcludedApplicationRow(const ExcludedApplication &application, const QIcon &icon, QWidget *parent = nullptr);

    const QString &bundleIdentifier() const { return m_bundleIdentifier; }
    QLabel *nameLabel() const { return m_name; }
    QToolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested(const QString &bundleIdentifier);

private:
    QString m_bundleIdentifier;
    QLabel *m_name = nullptr;
    QToolButton *m_remove = nullptr;
};

// The Other tab: the excluded applications, location for local sunlight, LUT ownership (with the
// force-reassertion confirmation) and temporal dithering. A thin view over OtherSettingsModel; the
// chooser of applications, the confirmation and messages go through the model's services, which
// default to an ApplicationChooserDialog and QMessageBox windows of this page.
class OtherSettingsView : public AdvancedSettingsScrollPage
{
    Q_OBJECT
public:
    // Turns an entry's Icon value (a theme name or a file path; nothing for none) into an icon; a
    // null icon gives the generic application symbol.
    using IconLookup = std::function<QIcon(const std::optional<QString> &)>;

    OtherSettingsView(QuenmiraState &state, SolarLocationController *solarLocationController,
                      TemporalDitheringController *temporalDitheringController,
                      OtherSettingsModel::Services services = {}, IconLookup iconLookup = {},
                      QWidget *parent = nullptr);

    OtherSettingsModel &model() { return *m_model; }

    // The production icon lookup: an absolute path that exists is read as an image, anything else
    // is a name in the desktop's icon theme.
    static QIcon themeIcon(const std::optional<QString> &icon);

    const QList<ExcludedApplicationRow *> &applicationRows() const { return m_rows; }
    QLabel *emptyListLabel() const { return m_empty; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *addButton() const { return m_add; }
    ToggleSwitch *locationSwitch() const { return m_location; }
    QLabel *locationTitle() const { return m_locationTitle; }
    QLabel *locationBody() const { return m_locationBody; }
    ToggleSwitch *cooperativeSwitch() const { return m_cooperative; }
    QLabel *lutNote() const { return m_lutNoteText; }
    SymbolWidget *lutNoteSymbol() const { return m_lutNoteSymbol; }
    ToggleSwitch *ditheringSwitch() const { return m_dithering; }
    QWidget *ditheringStatus() const { return m_ditheringStatus; }
    QLabel *ditheringStatusText() const { return m_ditheringStatusText; }

private:
    QWidget *exclusionsCard();
    QWidget *locationCard();
    QWidget *lutCard();
    QWidget *ditheringCard();
    QWidget *switchRow(const QString &heading, const QString &description, const QString &hint, ToggleSwitch *&toggle);
    void showApplications();
    // A status line under a card's switch: hidden without a status.
    void showStatusLine(QWidget *line, SymbolWidget *symbol, QLabel *text,
                        const std::optional<OtherSettingsModel::StatusLine> &status);
    void refresh();
    QIcon applicationIcon(const ExcludedApplication &application) const;

    std::unique_ptr<OtherSettingsModel> m_model;
    IconLookup m_iconLookup;
    QList<ExcludedApplication> m_shownApplications;
    QWidget *m_listBox = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<ExcludedApplicationRow *> m_rows;
    QLabel *m_empty = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_add = nullptr;
    ToggleSwitch *m_location = nullptr;
    QWidget *m_locationBox = nullptr;
    QLabel *m_locationTitle = nullptr;
    QLabel *m_locationBody = nullptr;
    ToggleSwitch *m_cooperative = nullptr;
    SymbolWidget *m_lutNoteSymbol = nullptr;
    QLabel *m_lutNoteText = nullptr;
    ToggleSwitch *m_dithering = nullptr;
    QWidget *m_ditheringStatus = nullptr;
    SymbolWidget *m_ditheringStatusSymbol = nullptr;
    QLabel *m_ditheringStatusText = nullptr;
};

} // namespace quenmira
