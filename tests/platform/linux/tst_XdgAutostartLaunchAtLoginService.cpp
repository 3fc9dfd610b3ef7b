/*
 * Tests the service that starts the program at login through a desktop file in the autostart
 * folder, with temporary folders in place of the user's own. Some tests go through
 * LaunchAtLoginController, which takes ownership of the service and turns its results into a
 * status and an error message; others call the service directly to check how it reads an entry,
 * which program it names and how it writes the Exec value. The entry file is the state they share:
 * enabling writes it, disabling removes it, and the status follows its content.
 */
#include "platform/linux/XdgAutostartLaunchAtLoginService.h"

#include "app/LaunchAtLoginController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;

// The autostart entry in a temporary home, driven through the controller as the menu drives it.
class TestXdgAutostartLaunchAtLoginService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryIsCreatedReportedAndRemoved()
    {
        QTemporaryDir home;
        const QString configHome = home.filePath(QStringLiteral("config"));
        // The space in the folder name makes the quoting in Exec matter. Nothing creates this
        // file, so enabling must work without it.
        const QString executable = home.filePath(QStringLiteral("my apps/quenmira"));
        auto service = std::make_unique<XdgAutostartLaunchAtLoginService>(configHome, executable);
        // Taken now because the service is moved into the controller below, which leaves this
        // pointer null.
        const QString entry = service->entryPath();
        QCOMPARE(entry, configHome + QStringLiteral("/autostart/quenmira.desktop"));

        LaunchAtLoginController controller(std::move(service), {});
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);

        controller.setEnabled(true);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::enabled);
        QVERIFY(!controller.errorMessage());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        file.close();
        // The group header has to come first. The line breaks in the searches below make them
        // match whole lines, so a longer key or value would not pass.
        QVERIFY(content.startsWith("[Desktop Entry]\n"));
        QVERIFY(content.contains("\nType=Application\n"));
        QVERIFY2(content.contains("\nExec=\"" + executable.toUtf8() + "\"\n"), content.constData());

        // Switching off deletes the file; it does not leave one behind with Hidden=true.
        controller.setEnabled(false);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
        QVERIFY(!QFile::exists(entry));
    }

    void anEntryTheSessionWasToldToSkipReadsAsDisabled_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<LaunchAtLoginStatus>("status");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=quenmira\n") << LaunchAtLoginStatus::enabled;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nHidden=true\n") << LaunchAtLoginStatus::disabled;
        QTest::newRow("gnome switch off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n")
                                          << LaunchAtLoginStatus::disabled;
        // Only keys in the [Desktop Entry] group count, so Hidden=true under an action leaves the
        // entry enabled.
        QTest::newRow("hidden in another group") << QByteArray("[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n")
                                                 << LaunchAtLoginStatus::enabled;
    }

    void anEntryTheSessionWasToldToSkipReadsAsDisabled()
    {
        QFETCH(QByteArray, content);
        QFETCH(LaunchAtLoginStatus, status);
        QTemporaryDir home;
        XdgAutostartLaunchAtLoginService service(home.path(), QStringLiteral("/usr/bin/quenmira"));
        // QFile creates the file but not its folder, and a fresh home has no autostart folder.
        QVERIFY(QDir().mkpath(service.autostartDirectory()));
        QFile file(service.entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(service.status(), status);
    }

    void withoutAHomeItIsUnavailableAndSaysWhy()
    {
        // An empty configuration folder stands for a missing home. The attempt to enable must
        // leave the status as it is but give the user a message.
        LaunchAtLoginController controller(std::make_unique<XdgAutostartLaunchAtLoginService>(QString(), QStringLiteral("/x")), {});
        QCOMPARE(controller.status(), LaunchAtLoginStatus::unavailable);
        controller.setEnabled(true);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::unavailable);
        QVERIFY(controller.errorMessage() && !controller.errorMessage()->isEmpty());
    }

    void aFolderThatCannotBeCreatedIsReportedNotHidden()
    {
        QTemporaryDir home;
        // "autostart" exists as a file, so the folder cannot be made.
        QFile blocker(home.filePath(QStringLiteral("autostart")));
        // Opening for writing is enough to create the empty file that takes the folder's name.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LaunchAtLoginController controller(std::make_unique<XdgAutostartLaunchAtLoginService>(home.path(), QStringLiteral("/x")), {});
        controller.setEnabled(true);
        // The status describes what is on disk, so a failed attempt reads as disabled, and the
        // message names the path in the way.
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
        QVERIFY(controller.errorMessage() && controller.errorMessage()->contains(home.filePath(QStringLiteral("autostart"))));
    }

    // The short name may be written only if looking it up in the search path leads to this very
    // program; otherwise the entry needs the full path.
    void theInstalledProgramIsStartedByName()
    {
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString build = root.filePath(QStringLiteral("build"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(build) && QDir().mkpath(root.filePath(QStringLiteral("other"))));
        // Both files have the same name and are executable, so only their location tells them
        // apart.
        for (const QString &program : {bin + QStringLiteral("/quenmira"), build + QStringLiteral("/quenmira")}) {
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QString installed = bin + QStringLiteral("/quenmira");
        // The lookup has to get past a folder without the program and a relative element before it
        // reaches bin.
        const QString searchPath = root.filePath(QStringLiteral("other")) + QStringLiteral(":relative:") + bin;
        QCOMPARE(XdgAutostartLaunchAtLoginService::autostartProgram(installed, searchPath), QStringLiteral("quenmira"));
        // Reached through a link, it is still the installed one.
        QVERIFY(QFile::link(installed, root.filePath(QStringLiteral("link"))));
        QCOMPARE(XdgAutostartLaunchAtLoginService::autostartProgram(root.filePath(QStringLiteral("link")), searchPath),
                 QStringLiteral("quenmira"));
        // A build in the source tree keeps its own path, also when another quenmira is installed.
        QCOMPARE(XdgAutostartLaunchAtLoginService::autostartProgram(build + QStringLiteral("/quenmira"), searchPath),
                 build + QStringLiteral("/quenmira"));
        // With no search path the name cannot be found, and the full path stays.
        QCOMPARE(XdgAutostartLaunchAtLoginService::autostartProgram(installed, QString()), installed);

        XdgAutostartLaunchAtLoginService service(root.filePath(QStringLiteral("config")),
                                                 XdgAutostartLaunchAtLoginService::autostartProgram(installed, searchPath));
        // registerItem() returns its error, so an empty result means success.
        QVERIFY(!service.registerItem());
        QFile entry(service.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("\nExec=quenmira\n"));
    }

    void execValueQuotesAndEscapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/quenmira") << QStringLiteral("\"/usr/bin/quenmira\"");
        QTest::newRow("space") << QStringLiteral("/opt/my app/q") << QStringLiteral("\"/opt/my app/q\"");
        // Two layers of escaping: a quoted argument needs a backslash before ", $ and `, and the
        // desktop file's string format doubles that backslash. So $ is written as \\$.
        QTest::newRow("reserved") << QStringLiteral("/a\"b$c`d") << QStringLiteral("\"/a\\\\\"b\\\\$c\\\\`d\"");
        // One backslash becomes two for the quoting and four for the string format.
        QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\"");
        // A percent sign starts a field code in Exec, so a literal one is doubled.
        QTest::newRow("percent") << QStringLiteral("/100%/q") << QStringLiteral("\"/100%%/q\"");
        // A name without a folder stays unquoted, as theInstalledProgramIsStartedByName expects in
        // the file.
        QTest::newRow("bare program name") << QStringLiteral("quenmira") << QStringLiteral("quenmira");
    }

    void execValueQuotesAndEscapes()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartLaunchAtLoginService::execValue(path), exec);
    }
};

QTEST_GUILESS_MAIN(TestXdgAutostartLaunchAtLoginService)
#include "tst_XdgAutostartLaunchAtLoginService.moc"
