#pragma once

#include "settingswindows/advancedsettings/ApplicationChooserModel.h"
#include "settingswindows/advancedsettings/OtherSettingsModel.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace quenmira {

class ApplicationListModel;

// Chooses applications to exclude: the installed applications with their names and icons, a search
// field that narrows them, and "Choose File…" for a desktop entry elsewhere. Opens with the search
// field focused; the arrow keys move through the list from there, Enter adds the selected
// applications and Escape closes. Answers once, with the chosen desktop files, only when something
// was chosen.
class ApplicationChooserDialog : public QDialog
{
    Q_OBJECT
public:
    // The icon of an entry's Icon value (a theme name or a file; nothing for none); a null icon
    // gives the generic application icon.
    using IconLookup = std::function<QIcon(const std::optional<QString> &)>;
    // Shows a file chooser for desktop entries; answers with the chosen files, or none.
    using FileChooser =
        std::function<void(const OtherSettingsModel::ApplicationChooser &, std::function<void(const QStringList &)>)>;

    // chooseFile: absent gives Qt's file dialog over this one.
    ApplicationChooserDialog(const OtherSettingsModel::ApplicationChooser &chooser,
                             ApplicationChooserModel::Provider provider, IconLookup iconLookup,
                             FileChooser chooseFile, std::function<void(const QStringList &)> answer,
                             QLocale locale = QLocale::system(), QWidget *parent = nullptr);
    ~ApplicationChooserDialog() override;

    ApplicationChooserModel &model() { return *m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QLabel *placeholder() const { return m_placeholder; }
    QLabel *message() const { return m_message; }
    QPushButton *chooseFileButton() const { return m_chooseFile; }
    QPushButton *addButton() const { return m_add; }

    // The desktop files of the selected rows, in list order.
    QStringList selectedPaths() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void updateAddButton();
    void addSelected();
    void chooseFile();
    void filesChosen(const QStringList &paths);
    void finish(const QStringList &paths);
    void showMessage(const QString &text);

    OtherSettingsModel::ApplicationChooser m_chooser;
    ApplicationChooserModel *m_model = nullptr;
    ApplicationListModel *m_rows = nullptr;
    FileChooser m_chooseFileService;
    std::function<void(const QStringList &)> m_answer;
    QLocale m_locale;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_chooseFile = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace quenmira
