/*
 * Writes small .desktop files into temporary folders, builds an index over them and checks what
 * its lookups return. The folder list and locale are passed in, so the applications installed on
 * the machine play no part. The same kind of folders then feed the asynchronous provider, whose
 * answer needs a running event loop. Parsing of Exec lines and the choice of default folders are
 * checked without any files, from plain strings and a hand-built environment.
 */
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/InstalledApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

using namespace quenmira;

// Desktop entries in fake applications folders: IDs, precedence, names and the three lookups.
class TestDesktopEntryIndex : public QObject
{
    Q_OBJECT

    static void write(const QString &path, const QByteArray &text)
    {
        // Creates missing parent folders too, so a test can write straight into a subfolder such
        // as kde/.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when f goes out of scope, so its text is on disk before the caller
        // goes on to a lookup.
        f.write(text);
    }

private Q_SLOTS:
    void idsNamesAndPrecedence()
    {
        QTemporaryDir tmp;
        const QString user = tmp.filePath(QStringLiteral("home/applications"));
        const QString system = tmp.filePath(QStringLiteral("usr/applications"));
        // The same ID exists in both folders with different names, so the name found tells which
        // copy won.
        write(user + QStringLiteral("/org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=My Viewer\nExec=viewer %U\n");
        write(system + QStringLiteral("/org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=System Viewer\n");
        // Three candidate names in the main group and one in an action group: the lookups below
        // must choose by locale and never reach "Other".
        write(system + QStringLiteral("/kde/editor.desktop"),
              "[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\nName[de_AT]=Editor AT\nType=Application\n"
              "[Desktop Action New]\nName=Other\n");
        write(system + QStringLiteral("/link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\n");
        write(system + QStringLiteral("/gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\n");
        write(user + QStringLiteral("/gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
        write(system + QStringLiteral("/broken.desktop"), "no group at all\n");
        write(system + QStringLiteral("/noname.desktop"), "[Desktop Entry]\nType=Application\n");
        write(system + QStringLiteral("/helper.desktop"),
              "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nIcon=/opt/helper.png\n");

        // The order of the list is the precedence: the user's folder comes before the system's.
        DesktopEntryIndex index({user, system}, QLocale(QStringLiteral("de_DE")));
        // The ID may be given without its suffix; the entry found carries the full one.
        const auto viewer = index.entryForId(QStringLiteral("org.example.Viewer"));
        QVERIFY(viewer);
        QCOMPARE(viewer->id, QStringLiteral("org.example.Viewer.desktop"));
        QCOMPARE(viewer->name, QStringLiteral("My Viewer")); // the user's folder wins
        QCOMPARE(viewer->path, user + QStringLiteral("/org.example.Viewer.desktop"));
        QCOMPARE(viewer->exec, QStringLiteral("viewer %U"));

        // A subfolder becomes part of the ID, with a dash for the slash: kde/editor.desktop is
        // kde-editor.desktop.
        const auto editor = index.entryForId(QStringLiteral("kde-editor.desktop"));
        QVERIFY(editor);
        // de_DE has no name of its own here, so the plain de name is used, not the one for de_AT.
        QCOMPARE(editor->name, QStringLiteral("Bearbeiter")); // language match; the action's Name is ignored
        // With de_AT the exact country match wins over the plain de name.
        QCOMPARE(DesktopEntryIndex(QStringList{system}, QLocale(QStringLiteral("de_AT"))).entryForId(QStringLiteral("kde-editor"))->name,
                 QStringLiteral("Editor AT"));
        // Without a Name key the entry is kept and named after its ID, less the suffix.
        QCOMPARE(index.entryForId(QStringLiteral("noname"))->name, QStringLiteral("noname"));

        QVERIFY(!viewer->hidden && !viewer->noDisplay);
        QCOMPARE(viewer->icon, QString());
        // Entries kept out of menus are still indexed, with their marks: the user's Hidden=true
        // copy wins over the system's entry of the same ID.
        const auto gone = index.entryForId(QStringLiteral("gone.desktop"));
        QVERIFY(gone);
        QCOMPARE(gone->path, user + QStringLiteral("/gone.desktop"));
        QVERIFY(gone->hidden);
        const auto helper = index.entryForId(QStringLiteral("helper"));
        QVERIFY(helper && helper->noDisplay && !helper->hidden);
        QCOMPARE(helper->icon, QStringLiteral("/opt/helper.png"));
        QStringList ids;
        for (const DesktopEntry &entry : index.entries())
            ids.append(entry.id);
        // Entries follow the folder order, and here run alphabetically by ID within each folder:
        // two from the user's, then three from the system's. The two IDs present in both folders
        // appear once, and the link and the broken file are absent.
        QCOMPARE(ids, (QStringList{"gone.desktop", "org.example.Viewer.desktop", "helper.desktop", "kde-editor.desktop",
                                   "noname.desktop"}));

        QVERIFY(!index.entryForId(QStringLiteral("link.desktop")));   // not an application
        QVERIFY(!index.entryForId(QStringLiteral("broken.desktop")));
        QVERIFY(!index.entryForId(QString()));
    }

    void windowClassAndExecutable()
    {
        QTemporaryDir tmp;
        const QString apps = tmp.filePath(QStringLiteral("applications"));
        // The file name differs from the window class, so the lookups for ViewerWin can succeed
        // only through StartupWMClass.
        write(apps + QStringLiteral("/a-viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nStartupWMClass=ViewerWin\n");
        write(apps + QStringLiteral("/gimp.desktop"), "[Desktop Entry]\nType=Application\nName=Painter\n");
        write(apps + QStringLiteral("/tray-tool.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tray Tool\nHidden=true\nStartupWMClass=TrayTool\n");
        // The test's own binary serves as a program whose full path is sure to exist on any
        // machine.
        const QString self = QCoreApplication::applicationFilePath();
        // The path stands behind env, an assignment and quotes, and before a flag; the executable
        // lookup has to get past all of these.
        write(apps + QStringLiteral("/self.desktop"),
              "[Desktop Entry]\nType=Application\nName=Self\nExec=env A=1 \"" + self.toUtf8() + "\" --flag\n");

        DesktopEntryIndex index({apps});
        QCOMPARE(index.entryForWindowClass(QStringLiteral("viewer"), QStringLiteral("ViewerWin"))->id,
                 QStringLiteral("a-viewer.desktop"));
        // The first string alone is enough when the second is empty.
        QCOMPARE(index.entryForWindowClass(QStringLiteral("ViewerWin"), QString())->id, QStringLiteral("a-viewer.desktop"));
        // This entry has no StartupWMClass and its name is Painter, so Gimp can match only
        // gimp.desktop.
        QCOMPARE(index.entryForWindowClass(QStringLiteral("gimp-2.10"), QStringLiteral("Gimp"))->id,
                 QStringLiteral("gimp.desktop")); // file name, ignoring case
        QVERIFY(!index.entryForWindowClass(QStringLiteral("other"), QStringLiteral("Other")));
        // A hidden entry still names its windows.
        QCOMPARE(index.entryForWindowClass(QStringLiteral("tray"), QStringLiteral("TrayTool"))->id,
                 QStringLiteral("tray-tool.desktop"));

        QCOMPARE(index.entryForExecutable(self)->id, QStringLiteral("self.desktop"));
        QVERIFY(!index.entryForExecutable(QStringLiteral("/nonexistent/program")));
    }

    void execProgram_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "viewer %U" << "viewer";
        // Quotes keep a path with a space in one piece, and are not part of the result.
        QTest::newRow("quoted") << R"("/opt/My App/run" --x)" << "/opt/My App/run";
        // env and both assignments are skipped: the first word that is neither is firefox.
        QTest::newRow("env prefix") << "env GDK_BACKEND=x11 LANG=C firefox %u" << "firefox";
        // An empty Exec line gives an empty program.
        QTest::newRow("empty") << "" << "";
    }
    void execProgram()
    {
        QFETCH(QString, exec);
        QFETCH(QString, program);
        QCOMPARE(DesktopEntryIndex::execProgram(exec), program);
    }

    void seesEntriesInstalledLater()
    {
        QTemporaryDir tmp;
        const QString apps = tmp.filePath(QStringLiteral("applications"));
        DesktopEntryIndex index({apps}); // the folder does not exist yet
        QVERIFY(!index.entryForId(QStringLiteral("late")));
        write(apps + QStringLiteral("/late.desktop"), "[Desktop Entry]\nType=Application\nName=Late\n");
        // The same index object is asked again after a miss, so neither the missing folder nor the
        // failed lookup may be remembered as final.
        QCOMPARE(index.entryForId(QStringLiteral("late"))->name, QStringLiteral("Late"));
    }

    // The chooser's provider reads off the main thread and answers on it, with the entries' marks.
    void installedApplicationsAnswerOnTheMainThread()
    {
        QTemporaryDir tmp;
        const QString apps = tmp.filePath(QStringLiteral("applications"));
        write(apps + QStringLiteral("/viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer\n");
        write(apps + QStringLiteral("/panel.desktop"), "[Desktop Entry]\nType=Application\nName=Panel\nNoDisplay=true\n");
        std::optional<QList<InstalledApplication>> answer;
        QThread *answeredOn = nullptr;
        // The callback writes to locals by reference, so the test has to stay in this function
        // until the answer has come.
        InstalledApplications::provider({apps}, QLocale::c())([&](QList<InstalledApplication> applications) {
            answer = std::move(applications);
            answeredOn = QThread::currentThread();
        });
        QVERIFY(!answer); // not at once: the folders are read on a worker thread
        // Waiting here runs the event loop, which lets the worker's answer be delivered on this
        // thread.
        QTRY_VERIFY(answer);
        QCOMPARE(answeredOn, QCoreApplication::instance()->thread());
        // Panel comes before Viewer although it was written second. The fifth field is true for
        // the entry marked NoDisplay, which is delivered rather than left out.
        QCOMPARE(*answer, (QList<InstalledApplication>{
                              {QStringLiteral("panel.desktop"), QStringLiteral("Panel"), QString(),
                               apps + QStringLiteral("/panel.desktop"), true, false},
                              {QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("viewer"),
                               apps + QStringLiteral("/viewer.desktop"), false, false}}));
    }

    void defaultDirectories()
    {
        // Starts empty instead of copying the process environment, so the expected lists hold on
        // any machine.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
        // With HOME alone, the user's folder is derived from it and the two system folders are the
        // fallback.
        QCOMPARE(DesktopEntryIndex::defaultApplicationDirectories(env),
                 (QStringList{"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data"));
        // From "/a:relative:/b/" the relative path is dropped and the trailing slash cleaned away,
        // leaving /a and /b, each with /applications added. XDG_DATA_HOME takes the place of the
        // folder under HOME, which is still set.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/a:relative:/b/"));
        QCOMPARE(DesktopEntryIndex::defaultApplicationDirectories(env),
                 (QStringList{"/data/applications", "/a/applications", "/b/applications"}));
        // Without HOME, the home of the password database, as for every other path under it.
        env.remove(QStringLiteral("HOME"));
        // This has to go as well: while it is set, the user's folder comes from it and the home
        // directory is not needed.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        const passwd *entry = ::getpwuid(::geteuid());
        QVERIFY(entry && entry->pw_dir);
        // Only the first folder is compared, since XDG_DATA_DIRS is still set and supplies the
        // others. Cleaning the path matters for a home of "/", which would otherwise give
        // "//.local/share/applications".
        QCOMPARE(DesktopEntryIndex::defaultApplicationDirectories(env).first(),
                 QDir::cleanPath(QFile::decodeName(entry->pw_dir) + QStringLiteral("/.local/share/applications")));
    }
};

// A core application is enough: it supplies the executable's path and the event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(TestDesktopEntryIndex)
#include "tst_DesktopEntryIndex.moc"
