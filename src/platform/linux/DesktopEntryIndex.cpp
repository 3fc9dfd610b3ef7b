/*
 * Keeps an in-memory index of installed applications' desktop files and finds entries by file ID,
 * window class or executable. Before searching, a lookup calls refreshIfChanged(), which scans all
 * folders again when a recorded folder time differs. Searches run through m_entries in scan order,
 * so the first match wins. m_byId holds positions in m_entries and m_resolvedExec caches program
 * paths, so all three are cleared together. Lookups return copies, while the reference from
 * entries() shows different content after a new scan.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include "core/DesktopEntryFile.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace quenmira {

namespace {

const QString kSuffix = QStringLiteral(".desktop");

// Splits an Exec line into words: whitespace separates, double quotes group (with \" \` \$ \\ escapes).
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString current;
    bool inQuotes = false;
    // Kept apart from the text so that an empty pair of quotes still counts as a word: a "" b
    // gives three words.
    bool haveWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size()) {
                // Inside quotes the character after a backslash is taken as it is, so "a\"b" gives
                // a"b. A backslash at the very end of the line is kept.
                current.append(exec.at(++i));
            } else if (c == u'"') {
                // The closing quote does not end the word; only whitespace does, so "/opt/My
                // App"/run becomes the single word /opt/My App/run.
                inQuotes = false;
            } else {
                current.append(c);
            }
        } else if (c == u'"') {
            inQuotes = true;
            haveWord = true;
        } else if (c.isSpace()) {
            if (haveWord)
                words.append(current);
            current.clear();
            haveWord = false;
        } else {
            current.append(c);
            haveWord = true;
        }
    }
    // The last word has no whitespace behind it. An unclosed quote also ends here, with everything
    // up to the end of the line in its word.
    if (haveWord)
        words.append(current);
    return words;
}

// A missing path gives an invalid time, and two invalid times compare equal. A folder that stays
// absent therefore counts as unchanged, and one that appears counts as changed.
QDateTime modificationTime(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirectories, QLocale locale)
    : m_directories(std::move(applicationDirectories))
    , m_locale(std::move(locale))
{
}

QStringList DesktopEntryIndex::defaultApplicationDirectories(const QProcessEnvironment &environment)
{
    return DesktopEntryFile::applicationDirectories(environment);
}

std::optional<DesktopEntry> DesktopEntryIndex::readEntry(const QString &path, const QString &id, const QLocale &locale)
{
    const auto group = DesktopEntryFile::readMainGroup(path);
    if (!group)
        return std::nullopt;
    const QHash<QString, QString> &values = *group;
    if (values.value(QStringLiteral("Type")) != u"Application")
        return std::nullopt;

    DesktopEntry entry;
    entry.id = id;
    entry.path = QFileInfo(path).absoluteFilePath();
    entry.name = DesktopEntryFile::localizedName(values, locale).value_or(QString());
    // Cuts only the last suffix, so org.example.App.desktop becomes org.example.App.
    if (entry.name.isEmpty())
        entry.name = QFileInfo(path).completeBaseName();
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    entry.exec = values.value(QStringLiteral("Exec"));
    entry.icon = values.value(QStringLiteral("Icon")).trimmed();
    // Only the lower-case word sets the flag; an absent key, "1" or "True" leaves it false.
    entry.noDisplay = values.value(QStringLiteral("NoDisplay")).trimmed() == u"true";
    entry.hidden = values.value(QStringLiteral("Hidden")).trimmed() == u"true";
    return entry;
}

// For env LANG=C -i /usr/bin/foo %U the words env, LANG=C and -i are skipped and /usr/bin/foo is
// returned. Assignments and options are skipped only after env. A line without words gives an
// empty string.
QString DesktopEntryIndex::execProgram(const QString &exec)
{
    const QStringList words = execWords(exec);
    qsizetype i = 0;
    if (i < words.size() && (words.at(i) == u"env" || words.at(i) == u"/usr/bin/env")) {
        ++i;
        while (i < words.size() && (words.at(i).contains(u'=') || words.at(i).startsWith(u'-')))
            ++i;
    }
    return i < words.size() ? words.at(i) : QString();
}

// Compares the times of folders, not of files. They move when an entry is added, removed or
// renamed, while a file edited in place is read again only with the next scan.
void DesktopEntryIndex::refreshIfChanged()
{
    if (m_scanned) {
        bool changed = false;
        for (auto it = m_stamps.cbegin(); it != m_stamps.cend() && !changed; ++it)
            changed = modificationTime(it.key()) != it.value();
        if (!changed)
            return;
    }

    m_scanned = true;
    m_entries.clear();
    m_byId.clear();
    m_stamps.clear();
    m_resolvedExec.clear();
    QSet<QString> seen;
    for (const QString &dir : std::as_const(m_directories)) {
        const QString root = QDir::cleanPath(dir);
        // Recorded before the check below, so a folder that does not exist yet is watched too and
        // triggers a scan once it appears.
        m_stamps.insert(root, modificationTime(root));
        if (!QFileInfo(root).isDir())
            continue;
        QStringList files;
        QDirIterator it(root, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            // A change inside a sub-folder does not touch the time of the folder above, so each
            // sub-folder needs its own stamp.
            if (info.isDir())
                m_stamps.insert(path, modificationTime(path));
            else if (path.endsWith(kSuffix))
                files.append(path);
        }
        files.sort(); // a stable order, so that ties are decided the same way every time
        for (const QString &path : std::as_const(files)) {
            // Below the root, kde/foo.desktop becomes the ID kde-foo.desktop.
            const QString id = QDir(root).relativeFilePath(path).replace(u'/', u'-');
            if (seen.contains(id))
                continue; // hidden by an earlier folder
            // Marked before parsing, so a file that gives no entry still hides the same ID in
            // later folders.
            seen.insert(id);
            if (auto entry = readEntry(path, id, m_locale)) {
                // The size before the append is the position the entry is about to take, so these
                // two lines must stay in this order.
                m_byId.insert(id, qsizetype(m_entries.size()));
                m_entries.push_back(std::move(*entry));
            }
        }
    }
}

std::optional<DesktopEntry> DesktopEntryIndex::entryForId(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    const QString key = id.endsWith(kSuffix) ? id : id + kSuffix;
    const auto it = m_byId.constFind(key);
    if (it == m_byId.cend())
        return std::nullopt;
    return m_entries[size_t(*it)];
}

const std::vector<DesktopEntry> &DesktopEntryIndex::entries()
{
    refreshIfChanged();
    return m_entries;
}

// Works in two passes, so a StartupWMClass match anywhere in the index beats a file-ID match on an
// earlier entry. The first pass is case-sensitive, the second is not.
std::optional<DesktopEntry> DesktopEntryIndex::entryForWindowClass(const QString &instanceName, const QString &className)
{
    if (instanceName.isEmpty() && className.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    for (const DesktopEntry &entry : m_entries) {
        if (!entry.startupWMClass.isEmpty()
            && (entry.startupWMClass == className || entry.startupWMClass == instanceName))
            return entry;
    }
    // The class name is tried against the whole index before the instance name. An empty name is
    // skipped.
    for (const QString &name : {className, instanceName}) {
        if (name.isEmpty())
            continue;
        for (const DesktopEntry &entry : m_entries) {
            // Indexed IDs all end in the suffix, because the scan collects no other files, so the
            // cut cannot exceed the length.
            const QStringView base = QStringView(entry.id).chopped(kSuffix.size());
            if (base.compare(name, Qt::CaseInsensitive) == 0)
                return entry;
        }
    }
    return std::nullopt;
}

QString DesktopEntryIndex::resolvedExecutable(const DesktopEntry &entry)
{
    const auto cached = m_resolvedExec.constFind(entry.path);
    if (cached != m_resolvedExec.cend())
        return *cached;
    QString program = execProgram(entry.exec);
    // A bare name is searched on PATH; one with a slash is used as it is.
    if (!program.isEmpty() && !program.contains(u'/'))
        program = QStandardPaths::findExecutable(program);
    // The canonical path is empty when the file does not exist. That result is cached too, so a
    // missing program is not searched for again until the next scan.
    const QString resolved = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    m_resolvedExec.insert(entry.path, resolved);
    return resolved;
}

// Both sides are reduced to canonical paths: if /usr/bin/foo links to /opt/foo/foo, either
// spelling finds the entry. A path that does not exist stops here, so an empty result never
// matches an entry whose program could not be resolved.
std::optional<DesktopEntry> DesktopEntryIndex::entryForExecutable(const QString &executablePath)
{
    const QString wanted = QFileInfo(executablePath).canonicalFilePath();
    if (wanted.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    for (const DesktopEntry &entry : m_entries) {
        // Adds only to m_resolvedExec, so the loop over m_entries is not disturbed.
        if (resolvedExecutable(entry) == wanted)
            return entry;
    }
    return std::nullopt;
}

} // namespace quenmira
