/*
 * Checks the architecture document against the source tree by matching text, without building
 * anything. The set-up step reads the document once, turns its table rows into rooms, and collects
 * the source files and their quoted includes. The tests then work from these shared members. Each
 * test gathers its violations in a list before it fails, so one run shows them together. Whatever
 * needs the room of a file goes through roomOf, where the longest matching folder decides.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <optional>

// ARCHITECTURE.md against the code: every repository path it names exists, every folder of src/
// with code belongs to a room of its table, includes point down its floors, model code includes no
// widgets, and each room's CMakeLists.txt feeds the libraries the table gives it.
class TestArchitecturePlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namedPathsExist();
    void everyFolderIsInARoom();
    void includesPointDown();
    void modelCodeIncludesNoWidgets();
    void roomsFeedTheirLibraries();

private:
    struct Room {
        // Matched as a plain prefix of source paths, so the closing slash matters: without it
        // "src/core" would also claim a file in "src/corelib/".
        QString folder; // "src/core/"
        int floor = 0;
        // Held as a set because order and repeats in the table do not count when it is compared
        // with what CMake feeds.
        QSet<QString> libraries;
    };
    struct Include {
        QString from; // "src/core/QuenmiraState.cpp"
        QString to; // "src/foundation/UserDefaults.h"
    };

    // Empty when no row of the table covers the path; callers have to handle that case.
    std::optional<Room> roomOf(const QString &path) const;
    bool isWidgetCode(const QString &path) const;
    QString read(const QString &relative) const;

    QString m_root;
    QString m_document;
    QList<Room> m_rooms;
    QStringList m_sources;
    // Holds direct includes whose target exists under src/; what a header pulls in further is
    // checked on that header's own entries.
    QList<Include> m_includes;
};

namespace {

QStringList backticked(const QString &text)
{
    // A span needs at least one character and cannot cross a line break, so the bare fences of
    // code blocks give no spans and an unpaired backtick cannot swallow the following lines.
    static const QRegularExpression span(QStringLiteral("`([^`\n]+)`"));
    QStringList spans;
    for (auto it = span.globalMatch(text); it.hasNext();)
        spans << it.next().captured(1);
    return spans;
}

QString report(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString TestArchitecturePlan::read(const QString &relative) const
{
    // A file that cannot be opened reads as empty text, the same as an empty file; callers that
    // care test for emptiness.
    QFile file(m_root + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TestArchitecturePlan::initTestCase()
{
    // Qt Test runs this before the other slots and skips them if it fails, so they can rely on the
    // members being filled.
    m_root = qEnvironmentVariable("QUENMIRA_SOURCE_DIR");
    QVERIFY2(!m_root.isEmpty(), "QUENMIRA_SOURCE_DIR is not set");
    m_document = read(QStringLiteral("ARCHITECTURE.md"));
    QVERIFY2(!m_document.isEmpty(), "ARCHITECTURE.md cannot be read");

    // The rooms' table: | floor | `folder` | `library`, … | what it owns |
    static const QRegularExpression row(QStringLiteral("^\\|\\s*(\\d+)\\s*\\|\\s*`([^`]+)`\\s*\\|([^|]*)\\|"));
    for (const QString &line : m_document.split(QLatin1Char('\n'))) {
        // For example, "| 2 | `src/a/` | `x`, `y` | text |" gives floor 2, folder "src/a/" and the
        // libraries x and y. The heading and the dashes below it have no number in the first cell
        // and are passed over.
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch())
            continue;
        Room room{m.captured(2), m.captured(1).toInt(), {}};
        for (const QString &library : backticked(m.captured(3)))
            room.libraries.insert(library);
        m_rooms << room;
    }
    // Without this lower bound a changed table layout would match nothing, and the loops over
    // rooms would pass with nothing checked.
    QVERIFY2(m_rooms.size() >= 10, "ARCHITECTURE.md has no table of rooms");

    QDirIterator it(m_root + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        m_sources << QDir(m_root).relativeFilePath(it.next());
    // Directory iteration has no fixed order; sorting keeps failure reports the same from run to
    // run.
    m_sources.sort();
    QVERIFY(m_sources.size() > 100);

    // The multiline option lets ^ match at each line and not just at the start of the file.
    // Includes in angle brackets do not match.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    for (const QString &source : std::as_const(m_sources)) {
        const QString text = read(source);
        for (auto m = include.globalMatch(text); m.hasNext();) {
            // Include paths are taken as written from src/: "automation/A.h" becomes
            // "src/automation/A.h".
            const QString target = QStringLiteral("src/") + m.next().captured(1);
            // Generated files (the D-Bus adaptor) are not under src/.
            if (QFileInfo::exists(m_root + QLatin1Char('/') + target))
                m_includes.append({source, target});
        }
    }
}

std::optional<TestArchitecturePlan::Room> TestArchitecturePlan::roomOf(const QString &path) const
{
    std::optional<Room> found;
    // Rooms may lie inside one another. With rooms "src/a/" and "src/a/b/", the file "src/a/b/x.h"
    // belongs to the second, whichever row comes first.
    for (const Room &room : m_rooms)
        if (path.startsWith(room.folder) && (!found || room.folder.size() > found->folder.size()))
            found = room;
    return found;
}

bool TestArchitecturePlan::isWidgetCode(const QString &path) const
{
    // The room counts as widget code when quenmira_ui is its one library. In a room that also
    // feeds another library, just the files below a ui folder count.
    const std::optional<Room> room = roomOf(path);
    return path.contains(QStringLiteral("/ui/"))
        || (room && room->libraries == QSet<QString>{QStringLiteral("quenmira_ui")});
}

void TestArchitecturePlan::namedPathsExist()
{
    // A repository path: letters, digits, "_.-/", with at least one '/', not absolute (D-Bus object
    // paths) and without placeholders or variables ("src/<room>/", "$XDG_RUNTIME_DIR/…").
    static const QRegularExpression path(QStringLiteral("^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*/?$"));
    QStringList missing;
    int named = 0;
    for (const QString &span : backticked(m_document)) {
        // The pattern alone would accept a single word such as a class name, so the slash is
        // required separately.
        if (!span.contains(QLatin1Char('/')) || !path.match(span).hasMatch())
            continue;
        ++named;
        if (!QFileInfo::exists(m_root + QLatin1Char('/') + span))
            missing << span;
    }
    // Guards against a pattern or document change that leaves nothing to check.
    QVERIFY2(named >= 30, qPrintable(QStringLiteral("only %1 paths found in ARCHITECTURE.md").arg(named)));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("ARCHITECTURE.md names paths that do not exist:\n")
                                           + report(missing)));
}

void TestArchitecturePlan::everyFolderIsInARoom()
{
    QStringList homeless;
    // Lists files, not folders, so a folder without a room shows up once for each of its sources.
    for (const QString &source : std::as_const(m_sources))
        if (!roomOf(source))
            homeless << source;
    QVERIFY2(homeless.isEmpty(),
             qPrintable(QStringLiteral("in no room of ARCHITECTURE.md's table:\n") + report(homeless)));
}

void TestArchitecturePlan::includesPointDown()
{
    QStringList upward;
    for (const Include &include : std::as_const(m_includes)) {
        const std::optional<Room> from = roomOf(include.from), to = roomOf(include.to);
        // Files of one room may include each other freely, but two different rooms on the same
        // floor may not: floor 2 may include floor 1, not another room on floor 2. Paths without a
        // room are left to everyFolderIsInARoom.
        if (!from || !to || from->folder == to->folder || to->floor < from->floor)
            continue;
        upward << QStringLiteral("%1 (floor %2) includes %3 (floor %4)")
                      .arg(include.from)
                      .arg(from->floor)
                      .arg(include.to)
                      .arg(to->floor);
    }
    QVERIFY2(upward.isEmpty(), qPrintable(QStringLiteral("includes that do not point down:\n") + report(upward)));
}

void TestArchitecturePlan::modelCodeIncludesNoWidgets()
{
    const QSet<QString> modelLibraries{QStringLiteral("quenmira_core"), QStringLiteral("quenmira_automation_wire")};
    QStringList widgets;
    for (const Include &include : std::as_const(m_includes)) {
        const std::optional<Room> from = roomOf(include.from);
        // A room that feeds a model library may still hold widget code, for example in a ui
        // folder; those files are exempt as the including side.
        if (!from || !from->libraries.intersects(modelLibraries) || isWidgetCode(include.from))
            continue;
        if (isWidgetCode(include.to))
            widgets << QStringLiteral("%1 includes %2").arg(include.from, include.to);
    }
    QVERIFY2(widgets.isEmpty(), qPrintable(QStringLiteral("model code that includes widgets:\n") + report(widgets)));
}

void TestArchitecturePlan::roomsFeedTheirLibraries()
{
    // Captures the target's name, the first word in the parentheses: "target_sources(x PRIVATE
    // a.cpp)" gives x. Several calls for one target collapse in the set.
    static const QRegularExpression sources(QStringLiteral("target_sources\\(\\s*([A-Za-z0-9_-]+)"));
    QStringList wrong;
    for (const Room &room : std::as_const(m_rooms)) {
        const QString list = read(room.folder + QStringLiteral("CMakeLists.txt"));
        QSet<QString> fed;
        for (auto m = sources.globalMatch(list); m.hasNext();)
            fed.insert(m.next().captured(1));
        // Compares both ways: a library missing from the table fails as much as one missing from
        // CMake. An unreadable CMakeLists.txt counts as feeding nothing.
        if (fed != room.libraries) {
            QStringList listed(room.libraries.begin(), room.libraries.end()), actual(fed.begin(), fed.end());
            // Sets have no stable order, so both lists are sorted to make the message readable and
            // repeatable.
            listed.sort();
            actual.sort();
            wrong << QStringLiteral("%1: the table says %2, its CMakeLists.txt feeds %3")
                         .arg(room.folder, listed.join(QStringLiteral(", ")), actual.join(QStringLiteral(", ")));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(report(wrong)));
}

QTEST_GUILESS_MAIN(TestArchitecturePlan)
#include "tst_ArchitecturePlan.moc"
