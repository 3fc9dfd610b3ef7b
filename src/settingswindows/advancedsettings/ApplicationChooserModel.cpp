/*
 * Fetches the installed applications from a provider, keeps the ones fit for listing, sorts them
 * by name and narrows them by a search text. load() asks the provider, receive() stores the sorted
 * list, and filter() rebuilds the matches from it, then and after each change of the search text.
 * Once a list has arrived, later loads and answers are ignored. A desktop entry picked as a file
 * takes a separate path through refusalForFile(), which does not touch the list.
 */
#include "settingswindows/advancedsettings/ApplicationChooserModel.h"

#include "core/ExcludedApplication.h"
#include "core/QuenmiraState.h"

#include <QCollator>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace quenmira {

namespace {

// Lower case without accents, so that a search ignores both.
QString folded(const QString &text)
{
    // Decomposition splits "é" into "e" and a combining accent, which the loop drops, so "Café"
    // becomes "cafe". Letters without a decomposition, such as "ø", stay.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

QString quoted(const QString &path)
{
    return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
}

} // namespace

ApplicationChooserModel::ApplicationChooserModel(Provider provider, QLocale locale, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_locale(std::move(locale))
{
}

bool ApplicationChooserModel::isListed(const InstalledApplication &application)
{
    return !application.noDisplay && !application.hidden && !application.id.trimmed().isEmpty()
        && !application.name.trimmed().isEmpty() && application.id != QuenmiraState::ownApplicationIdentifier();
}

void ApplicationChooserModel::load()
{
    if (m_loading || m_loaded)
        return;
    if (!m_provider) {
        receive({});
        return;
    }
    // Set before the provider runs, because it may answer at once. Set afterwards, the flag would
    // stay true after receive() had cleared it.
    m_loading = true;
    Q_EMIT changed();
    // The answer may come after the model is destroyed; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<ApplicationChooserModel> self(this);
    m_provider([self](QList<InstalledApplication> applications) {
        if (self)
            self->receive(std::move(applications));
    });
}

void ApplicationChooserModel::receive(QList<InstalledApplication> applications)
{
    if (m_loaded)
        return;
    m_loading = false;
    m_loaded = true;
    applications.removeIf([](const InstalledApplication &a) { return !isListed(a); });
    QCollator collator(m_locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(applications.begin(), applications.end(),
                     [&collator](const InstalledApplication &a, const InstalledApplication &b) {
                         const int byName = collator.compare(a.name.toCaseFolded(), b.name.toCaseFolded());
                         // Names that differ only in case are ordered by id, so their order does
                         // not depend on the provider's.
                         return byName != 0 ? byName < 0 : a.id < b.id;
                     });
    m_applications = std::move(applications);
    filter();
}

void ApplicationChooserModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    filter();
}

void ApplicationChooserModel::filter()
{
    const QStringList words = folded(m_searchText).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    m_matches.clear();
    for (const InstalledApplication &application : std::as_const(m_applications)) {
        const QString name = folded(application.name);
        const QString id = folded(application.id);
        // Words may match in different fields and in any order: "edit org" finds "Text Editor"
        // with the id "org.example.TextEditor". An empty search has no words, so everything
        // matches.
        const bool all = std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
            return name.contains(word) || id.contains(word);
        });
        if (all)
            m_matches.append(application);
    }
    Q_EMIT changed();
}

QString ApplicationChooserModel::placeholderText() const
{
    // Tested first, because the matches are also empty while the first list is on its way.
    if (m_loading)
        return QStringLiteral("Looking for installed applications\u2026");
    if (!m_matches.isEmpty())
        return QString();
    if (m_applications.isEmpty())
        return QStringLiteral("No installed applications were found. Use \u201cChoose File\u2026\u201d to pick a "
                              "desktop entry.");
    return QStringLiteral("No application matches \u201c%1\u201d.").arg(m_searchText.trimmed());
}

std::optional<QString> ApplicationChooserModel::refusalForFile(const QString &path, const QLocale &locale)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("%1 cannot be read.").arg(quoted(path));
    const auto application = ExcludedApplication::fromDesktopEntry(path, locale);
    if (!application)
        return QStringLiteral("%1 is not the desktop entry of an application.").arg(quoted(path));
    // The same exclusion as in isListed(), needed here because a picked file bypasses the list.
    if (application->bundleIdentifier() == QuenmiraState::ownApplicationIdentifier())
        return QStringLiteral("Quenmira cannot be excluded from its own effects.");
    return std::nullopt;
}

} // namespace quenmira
