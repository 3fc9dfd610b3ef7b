#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quenmira {

// One installed application as its desktop entry describes it.
struct InstalledApplication {
    QString id;   // desktop-file ID ("org.example.Viewer.desktop"), the identity of an excluded application
    QString name; // Name in the user's language
    QString icon; // Icon: a theme icon name or an absolute file path, empty for none
    QString path; // the entry's file, the one handed to the excluded applications
    bool noDisplay = false; // NoDisplay=true: kept out of menus
    bool hidden = false;    // Hidden=true: marked deleted
    bool operator==(const InstalledApplication &) const = default;
};

// The chooser of applications to exclude, without widgets: the installed applications users launch,
// sorted by name and narrowed by a search, and the check of a desktop file chosen elsewhere.
class ApplicationChooserModel : public QObject
{
    Q_OBJECT
public:
    // Lists the installed applications and answers, later or at once, on the main thread.
    using Provider = std::function<void(std::function<void(QList<InstalledApplication>)>)>;

    explicit ApplicationChooserModel(Provider provider, QLocale locale = QLocale::system(),
                                     QObject *parent = nullptr);

    // Asks the provider (once; later calls do nothing while the answer is awaited or after it).
    void load();
    // True from load() until the provider answered.
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }

    // Whether an entry belongs in the list: one users launch (not NoDisplay, not Hidden), with an
    // ID and a name, and not this application itself.
    static bool isListed(const InstalledApplication &application);

    // The listed applications, by name (case-insensitive, in the locale's order), then by ID.
    const QList<InstalledApplication> &applications() const { return m_applications; }

    // Narrows matches(): every word of the text must occur in the name or in the ID, ignoring case
    // and accents ("view" finds "Image Viewer" and "org.example.viewer.desktop", "cafe" finds "Café").
    void setSearchText(const QString &text);
    const QList<InstalledApplication> &matches() const { return m_matches; }

    // What the list area says instead of rows: while loading, when nothing is installed, when the
    // search matches nothing; empty while there are rows.
    QString placeholderText() const;

    // A desktop file chosen with "Choose File…": nothing when it can be excluded, else why not.
    static std::optional<QString> refusalForFile(const QString &path, const QLocale &locale = QLocale::system());

Q_SIGNALS:
    // The list or the matches changed.
    void changed();

private:
    void receive(QList<InstalledApplication> applications);
    void filter();

    Provider m_provider;
    QLocale m_locale;
    bool m_loading = false;
    bool m_loaded = false;
    QList<InstalledApplication> m_applications;
    QString m_searchText;
    QList<InstalledApplication> m_matches;
};

} // namespace quenmira
