/*
 * Exercises RuntimeFolder against real files, modes, links and locks. Most tests make a temporary
 * folder, plant something at the path or name to be used, call RuntimeFolder, and then look at the
 * disk through small helpers that do not go through the class. They cover which folders are
 * accepted, how files and records are written, which folder is chosen, where older files may lie,
 * and how locks behave. The path listing test changes the process environment instead and puts it
 * back on leaving.
 */
#include "foundation/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenmira;

namespace {

// Truncates what is there and, unlike the class under test, follows a link at the path.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The marker text keeps a file that cannot be opened apart from an empty one. A link is followed,
// so the result is the content of its target.
QByteArray readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Uses lstat, so a link is reported itself and not its target. The mask keeps the set-id and
// sticky bits too, so an exact match with 0700 also rules those out. Gives -1 when nothing is at
// the path.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestRuntimeFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a real folder of this user with mode 0700 is accepted; a missing one is created so.
    void folderChecks_data()
    {
        // Either an octal mode for a folder to be made, or a word for another kind of entry.
        // "missing" has no branch in the test, so nothing is created for it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("missing") << "missing" << "";
        QTest::newRow("private") << "0700" << "";
        QTest::newRow("world-writable") << "0777" << "its permissions are 0777, not 0700";
        QTest::newRow("readable by others") << "0755" << "its permissions are 0755, not 0700";
        QTest::newRow("link to a private folder") << "link" << "it is a symbolic link";
        QTest::newRow("a file") << "file" << "it is not a folder";
        QTest::newRow("another user's") << "foreign" << "it belongs to another user (uid 65534)";
    }
    void folderChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quenmira"));
        const QByteArray native = QFile::encodeName(path);
        if (kind == QStringLiteral("0700") || kind == QStringLiteral("0777") || kind == QStringLiteral("0755")
            || kind == QStringLiteral("foreign")) {
            QVERIFY(::mkdir(native.constData(), 0700) == 0);
            // mkdir's mode is cut by the umask (0777 under 022 would become 0755), so chmod sets
            // the exact one. The kind is read as octal: "0755" gives rwxr-xr-x.
            QVERIFY(::chmod(native.constData(), kind == QStringLiteral("foreign") ? 0700 : kind.toUInt(nullptr, 8)) == 0);
            // Only a privileged process may give a folder away, so this row is skipped for
            // ordinary users.
            if (kind == QStringLiteral("foreign") && ::chown(native.constData(), 65534, 65534) != 0)
                QSKIP("changing a folder's owner needs root");
        } else if (kind == QStringLiteral("link")) {
            // The link's target is itself a private folder, so the link is the only ground for
            // refusal.
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("elsewhere"))));
            ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))).constData(), 0700);
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
        } else if (kind == QStringLiteral("file")) {
            writeText(path, "x");
        }
        const int modeBefore = modeOf(path);

        // Stays empty when the folder is accepted, so one comparison covers both outcomes.
        QString why;
        const std::optional<RuntimeFolder> folder = RuntimeFolder::open(path, &why);
        QCOMPARE(why, refusal);
        QCOMPARE(folder.has_value(), refusal.isEmpty());
        if (folder) {
            // Holds for the missing folder too: it has to be created with exactly this mode.
            QCOMPARE(modeOf(path), 0700);
            QCOMPARE(folder->path(), path);
        } else {
            QCOMPARE(modeOf(path), modeBefore); // a refused folder is left as it was
        }
    }

    // Writes replace a link planted at the name instead of following it; reads do not follow one.
    void filesNeverFollowLinks()
    {
        QTemporaryDir dir;
        const auto folder = RuntimeFolder::open(dir.filePath(QStringLiteral("quenmira")));
        QVERIFY(folder);
        const QString target = dir.filePath(QStringLiteral("precious"));
        writeText(target, "precious");
        QVERIFY(QFile::link(target, folder->path() + QStringLiteral("/base.json")));

        QString why;
        // The limit of 1024 is far above the 8 bytes of the target, so the size cannot be the
        // cause of the failure.
        QVERIFY(!folder->readFile(QStringLiteral("base.json"), 1024, &why));
        QCOMPARE(why, QStringLiteral("it is a symbolic link"));
        QVERIFY(!folder->fileNames().contains(QStringLiteral("base.json")));

        QVERIFY(folder->writeFile(QStringLiteral("base.json"), "mine"));
        // Had the write gone through the link, the target would now read "mine".
        QCOMPARE(readText(target), QByteArray("precious"));
        QCOMPARE(folder->readFile(QStringLiteral("base.json"), 1024), QByteArray("mine"));
        // modeOf does not follow links, so this describes the entry that took the link's place.
        QCOMPARE(modeOf(folder->path() + QStringLiteral("/base.json")), 0600);
        QCOMPARE(folder->fileNames(), QStringList{QStringLiteral("base.json")}); // no temporary file left

        // "mine" has 4 bytes, one more than the limit of 3: the read fails as a whole instead of
        // returning a shortened text.
        QVERIFY(!folder->readFile(QStringLiteral("base.json"), 3, &why));
        // A name has to be one plain component. Empty names, the parent folder and anything with a
        // slash are refused, so a write cannot leave the folder.
        for (const QString &bad : {QString(), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b")})
            QVERIFY(!folder->writeFile(bad, "x"));
        QVERIFY(folder->removeFile(QStringLiteral("base.json")));
        QVERIFY(folder->fileNames().isEmpty());

        const auto sub = folder->subfolder(QStringLiteral("automation"));
        QVERIFY(sub);
        QCOMPARE(modeOf(sub->path()), 0700);
    }

    // A record file is made by replacing whatever is at its name (a link is not followed), then
    // overwritten in place: the same file, its bytes past a shorter record left as they were.
    void recordFileIsMadeOnceAndOverwrittenInPlace()
    {
        QTemporaryDir dir;
        const auto folder = RuntimeFolder::open(dir.filePath(QStringLiteral("quenmira")));
        QVERIFY(folder);
        const QString target = dir.filePath(QStringLiteral("precious"));
        writeText(target, "precious");
        const QString path = folder->path() + QStringLiteral("/base.written");
        QVERIFY(QFile::link(target, path));

        // The second argument is the content the new file starts with.
        const auto record = folder->openRecordFile(QStringLiteral("base.written"), "first");
        QVERIFY(record);
        QCOMPARE(readText(target), QByteArray("precious"));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(readText(path), QByteArray("first"));
        struct stat before {}, after {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
        QVERIFY(record->overwrite("12"));
        QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
        // The same inode number shows that the file was written in place; putting a new file at
        // the name would have changed it.
        QCOMPARE(after.st_ino, before.st_ino);
        // Two bytes go over "first" and the last three stay, so the file size does not tell how
        // long the latest record is.
        QCOMPARE(readText(path), QByteArray("12rst"));
        QCOMPARE(folder->fileNames(), QStringList{QStringLiteral("base.written")}); // no temporary file left
        QVERIFY(!folder->openRecordFile(QStringLiteral("../x"), "x"));
    }

    // The runtime folder when it is usable, else the private folder in the cache, never without saying so.
    void locatePrefersTheRuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // "good", "refused", "unset"
        QTest::addColumn<bool>("fallback");
        QTest::newRow("runtime folder") << "good" << false;
        QTest::newRow("runtime folder refused") << "refused" << true;
        QTest::newRow("no runtime folder") << "unset" << true;
    }
    void locatePrefersTheRuntimeFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, fallback);
        QTemporaryDir dir;
        QString runtimePath = dir.filePath(QStringLiteral("run/quenmira"));
        QDir().mkpath(runtimePath);
        ::chmod(QFile::encodeName(runtimePath).constData(), runtime == QStringLiteral("refused") ? 0777 : 0700);
        // An empty path stands for a session without a runtime folder. The folder made above stays
        // on disk with mode 0700, but locate is not told of it.
        if (runtime == QStringLiteral("unset"))
            runtimePath.clear();
        const QString fallbackPath = dir.filePath(QStringLiteral("cache/quenmira/runtime"));
        // Expected messages have to be announced before the call that logs them. The test also
        // fails if an announced message does not come, which is how the logging is checked.
        if (runtime == QStringLiteral("refused"))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Refusing the runtime folder .*: its permissions are 0777, not 0700$")));
        if (fallback)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Keeping runtime files in the private folder .*cache/quenmira/runtime instead$")));
        const auto folder = RuntimeFolder::locate(runtimePath, fallbackPath);
        QVERIFY(folder);
        QCOMPARE(folder->isFallback(), fallback);
        QCOMPARE(folder->path(), fallback ? fallbackPath : runtimePath);
        // The path is built anew because runtimePath may have been cleared. A refused folder has
        // to keep its 0777 and not be repaired.
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("run/quenmira"))), runtime == QStringLiteral("refused") ? 0777 : 0700);

        // Neither usable: nothing, with an error.
        QDir().mkpath(fallbackPath);
        ::chmod(QFile::encodeName(fallbackPath).constData(), 0755);
        // Mode 0755 makes the fallback unacceptable and the runtime path is empty, so no candidate
        // is left. The folder is created first because the accepted runtime folder row has not
        // needed it so far.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Refusing the folder .* as well")));
        QVERIFY(!RuntimeFolder::locate(QString(), fallbackPath));
    }

    // Every place this user's runtime files may be in, whatever the environment of the run that
    // left them: the runtime folder in use, the usual one under /run/user, and both cache folders.
    void pathsOfThisUserCoverEveryEnvironment_data()
    {
        QTest::addColumn<QString>("runtime"); // $XDG_RUNTIME_DIR; empty: unset
        QTest::addColumn<QString>("cache");   // $XDG_CACHE_HOME; empty: unset
        QTest::addColumn<QStringList>("paths");
        // For user id 1000 this is /run/user/1000/quenmira.
        const QString usual = QStringLiteral("/run/user/%1/quenmira").arg(::geteuid());
        const QString home = QStringLiteral("/home/someone");
        // The runtime folder in use is the usual one here, so it is listed once.
        QTest::newRow("a desktop session") << QStringLiteral("/run/user/%1").arg(::geteuid()) << QString()
                                           << QStringList{usual, home + QStringLiteral("/.cache/quenmira/runtime")};
        QTest::newRow("no runtime folder (su, cron)")
            << QString() << QString() << QStringList{usual, home + QStringLiteral("/.cache/quenmira/runtime")};
        // All four places differ, so this row also fixes their order: the runtime folder in use,
        // the usual one, the cache in use, then the cache under the home.
        QTest::newRow("elsewhere, cache moved")
            << QStringLiteral("/tmp/rt") << QStringLiteral("/var/cache/someone")
            << QStringList{QStringLiteral("/tmp/rt/quenmira"), usual, QStringLiteral("/var/cache/someone/quenmira/runtime"),
                           home + QStringLiteral("/.cache/quenmira/runtime")};
    }
    void pathsOfThisUserCoverEveryEnvironment()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, cache);
        QFETCH(QStringList, paths);
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; the restoring code relies on that difference.
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedCache = qgetenv("XDG_CACHE_HOME"),
                         savedHome = qgetenv("HOME");
        // A failed comparison returns from the function early, and the guard still runs then. It
        // refers to the saved values, so they have to be declared before it.
        const auto restore = qScopeGuard([&] {
            const auto put = [](const char *name, const QByteArray &value) {
                if (value.isNull())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            };
            put("XDG_RUNTIME_DIR", savedRuntime);
            put("XDG_CACHE_HOME", savedCache);
            put("HOME", savedHome);
        });
        const auto set = [](const char *name, const QString &value) {
            // Table rows write "unset" as an empty string, so emptiness decides here, not nullness
            // as when restoring.
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        };
        set("XDG_RUNTIME_DIR", runtime);
        set("XDG_CACHE_HOME", cache);
        set("HOME", QStringLiteral("/home/someone"));
        QCOMPARE(RuntimeFolder::pathsOfThisUser(), paths);
    }

    // The lock is held by one holder at a time; what the file holds does not matter.
    void lockIsExclusiveAndIgnoresLeftovers()
    {
        QTemporaryDir dir;
        const auto folder = RuntimeFolder::open(dir.filePath(QStringLiteral("quenmira")));
        QVERIFY(folder);
        const QString lockPath = folder->path() + QStringLiteral("/instance.lock");
        // Whatever an earlier run left in the file, the lock has to be obtained and the content
        // replaced by this process's id.
        for (const QByteArray &leftover : {QByteArray(), QByteArray("garbage\n\x01"), QByteArray("999999999\n")}) {
            writeText(lockPath, leftover);
            RuntimeFolder::LockOutcome outcome;
            auto lock = folder->tryLock(QStringLiteral("instance.lock"), &outcome);
            QVERIFY(lock);
            QCOMPARE(outcome, RuntimeFolder::LockOutcome::acquired);
            QCOMPARE(readText(lockPath).trimmed(), QByteArray::number(qint64(::getpid())));
            // The first lock is still alive, so a second attempt fails even within the same
            // process, and the outcome tells this apart from an error.
            QVERIFY(!folder->tryLock(QStringLiteral("instance.lock"), &outcome));
            QCOMPARE(outcome, RuntimeFolder::LockOutcome::heldElsewhere);
            QVERIFY(folder->isLockHeld(QStringLiteral("instance.lock")));
            // Destroying the lock object is what releases the lock.
            lock.reset();
            QVERIFY(!folder->isLockHeld(QStringLiteral("instance.lock")));
            // The returned lock is a temporary that ends with this statement, so the next round
            // starts with a free lock.
            QVERIFY(folder->tryLock(QStringLiteral("instance.lock"), &outcome));
        }
        // A file that does not exist counts as not held, and asking must not create it.
        QVERIFY(!folder->isLockHeld(QStringLiteral("no-such.lock")));
        QVERIFY(!folder->fileNames().contains(QStringLiteral("no-such.lock")));

        // A link at the lock's name is not followed.
        QFile::remove(lockPath);
        writeText(dir.filePath(QStringLiteral("target")), "t");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), lockPath));
        RuntimeFolder::LockOutcome outcome;
        QVERIFY(!folder->tryLock(QStringLiteral("instance.lock"), &outcome));
        // Reported as failed and not as heldElsewhere, since nobody holds the lock.
        QCOMPARE(outcome, RuntimeFolder::LockOutcome::failed);
        // The process id must not have been written through the link.
        QCOMPARE(readText(dir.filePath(QStringLiteral("target"))), QByteArray("t"));
    }

    // Asking whether a lock is held never takes it, not even for a moment: a holder that takes it
    // while someone keeps asking always gets it.
    void askingNeverTakesTheLock()
    {
        QTemporaryDir dir;
        const auto folder = RuntimeFolder::open(dir.filePath(QStringLiteral("quenmira")));
        QVERIFY(folder);
        RuntimeFolder::LockOutcome outcome;
        folder->tryLock(QStringLiteral("display.lock"), &outcome).reset(); // the file exists, free

        // Both variables are shared between the two threads, hence atomic.
        std::atomic<bool> stop = false;
        std::atomic<int> looks = 0;
        std::thread asker([&] {
            while (!stop) {
                folder->isLockHeld(QStringLiteral("display.lock"));
                ++looks;
            }
        });
        int misses = 0;
        // Each lock obtained is released as soon as the condition is evaluated, so a miss can only
        // mean that the asking thread held it. Misses are counted instead of checked on the spot,
        // because returning while the thread is still joinable would end the program.
        for (int i = 0; i < 2000; ++i) {
            if (!folder->tryLock(QStringLiteral("display.lock"), &outcome))
                ++misses;
        }
        // Stopping and joining come before the checks, as the thread uses this function's local
        // variables.
        stop = true;
        asker.join();
        // Without at least one look by the other thread, zero misses would prove nothing.
        QVERIFY(looks > 0);
        QCOMPARE(misses, 0);
    }
};

QTEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_RuntimeFolder.moc"
