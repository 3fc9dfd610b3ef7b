/*
 * Checks the settings file class on real files in temporary folders, first how a read classifies
 * what lies at the path, then how a save waits for the folder lock. The read cases come from a
 * table, each building its file, folder or gap before the object is made, then comparing outcome,
 * error text and the folder's listing. The lock case holds the folder's lock through a second
 * descriptor and moves a virtual scheduler by the retry times it is given, so twelve seconds of
 * waiting take no real time. Both count the problem callback to see that trouble is told exactly
 * when expected.
 */
#include "foundation/UserDefaultsFile.h"
#include "support/UnreadableSettingsFile.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using quenmira::Duration;
using quenmira::UserDefaultsFile;
using quenmira::VirtualScheduler;
using Outcome = UserDefaultsFile::Content::Outcome;
using namespace std::chrono_literals;

// Lets the enumeration travel through the data table, since addColumn and QFETCH store values by
// their meta type.
Q_DECLARE_METATYPE(UserDefaultsFile::Content::Outcome)

class TestUserDefaultsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reading tells how the file is, and only the load acts on it: a read for a save finds a spoilt
    // or unreadable file and leaves it, and everything beside it, as it was.
    void readTellsHowTheFileIsAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<folder>": a folder in the file's place; "<none>": no file
        QTest::addColumn<bool>("closed");        // the file cannot be opened for reading
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("error");
        QTest::newRow("values") << QByteArray(R"({"n": 1, "d": {"$data": "AAE="}})") << false << Outcome::values << QString();
        QTest::newRow("empty object") << QByteArray("{}") << false << Outcome::values << QString();
        QTest::newRow("no file") << QByteArray("<none>") << false << Outcome::missing << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("truncated") << QByteArray(R"({"n": tr)") << false << Outcome::unparsable << QStringLiteral("invalid JSON");
        QTest::newRow("an array") << QByteArray("[1]") << false << Outcome::unparsable << QStringLiteral("not a JSON object");
        // A file of zero bytes is there but holds no JSON, so it must come out as unparsable,
        // unlike the missing file above.
        QTest::newRow("empty") << QByteArray() << false << Outcome::unparsable << QStringLiteral("invalid JSON");
        QTest::newRow("a folder") << QByteArray("<folder>") << false << Outcome::unparsable << QStringLiteral("not a regular file");
        QTest::newRow("closed to this user") << QByteArray("{}") << true << Outcome::unreadable << QString::fromLocal8Bit(std::strerror(EACCES));
    }
    void readTellsHowTheFileIsAndChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, closed);
        QFETCH(Outcome, outcome);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        if (content == "<folder>") {
            QVERIFY(QDir().mkdir(path));
        } else if (content != "<none>") {
            // The file object ends with this branch, which closes it, so the bytes have left its
            // buffer before the read below.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Hidden entries are listed too, so a lock, backup or temporary file left beside the
        // settings would make the second listing differ.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        quenmira::testing::UnreadableSettingsFile access{closed};
        int problemsTold = 0;
        UserDefaultsFile file(path, access.open(), [&problemsTold] { ++problemsTold; });

        const UserDefaultsFile::Content read = file.read();
        QCOMPARE(read.outcome, outcome);
        // An empty expectation needs its own branch, because contains() with an empty text is true
        // for whatever error came back.
        QVERIFY2(error.isEmpty() ? read.error.isEmpty() : read.error.contains(error), qPrintable(read.error));
        if (outcome == Outcome::values)
            QCOMPARE(UserDefaultsFile::valuesOf(read.document), UserDefaultsFile::decode(content).value());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(problemsTold, 0);
        QVERIFY(!file.readProblem());
        QVERIFY(!file.saveProblem());
    }

    // A save that finds the folder lock held elsewhere tries again often for its first second and
    // seldom after that; a wait of ten seconds is told once, and once the lock is taken the next
    // wait starts afresh.
    void aHeldLockIsTriedOftenAtFirstThenSeldom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        int problemsTold = 0;
        UserDefaultsFile file(path, {}, [&problemsTold] { ++problemsTold; });
        VirtualScheduler scheduler;
        // Another open description of the folder holds the lock, as another copy's would.
        const int holder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        const auto closeHolder = qScopeGuard([holder] { ::close(holder); });

        // The second round repeats the same expectations, which holds only if taking the lock has
        // reset the waiting time and the told state.
        for (int wait = 1; wait <= 2; ++wait) {
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
            const Duration start = scheduler.monotonicNow();
            bool told = false;
            // With a patience of one second the tries fall at 0, 50 ... 950 ms, then at 1000, 1500
            // ... 11500 ms: 20 quick ones and 22 slow ones, the last four from ten seconds on.
            while (scheduler.monotonicNow() - start < 12s) {
                const Duration waited = scheduler.monotonicNow() - start;
                // Announced just before the one try that logs it. A message announced but not
                // logged fails the test, so announcing it again would fail, and a second log line
                // would go unannounced.
                if (!told && waited >= UserDefaultsFile::kLockWaitTold)
                    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("locked by another program")));
                Duration retryAfter{0};
                QVERIFY(!file.lockForSave(&scheduler, &retryAfter));
                QCOMPARE(retryAfter, waited < UserDefaultsFile::kLockPatience ? 50ms : 500ms);
                told = told || waited >= UserDefaultsFile::kLockWaitTold;
                QCOMPARE(file.saveProblem().has_value(), told);
                QCOMPARE(file.lastWriteSucceeded(), !told);
                scheduler.advance(retryAfter);
            }
            // Each round tells twice, once when the wait grows long and once when the save
            // succeeds: the count is 1 here and 2 after saved(), then 3 and 4. Failed tries leave
            // saveCount() alone; taking the lock raises it.
            QCOMPARE(problemsTold, 2 * wait - 1);
            QCOMPARE(file.saveCount(), wait - 1);

            QCOMPARE(::flock(holder, LOCK_UN), 0);
            Duration retryAfter{0};
            QVERIFY(file.lockForSave(&scheduler, &retryAfter));
            QCOMPARE(file.saveCount(), wait);
            QVERIFY(file.replace({{QStringLiteral("wait"), wait}}));
            file.saved();
            QVERIFY(!file.saveProblem());
            QCOMPARE(problemsTold, 2 * wait);
        }
    }
};

QTEST_GUILESS_MAIN(TestUserDefaultsFile)
#include "tst_UserDefaultsFile.moc"
