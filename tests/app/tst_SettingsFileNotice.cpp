#include "app/SettingsFileNotice.h"
#include "foundation/UserDefaults.h"
#include "support/UnreadableSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace quenmira;

namespace {

struct Told {
    QStringList summaries;
    QStringList texts;
    SettingsFileNotice::Tell tell()
    {
        return [this](const QString &summary, const QString &text) {
            summaries << summary;
            texts << text;
        };
    }
};

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

// What the user is told about the settings file, and how often.
class TestSettingsFileNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Every problem is also logged; the log is not what these tests look at.
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
    }

    // A file moved aside at start is told once, at once, and not again when saves succeed.
    void aFileMovedAsideAtStartIsToldOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        write(path, "{\"app.isEnabled\": tr");
        UserDefaults defaults(path);
        Told told;
        SettingsFileNotice notice(defaults, told.tell());
        QCOMPARE(told.summaries, QStringList{QStringLiteral("Quenmira settings were reset")});
        QVERIFY2(told.texts.first().contains(QStringLiteral("started with default settings")), qPrintable(told.texts.first()));
        QVERIFY(told.texts.first().contains(path + QStringLiteral(".corrupt-")));
        defaults.setBool(QStringLiteral("app.isEnabled"), true);
        defaults.setBool(QStringLiteral("app.isEnabled"), false);
        QCOMPARE(told.summaries.size(), 1);
    }

    // A failed save is told when it happens, not at every failing save after it; once a save has
    // succeeded, the next failure is told again.
    void aFailedSaveIsToldOncePerSpell()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("quenmira"));
        const QString path = folder + QStringLiteral("/settings.json");
        UserDefaults defaults(path);
        Told told;
        SettingsFileNotice notice(defaults, told.tell());
        defaults.setInteger(QStringLiteral("n"), 1);
        QVERIFY(told.summaries.isEmpty());

        // A file where the folder should be: no save can succeed.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".kept")));
        write(folder, "not a folder");
        defaults.setInteger(QStringLiteral("n"), 2);
        defaults.setInteger(QStringLiteral("n"), 3);
        QCOMPARE(told.summaries, QStringList{QStringLiteral("Quenmira cannot save its settings")});
        QVERIFY(told.texts.first().contains(path));

        QVERIFY(QFile::remove(folder));
        defaults.setInteger(QStringLiteral("n"), 4);
        QVERIFY(defaults.lastWriteSucceeded());
        QCOMPARE(told.summaries.size(), 1);
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".again")));
        write(folder, "not a folder");
        defaults.setInteger(QStringLiteral("n"), 5);
        QCOMPARE(told.summaries.size(), 2);
    }

    // A file that cannot be opened is told as such (not as corrupt), once: the saves that then
    // fail for the same reason add nothing.
    void aFileThatCannotBeOpenedIsToldOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        write(path, "{}");
        UserDefaults defaults(path, [](const char *, int) {
            errno = EACCES;
            return -1;
        });
        Told told;
        SettingsFileNotice notice(defaults, told.tell());
        QCOMPARE(told.summaries, QStringList{QStringLiteral("Quenmira cannot read its settings")});
        QVERIFY(!told.texts.first().contains(QStringLiteral("corrupt")));
        QVERIFY(told.texts.first().contains(QStringLiteral("leaves the file as it is")));
        defaults.setInteger(QStringLiteral("n"), 1);
        QVERIFY(defaults.saveProblem());
        QCOMPARE(told.summaries.size(), 1);
    }

    // Once the file could be read and saved, its problem is over: a save that fails later has a
    // cause of its own and is told.
    void aFileReadAtLastEndsItsProblem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        write(path, "{}");
        testing::UnreadableSettingsFile file;
        UserDefaults defaults(path, file.open());
        Told told;
        SettingsFileNotice notice(defaults, told.tell());
        defaults.setInteger(QStringLiteral("n"), 1);
        QCOMPARE(told.summaries, QStringList{QStringLiteral("Quenmira cannot read its settings")});

        file.closed = false;
        defaults.setInteger(QStringLiteral("n"), 2);
        QVERIFY(defaults.lastWriteSucceeded());
        QCOMPARE(told.summaries.size(), 1);

        file.closed = true;
        defaults.setInteger(QStringLiteral("n"), 3);
        QCOMPARE(told.summaries, (QStringList{QStringLiteral("Quenmira cannot read its settings"),
                                              QStringLiteral("Quenmira cannot save its settings")}));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFileNotice)
#include "tst_SettingsFileNotice.moc"
