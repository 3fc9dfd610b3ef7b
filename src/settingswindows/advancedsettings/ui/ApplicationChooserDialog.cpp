/*
 * Shows the installed applications in a searchable list and hands the paths of the chosen ones to
 * a callback. Text typed in the search field goes to the chooser's model; its change signal runs
 * refresh(), which copies the matches into the list rows, restores the selection and decides
 * between list and placeholder. Paths leave by two routes, the selected rows or a file chooser
 * whose files are checked first, and both end in finish(). The view's row numbers index the list
 * model's copy of the matches, so selected paths must be read before that copy is replaced.
 */
#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "widgets/SettingsControls.h"

#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/SettingsSymbols.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

// The matches of the chooser's model as list rows: the name, the icon, the ID as tooltip.
class ApplicationListModel : public QAbstractListModel
{
public:
    ApplicationListModel(ApplicationChooserModel &model, ApplicationChooserDialog::IconLookup iconLookup,
                         QIcon genericIcon, QObject *parent)
        : QAbstractListModel(parent)
        , m_model(model)
        , m_iconLookup(std::move(iconLookup))
        , m_genericIcon(std::move(genericIcon))
    {
    }

    // Takes a fresh copy of the matches. The view's selection model clears itself on a model
    // reset, which is why refresh() saves the selected paths beforehand.
    void reset()
    {
        beginResetModel();
        m_rows = m_model.matches();
        endResetModel();
    }

    // The row is not checked here, so callers must stay below rowCount(). The reference points
    // into m_rows and is good only until the next reset().
    const InstalledApplication &at(int row) const { return m_rows.at(row); }

    // A valid parent is itself a row, and the rows of this flat list have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // A row past the end, as from an index kept over a reset that shortened the list, gives an
        // empty value instead of an out-of-range read.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const InstalledApplication &application = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return application.name;
        case Qt::DecorationRole:
            return icon(application.icon);
        case Qt::ToolTipRole:
            return application.id;
        default:
            return {};
        }
    }

private:
    // Icons are looked up once per name while the chooser is open: the theme lookup is not free
    // and the rows are rebuilt on every keystroke of a search.
    QIcon icon(const QString &name) const
    {
        if (name.isEmpty())
            return m_genericIcon;
        auto it = m_icons.find(name);
        if (it == m_icons.end()) {
            // A lookup that finds nothing is cached as well, as the generic icon, so an unknown
            // name costs one lookup and not one per repaint.
            QIcon found = m_iconLookup ? m_iconLookup(name) : QIcon();
            it = m_icons.insert(name, found.isNull() ? m_genericIcon : found);
        }
        return *it;
    }

    // Read only in reset(); between resets the rows come from the copy in m_rows.
    ApplicationChooserModel &m_model;
    ApplicationChooserDialog::IconLookup m_iconLookup;
    QIcon m_genericIcon;
    QList<InstalledApplication> m_rows;
    // Mutable because data() is const yet fills the cache on the first use of a name.
    mutable QHash<QString, QIcon> m_icons;
};

ApplicationChooserDialog::ApplicationChooserDialog(const OtherSettingsModel::ApplicationChooser &chooser,
                                                   ApplicationChooserModel::Provider provider, IconLookup iconLookup,
                                                   FileChooser chooseFile, std::function<void(const QStringList &)> answer,
                                                   QLocale locale, QWidget *parent)
    : QDialog(parent)
    , m_chooser(chooser)
    , m_chooseFileService(std::move(chooseFile))
    , m_answer(std::move(answer))
    , m_locale(locale)
{
    setObjectName(QStringLiteral("applicationChooser"));
    setWindowTitle(chooser.title);
    setAccessibleName(chooser.title);
    setAccessibleDescription(chooser.message);
    setSizeGripEnabled(true);
    resize(460, 540);
    keepWithinScreen(this);
    showFocusOnOpening(this);

    m_model = new ApplicationChooserModel(std::move(provider), locale, this);
    QIcon generic = iconLookup ? iconLookup(QStringLiteral("application-x-executable")) : QIcon();
    // Covers both an absent lookup and one that finds nothing, since either leaves a null icon
    // here.
    if (generic.isNull())
        generic = SettingsSymbols::icon(SettingsSymbols::Kind::application, secondary(palette()), 32);
    // iconLookup is moved away here, so the generic icon has to be fetched before this line.
    m_rows = new ApplicationListModel(*m_model, std::move(iconLookup), generic, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);

    QLabel *intro = label(chooser.message, TextStyle::callout, QFont::Normal, TextColor::secondary);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("applicationSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search applications"));
    m_search->setAccessibleName(QStringLiteral("Search applications"));
    m_search->setAccessibleDescription(QStringLiteral("Narrows the list to the applications whose name contains the text"));
    m_search->setClearButtonEnabled(true);
    if (const QIcon find = QIcon::fromTheme(QStringLiteral("edit-find")); !find.isNull())
        m_search->addAction(find, QLineEdit::LeadingPosition);
    // Lets eventFilter() see the field's key presses before the field handles them.
    m_search->installEventFilter(this);
    column->addWidget(m_search);

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("applicationList"));
    m_list->setAccessibleName(QStringLiteral("Installed applications"));
    // setModel() gives the view a new selection model, so the selectionChanged connection below
    // has to come after it.
    m_list->setModel(m_rows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setIconSize(QSize(28, 28));
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(1);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_list, 1);

    m_placeholder = label(QString(), TextStyle::callout, QFont::Normal, TextColor::secondary);
    m_placeholder->setObjectName(QStringLiteral("applicationListPlaceholder"));
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setMinimumHeight(120);
    // Has the same stretch as the list: refresh() shows one of the two at a time, and whichever is
    // visible fills the space.
    column->addWidget(m_placeholder, 1);

    m_message = label(QString(), TextStyle::callout, QFont::Normal, TextColor::warning);
    m_message->setObjectName(QStringLiteral("applicationChooserMessage"));
    m_message->setWordWrap(true);
    m_message->hide();
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_chooseFile = new QPushButton(QStringLiteral("Choose File\u2026"));
    m_chooseFile->setObjectName(QStringLiteral("chooseFileButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and such a button takes
    // over as the default while it has focus. Turning that off here and on Cancel keeps Enter on
    // the Add button.
    m_chooseFile->setAutoDefault(false);
    m_chooseFile->setAccessibleDescription(QStringLiteral("Picks the desktop entry of an application from a folder"));
    m_chooseFile->setToolTip(QStringLiteral("Picks the desktop entry (.desktop file) of an application from a folder"));
    buttons->addWidget(m_chooseFile);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_add = new QPushButton(chooser.acceptLabel);
    m_add->setObjectName(QStringLiteral("addButton"));
    m_add->setDefault(true);
    setProminent(m_add);
    m_add->setAccessibleDescription(QStringLiteral("Adds the selected applications to the excluded applications"));
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    connect(m_model, &ApplicationChooserModel::changed, this, &ApplicationChooserDialog::refresh);
    connect(m_search, &QLineEdit::textChanged, m_model, &ApplicationChooserModel::setSearchText);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ApplicationChooserDialog::updateAddButton);
    connect(m_list, &QListView::doubleClicked, this, &ApplicationChooserDialog::addSelected);
    connect(m_add, &QPushButton::clicked, this, &ApplicationChooserDialog::addSelected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_chooseFile, &QPushButton::clicked, this, &ApplicationChooserDialog::chooseFile);

    setTabOrder(m_search, m_list);
    setTabOrder(m_list, m_chooseFile);
    setTabOrder(m_chooseFile, cancel);
    setTabOrder(cancel, m_add);
    m_search->setFocus();

    // This first pass settles the placeholder, the list and the Add button before loading starts.
    // Changes that load() signals arrive through the connection made above, so load() must stay
    // last.
    refresh();
    m_model->load();
}

ApplicationChooserDialog::~ApplicationChooserDialog() = default;

void ApplicationChooserDialog::refresh()
{
    const QStringList selected = selectedPaths();
    m_rows->reset();
    const QString placeholder = m_model->placeholderText();
    m_placeholder->setText(placeholder);
    m_placeholder->setAccessibleName(placeholder);
    m_placeholder->setVisible(!placeholder.isEmpty());
    m_list->setVisible(placeholder.isEmpty());

    // Keep what was selected when it is still listed; otherwise the first row, so that Enter adds it.
    QItemSelection keep;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (selected.contains(m_rows->at(row).path))
            keep.select(m_rows->index(row), m_rows->index(row));
    }
    if (keep.isEmpty() && m_rows->rowCount() > 0)
        keep.select(m_rows->index(0), m_rows->index(0));
    if (!keep.isEmpty()) {
        m_list->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
        // Moves the current row, from which the arrow keys continue, without touching the
        // selection just made. The selection was filled from the top down, so its first index is
        // the topmost selected row.
        m_list->selectionModel()->setCurrentIndex(keep.indexes().first(), QItemSelectionModel::NoUpdate);
        m_list->scrollTo(keep.indexes().first());
    }
    updateAddButton();
}

void ApplicationChooserDialog::updateAddButton()
{
    // Uses isHidden() because a child widget does not count as visible until its dialog is shown;
    // a test with isVisible() would leave the button disabled after the refresh() in the
    // constructor.
    m_add->setEnabled(!m_list->isHidden() && !selectedPaths().isEmpty());
}

QStringList ApplicationChooserDialog::selectedPaths() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model promises no order. Rows picked as 4 and then 1 become 1, 4, so the paths
    // follow the list.
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (int row : std::as_const(rows)) {
        if (row < m_rows->rowCount())
            paths.append(m_rows->at(row).path);
    }
    return paths;
}

bool ApplicationChooserDialog::eventFilter(QObject *watched, QEvent *event)
{
    // From the search field, the keys that move through a list move through the list.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The list handles the key and true keeps it from the field, so the focus stays in the
            // search text. While the placeholder stands in for the list, the key goes to the field
            // as usual.
            if (!m_list->isHidden()) {
                QCoreApplication::sendEvent(m_list, key);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Serves the Add button and a double click alike; the index of the double click is ignored, so
// what counts is the whole selection.
void ApplicationChooserDialog::addSelected()
{
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty())
        finish(paths);
}

void ApplicationChooserDialog::chooseFile()
{
    // A file chooser may answer after this dialog is gone; the guarded pointer turns such a late
    // answer into nothing.
    QPointer<ApplicationChooserDialog> self(this);
    auto chosen = [self](const QStringList &paths) {
        if (self)
            self->filesChosen(paths);
    };
    if (m_chooseFileService) {
        m_chooseFileService(m_chooser, chosen);
        return;
    }
    // The desktop's own (portal) chooser cannot be pointed at the applications folders, so Qt's
    // own dialog is used.
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose a Desktop Entry"), m_chooser.directory,
                                   m_chooser.nameFilter);
    dialog->setObjectName(QStringLiteral("desktopEntryFileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, m_chooser.acceptLabel);
    QList<QUrl> sidebar;
    for (const QString &folder : m_chooser.folders)
        sidebar.append(QUrl::fromLocalFile(folder));
    dialog->setSidebarUrls(sidebar);
    // open() returns at once, so the file dialog has to delete itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this, chosen);
    dialog->open();
}

void ApplicationChooserDialog::filesChosen(const QStringList &paths)
{
    // An empty choice leaves this dialog open and unchanged.
    if (paths.isEmpty())
        return;
    QStringList refusals;
    // Goes through all files instead of stopping at the first refusal, so that one message carries
    // every reason.
    for (const QString &path : paths) {
        if (const auto why = ApplicationChooserModel::refusalForFile(path, m_locale))
            refusals.append(*why);
    }
    // Nothing of a choice with a refused file is added: the user sees why and chooses again.
    if (!refusals.isEmpty()) {
        showMessage(refusals.join(u' '));
        return;
    }
    finish(paths);
}

// An empty text hides the label, so it takes no room in the column.
void ApplicationChooserDialog::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setAccessibleName(text);
    m_message->setVisible(!text.isEmpty());
}

// The callback is taken out of m_answer before it runs, so a second call, even one made from
// inside the callback, finds it empty and cannot answer twice. The dialog is accepted only after
// the callback has returned.
void ApplicationChooserDialog::finish(const QStringList &paths)
{
    if (auto answer = std::exchange(m_answer, {}))
        answer(paths);
    accept();
}

} // namespace quenmira
