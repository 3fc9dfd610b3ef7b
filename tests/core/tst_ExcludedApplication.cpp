/*
 * Checks how a desktop entry file becomes an excluded application, and how a list of them is
 * stored as JSON. Tests write small entry files into a temporary directory, read them back and
 * compare identifier, name and path. A file that is no usable application entry gives no value
 * rather than a partly filled one. Decoding a list is all or nothing: one bad element makes the
 * whole list fail, while unknown members are ignored.
 */
#include "core/ExcludedApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;

namespace {

// Creates missing folders first, since opening a file for writing does not. Returns an empty
// string when the file cannot be opened, which a caller can test. The file is closed on return, so
// the next reader finds the content on disk.
QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(content);
    return path;
}

} // namespace

class TestExcludedApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsADesktopEntry_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("identifier"); // empty: none expected
        QTest::addColumn<QString>("name");

        QTest::newRow("plain entry")
            << "share/applications/org.example.Viewer.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n")
            << "org.example.Viewer.desktop" << "Viewer";
        // The identifier is the path below the applications folder with slashes turned into
        // dashes: kde/editor.desktop becomes kde-editor.desktop. Without such a folder in the
        // path, as in the next row, the file name alone is used.
        QTest::newRow("subfolder below applications gives a dashed id")
            << "share/applications/kde/editor.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\nName=Editor\n") << "kde-editor.desktop" << "Editor";
        QTest::newRow("outside an applications folder: file name")
            << "elsewhere/tool.desktop" << QByteArray("[Desktop Entry]\nType=Application\nName=Tool\n")
            << "tool.desktop" << "Tool";
        // With the locale de_DE, Name[de_DE] wins over Name[de], and that over plain Name. The
        // next row puts Name[de] ahead of Name, so a reader that just kept the last match would
        // fail there.
        QTest::newRow("localized name preferred")
            << "applications/a.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\nName[de_DE]=Bildbetrachter\n")
            << "a.desktop" << "Bildbetrachter";
        QTest::newRow("language-only name")
            << "applications/b.desktop" << QByteArray("[Desktop Entry]\nName[de]=Betrachter\nType=Application\nName=Viewer\n")
            << "b.desktop" << "Betrachter";
        // A missing Name falls back to the file name, while a Name that is present but empty,
        // tested below, stays empty.
        QTest::newRow("no name: file name without extension")
            << "applications/Viewer.desktop" << QByteArray("[Desktop Entry]\nType=Application\n")
            << "Viewer.desktop" << "Viewer";
        QTest::newRow("escapes, comments, other groups ignored")
            << "applications/c.desktop"
            << QByteArray("# comment\n[Desktop Action new]\nName=Wrong\n[Desktop Entry]\n  Type = Application\nName=My\\sViewer\\\\x\n")
            << "c.desktop" << "My Viewer\\x";
        QTest::newRow("empty name stays empty")
            << "applications/d.desktop" << QByteArray("[Desktop Entry]\nType=Application\nName=\n") << "d.desktop" << "";
        QTest::newRow("not an application entry")
            << "applications/link.desktop" << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n")
            << "" << "";
        QTest::newRow("no desktop entry group")
            << "applications/junk.desktop" << QByteArray("just text\n") << "" << "";
        QTest::newRow("not a desktop file")
            << "applications/readme.txt" << QByteArray("[Desktop Entry]\nType=Application\nName=X\n") << "" << "";
    }

    void readsADesktopEntry()
    {
        QFETCH(QString, relativePath);
        QFETCH(QByteArray, content);
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QString path = dir.filePath(relativePath);
        QVERIFY(!writeFile(path, content).isEmpty());
        // A fixed locale keeps the expected names the same on machines with other language
        // settings.
        const auto app = ExcludedApplication::fromDesktopEntry(path, QLocale(QStringLiteral("de_DE")));
        if (identifier.isEmpty()) {
            QVERIFY(!app);
            return;
        }
        QVERIFY(app);
        QCOMPARE(app->bundleIdentifier(), identifier);
        QCOMPARE(app->id(), identifier);
        QCOMPARE(app->displayName(), name);
        QCOMPARE(app->applicationPath(), QDir::cleanPath(path));
    }

    void pathIsStandardisedAndFoldersAreRefused()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("applications/v.desktop")),
                                       "[Desktop Entry]\nType=Application\nName=V\n");
        const auto app = ExcludedApplication::fromDesktopEntry(dir.path() + QStringLiteral("/applications/../applications/./v.desktop"));
        QVERIFY(app);
        QCOMPARE(app->applicationPath(), QDir::cleanPath(path));
        QCOMPARE(app->bundleIdentifier(), QStringLiteral("v.desktop"));

        // The name ends in .desktop but it is a folder, so the suffix alone must not be enough.
        QDir(dir.path()).mkpath(QStringLiteral("applications/folder.desktop"));
        QVERIFY(!ExcludedApplication::fromDesktopEntry(dir.filePath(QStringLiteral("applications/folder.desktop"))));
        QVERIFY(!ExcludedApplication::fromDesktopEntry(dir.filePath(QStringLiteral("applications/missing.desktop"))));
    }

    void identifierLosesLeadingWhiteSpace()
    {
        QTemporaryDir dir;
        // The file name starts with a space and has a line break before the suffix. Only the
        // leading space is dropped from the identifier; the line break inside stays.
        const QString path = writeFile(dir.filePath(QStringLiteral("elsewhere/ spaced\n.desktop")),
                                       "[Desktop Entry]\nType=Application\n");
        QVERIFY(!path.isEmpty());
        const auto app = ExcludedApplication::fromDesktopEntry(path);
        QVERIFY(app);
        QCOMPARE(app->bundleIdentifier(), QStringLiteral("spaced\n.desktop"));
    }

    void storedFormRoundTrips()
    {
        // The second element has an empty name, which must come back as empty and not make the
        // decoding fail.
        const QList<ExcludedApplication> list{
            ExcludedApplication(QStringLiteral("a.desktop"), QStringLiteral("Alpha"), QStringLiteral("/usr/share/applications/a.desktop")),
            ExcludedApplication(QStringLiteral("b.desktop"), QString(), QStringLiteral("/b.desktop")),
        };
        const QByteArray data = ExcludedApplication::encodeList(list);
        QCOMPARE(ExcludedApplication::decodeList(data), std::optional(list));
        // Pins the compact form: no space after the colon and, in the next check, no line breaks.
        QVERIFY(data.contains("\"bundleIdentifier\":\"a.desktop\""));
        QVERIFY(!data.contains('\n'));
    }

    void decodingAList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: the whole list fails

        QTest::newRow("empty") << QByteArray("[]") << 0;
        QTest::newRow("extra members ignored")
            << QByteArray(R"([{"bundleIdentifier":"a","displayName":"A","applicationPath":"/a","icon":3}])") << 1;
        QTest::newRow("one element lacks applicationPath")
            << QByteArray(R"([{"bundleIdentifier":"a","displayName":"A","applicationPath":"/a"},{"bundleIdentifier":"b","displayName":"B"}])")
            << -1;
        QTest::newRow("member of another type")
            << QByteArray(R"([{"bundleIdentifier":"a","displayName":5,"applicationPath":"/a"}])") << -1;
        QTest::newRow("null member") << QByteArray(R"([{"bundleIdentifier":null,"displayName":"A","applicationPath":"/a"}])") << -1;
        QTest::newRow("element not an object") << QByteArray(R"(["a"])") << -1;
        QTest::newRow("not an array") << QByteArray(R"({"bundleIdentifier":"a"})") << -1;
        QTest::newRow("not JSON") << QByteArray("[{") << -1;
    }

    void decodingAList()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const auto list = ExcludedApplication::decodeList(json);
        // A list that fails to decode is no value at all, which differs from the empty list of the
        // first row with count 0.
        if (count < 0)
            QVERIFY(!list);
        else
            QCOMPARE(list->size(), count);
    }
};

QTEST_GUILESS_MAIN(TestExcludedApplication)
#include "tst_ExcludedApplication.moc"
