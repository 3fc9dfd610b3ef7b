#pragma once

#include "core/ExcludedApplication.h"
#include "settingswindows/advancedsettings/ApplicationChooserModel.h"
#include "display/TemporalDitheringController.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenmira {

class QuenmiraState;
class SolarLocationController;

// The Other tab without its widgets: the excluded applications, the location switch, the LUT
// ownership switch with its confirmation, and the temporal dithering switch. Every switch writes
// through the store's setter first and then tells the controller that acts on it; the LUT mode
// reaches the engine through the composition root's subscription. The model keeps no setting of
// its own: only whether the force-reassertion confirmation is up.
class OtherSettingsModel : public QObject
{
    Q_OBJECT
public:
    // What the chooser of excluded applications is asked to show; the folders are those of its
    // "Choose File…".
    struct ApplicationChooser {
        QString title;
        QString message;
        QString acceptLabel;
        QString directory;           // where it opens
        QStringList folders;         // every applications folder, for quick access
        QString nameFilter;          // "Applications (*.desktop)"
        bool operator==(const ApplicationChooser &) const = default;
    };

    // A question with a destructive and a cancelling answer.
    struct Confirmation {
        QString title;
        QString message;
        QString destructiveButton;
        QString cancelButton;
        bool operator==(const Confirmation &) const = default;
    };

    // A status line under a card: its text, its symbol and whether it warns (drawn orange) rather
    // than informs (secondary colour).
    enum class Symbol { check, info, warning };
    struct StatusLine {
        QString text;
        Symbol symbol = Symbol::info;
        bool isWarning = false;
        bool operator==(const StatusLine &) const = default;
    };

    // How the page reaches the platform. Each dialog answers through its callback, later or at once;
    // an absent one counts as cancelled.
    struct Services {
        // Shows the chooser of applications; answers with the chosen desktop files in the chooser's
        // order, or none.
        std::function<void(const ApplicationChooser &, std::function<void(const QStringList &)>)> chooseApplications;
        // The installed applications the chooser lists.
        ApplicationChooserModel::Provider installedApplications;
        // The chooser's "Choose File…", a file chooser of desktop entries (absent: Qt's file dialog).
        std::function<void(const ApplicationChooser &, std::function<void(const QStringList &)>)> chooseFile;
        // Asks the question; answers true for the destructive button.
        std::function<void(const Confirmation &, std::function<void(bool)>)> confirm;
        // Tells the user something went wrong (title, text).
        std::function<void(const QString &, const QString &)> showMessage;
        // The user's and the system's applications folders (icons of moved entries are found there),
        // and the system's own, where the chooser opens.
        QStringList applicationFolders;
        QStringList systemApplicationFolders;
        QLocale locale = QLocale::system();
    };

    // The production folders of this process's environment.
    static Services defaultFolders(Services services);

    OtherSettingsModel(QuenmiraState &state, SolarLocationController *solarLocationController,
                       TemporalDitheringController *temporalDitheringController, Services services,
                       QObject *parent = nullptr);

    // --- Excluded applications ---
    const QList<ExcludedApplication> &excludedApplications() const;
    // "1 excluded application", "0 excluded applications", "2 excluded applications".
    static QString excludedApplicationCountLabel(qsizetype count);
    QString excludedApplicationCountLabel() const;
    // The chooser's settings: it opens in the first system applications folder that exists.
    ApplicationChooser applicationChooser() const;
    // Shows the chooser and adds what the user chose.
    void chooseApplications();
    // The chooser's answer: adds every desktop entry of an application (this one excepted); files
    // that are not such an entry are refused, named in one message, and change nothing.
    void addApplications(const QStringList &paths);
    void removeApplication(const QString &bundleIdentifier);
    // The Icon key of the application's desktop entry: read from its stored path, else from the
    // entry with its ID in the applications folders; nothing when neither has one (the generic
    // application icon is shown then). A theme icon name or an absolute file path.
    std::optional<QString> iconName(const ExcludedApplication &application) const;

    // --- Location ---
    bool usesLocation() const;
    // The store's setter, then the controller's requests switch, then, when turned on, one request.
    void setUsesLocation(bool enabled);
    // The status box says only whether location requests are on; how a request went (asking,
    // denied, failed) is the location controller's to handle and log, not shown here.
    QString locationStatusTitle() const;
    QString locationStatusBody() const;

    // --- LUT ownership ---
    // On exactly while the mode is cooperative.
    bool isCooperativeLUT() const;
    // On: cooperative at once. Off: no change, the confirmation is asked instead.
    void setCooperativeLUT(bool cooperative);
    bool isConfirmingForceReassertion() const { return m_isConfirmingForceReassertion; }
    static Confirmation forceReassertionConfirmation();
    // The confirmation's answer: force reassertion for the destructive button, else nothing.
    void answerForceReassertion(bool useForceReassertion);
    StatusLine lutNote() const;

    // --- Temporal dithering ---
    // On means dithering is switched off.
    bool disablesTemporalDithering() const;
    void setDisablesTemporalDithering(bool disables);
    // Disabled when the hardware has no switch, unless the switch-off is chosen (it can be undone).
    bool isDitheringSwitchEnabled() const;
    // The status line, when the controller's status has one.
    std::optional<StatusLine> ditheringStatus() const;
    static std::optional<StatusLine> ditheringStatus(const TemporalDitheringStatus &status);

Q_SIGNALS:
    // Something the page shows changed: redraw.
    void changed();

private:
    void setConfirming(bool confirming);

    QuenmiraState &m_state;
    QPointer<SolarLocationController> m_location;
    QPointer<TemporalDitheringController> m_dithering;
    Services m_services;
    bool m_isConfirmingForceReassertion = false;
};

} // namespace quenmira
