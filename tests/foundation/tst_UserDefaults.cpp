#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/UnreadableSettingsFile.h"
#include "support/VirtualTime.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimeZone>
#include <QRegularExpression>
#include <QDir>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <array>
#include <memory>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using quenmira::UserDefaults;
using quenmira::VirtualScheduler;
using namespace std::chrono_literals;

namespace {
QVariant Ll(qint64 v)
{
    return QVariant::fromValue(v);
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A umask as a user's session often has (group and others may read new files), for one test.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t m_previous;
};

// The files of changes left waiting beside the settings file name in folder.
QStringList waitingFiles(const QString &folder, const QString &name = QStringLiteral("settings.json"))
{
    return QDir(folder).entryList({QLatin1Char('.') + name + QStringLiteral(".quenmira-changes-*")},
                                  QDir::Files | QDir::Hidden);
}

QVariantMap fileValues(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return UserDefaults::decode(f.readAll()).value_or(QVariantMap{{QStringLiteral("<unparsable>"), true}});
}

// Another process holding the settings folder's lock (a stuck copy, a backup tool) until released,
// or for five seconds at most. An empty folder: nothing is held.
class ForeignFolderLock
{
public:
    explicit ForeignFolderLock(const QString &folder)
    {
        int ready[2], release[2];
        if (folder.isEmpty() || ::pipe(ready) != 0)
            return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const QByteArray path = QFile::encodeName(folder);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            pollfd waiting{release[0], POLLIN, 0};
            ::poll(&waiting, 1, quenmira::testing::kStepTimeoutMs);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char ok = 'n';
        m_held = m_child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~ForeignFolderLock() { release(); }
    ForeignFolderLock(const ForeignFolderLock &) = delete;
    ForeignFolderLock &operator=(const ForeignFolderLock &) = delete;

    bool isHeld() const { return m_held; }
    void release()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        m_held = false;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};
} // namespace

class TestUserDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTypeRoundTripsThroughTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QDateTime date(QDate(2024, 6, 21), QTime(19, 30, 15, 250), QTimeZone::utc());
        {
            UserDefaults d(path);
            d.setBool(QStringLiteral("b"), true);
            d.setInteger(QStringLiteral("i"), -42);
            d.setDouble(QStringLiteral("d"), 0.125);
            d.setDouble(QStringLiteral("whole"), 2.0);
            d.setString(QStringLiteral("s"), QStringLiteral("héllo"));
            d.setData(QStringLiteral("data"), QByteArray("\x00\x01\xff{}", 5));
            d.setDate(QStringLiteral("date"), date);
            d.setStringArray(QStringLiteral("strings"), {QStringLiteral("a"), QStringLiteral("b")});
            d.setArray(QStringLiteral("mixed"), {1, QStringLiteral("x"), QByteArray("z")});
            d.setDictionary(QStringLiteral("dict"), {{QStringLiteral("k"), 1.5}, {QStringLiteral("when"), date}});
        }
        UserDefaults fresh(path);
        QCOMPARE(fresh.boolValue(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(fresh.integerValue(QStringLiteral("i")), std::optional<qint64>(-42));
        QCOMPARE(fresh.doubleValue(QStringLiteral("d")), std::optional<double>(0.125));
        QCOMPARE(fresh.doubleValue(QStringLiteral("whole")), std::optional<double>(2.0));
        QCOMPARE(fresh.stringValue(QStringLiteral("s")), std::optional<QString>(QStringLiteral("héllo")));
        QCOMPARE(fresh.dataValue(QStringLiteral("data")), std::optional<QByteArray>(QByteArray("\x00\x01\xff{}", 5)));
        QCOMPARE(fresh.dateValue(QStringLiteral("date")), std::optional<QDateTime>(date));
        QCOMPARE(fresh.stringArrayValue(QStringLiteral("strings")),
                 std::optional<QStringList>(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        const QVariantList mixed = *fresh.arrayValue(QStringLiteral("mixed"));
        QCOMPARE(mixed.size(), 3);
        QCOMPARE(mixed.at(2).toByteArray(), QByteArray("z"));
        const QVariantMap dict = *fresh.dictionaryValue(QStringLiteral("dict"));
        QCOMPARE(dict.value(QStringLiteral("k")).toDouble(), 1.5);
        QCOMPARE(dict.value(QStringLiteral("when")).toDateTime(), date);
    }

    void fileIsPlainReadableJson()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        UserDefaults d(path);
        d.setBool(QStringLiteral("app.isEnabled"), true);
        d.setDate(QStringLiteral("t"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("\"app.isEnabled\": true"));
        QVERIFY(text.contains("\"$date\": \"2024-01-02T03:04:05.000Z\""));
    }

    void absentAndPresentAreToldApart()
    {
        UserDefaults d;
        QVERIFY(!d.contains(QStringLiteral("k")));
        QVERIFY(!d.boolValue(QStringLiteral("k")));
        d.setBool(QStringLiteral("k"), false);
        QVERIFY(d.contains(QStringLiteral("k")));
        QCOMPARE(d.boolValue(QStringLiteral("k")), std::optional<bool>(false));
        d.remove(QStringLiteral("k"));
        QVERIFY(!d.contains(QStringLiteral("k")));
    }

    void wrongTypeReadsAsAbsent_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<bool>("asInteger");
        QTest::addColumn<bool>("asDouble");
        QTest::addColumn<bool>("asString");
        QTest::addColumn<bool>("asData");
        QTest::addColumn<bool>("asDate");
        QTest::newRow("bool") << QVariant(true) << true << false << false << false << false << false;
        // A switch reads numbers and numeric text too (the converted reads below).
        QTest::newRow("integer") << QVariant(qint64(3)) << true << true << true << false << false << false;
        QTest::newRow("double") << QVariant(2.5) << true << true << true << false << false << false;
        QTest::newRow("string") << QVariant(QStringLiteral("3")) << true << false << false << true << false << false;
        QTest::newRow("word") << QVariant(QStringLiteral("maybe")) << false << false << false << true << false << false;
        QTest::newRow("data") << QVariant(QByteArray("x")) << false << false << false << false << true << false;
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc()) << false << false << false << false << false << true;
        QTest::newRow("array") << QVariant(QVariantList{1}) << false << false << false << false << false << false;
    }

    void wrongTypeReadsAsAbsent()
    {
        QFETCH(QVariant, stored);
        UserDefaults d;
        QVERIFY(d.setObject(QStringLiteral("k"), stored));
        QTEST(d.boolValue(QStringLiteral("k")).has_value(), "asBool");
        QTEST(d.integerValue(QStringLiteral("k")).has_value(), "asInteger");
        QTEST(d.doubleValue(QStringLiteral("k")).has_value(), "asDouble");
        QTEST(d.stringValue(QStringLiteral("k")).has_value(), "asString");
        QTEST(d.dataValue(QStringLiteral("k")).has_value(), "asData");
        QTEST(d.dateValue(QStringLiteral("k")).has_value(), "asDate");
    }

    void valueIsOnDiskWhenSetterReturns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/settings.json"));
        UserDefaults d(path);
        d.setInteger(QStringLiteral("n"), 7);
        QVERIFY(d.lastWriteSucceeded());
        QVERIFY(QFile::exists(path));
        QCOMPARE(UserDefaults(path).integerValue(QStringLiteral("n")), std::optional<qint64>(7));
        // No temporary file is left behind: the write replaced the file atomically.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.json")});
        d.remove(QStringLiteral("n"));
        QVERIFY(!UserDefaults(path).contains(QStringLiteral("n")));
    }

    void corruptFileIsMovedAsideNotOverwritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"app.isEnabled\": tr");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }

    void corruptFileIsMovedAsideNotOverwritten()
    {
        QFETCH(QByteArray, content);
        const UmaskScope umask(022);
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not read settings file .*moved it to")));
        UserDefaults d(path);
        QVERIFY(d.keys().isEmpty());
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // Neither the kept copy nor the fresh file is more readable than the original.
        QCOMPARE(modeOf(kept.fileName()), 0600);
        d.setBool(QStringLiteral("x"), true);
        QCOMPARE(UserDefaults(path).boolValue(QStringLiteral("x")), std::optional<bool>(true));
        QCOMPARE(modeOf(path), 0600);
    }

    void unreadableFileIsMovedAsideNotOverwritten()
    {
        // Something that cannot be read as a file stands where the settings belong.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/kept")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not read settings file .*moved it to")));
        UserDefaults d(path);
        QVERIFY(d.keys().isEmpty());
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QDir(dir.filePath(aside.first())).exists(QStringLiteral("kept")));
        d.setInteger(QStringLiteral("n"), 3);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(UserDefaults(path).integerValue(QStringLiteral("n")), std::optional<qint64>(3));
    }

    void convertedReadsTakeValuesOfAnotherType_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("asBool");    // invalid: reads as absent
        QTest::addColumn<QVariant>("asInteger");
        QTest::addColumn<QVariant>("asDouble");
        const QVariant none;
        const auto row = [](const char *name, QVariant stored, QVariant b, QVariant i, QVariant d) {
            QTest::newRow(name) << stored << b << i << d;
        };
        row("true", true, true, Ll(1), 1.0);
        row("false", false, false, Ll(0), 0.0);
        row("integer 0", Ll(0), false, Ll(0), 0.0);
        row("integer 5", Ll(5), true, Ll(5), 5.0);
        row("double 0.2", 0.2, true, Ll(0), 0.2);
        row("double -7.9", -7.9, true, Ll(-7), -7.9);
        row("text 0.2", "0.2", true, Ll(0), 0.2);
        row("text 1380 with spaces", " 1380 ", true, Ll(1380), 1380.0);
        row("text +3e2", "+3e2", true, Ll(300), 300.0);
        row("text 0", "0", false, Ll(0), 0.0);
        row("text true", "true", true, none, none);
        row("text YES", "YES", true, none, none);
        row("text On", "On", true, none, none);
        row("text false", "false", false, none, none);
        row("text no", "no", false, none, none);
        row("text off", "off", false, none, none);
        row("text of no meaning", "maybe", none, none, none);
        row("empty text", "", none, none, none);
        row("text 1,5", "1,5", none, none, none);
        row("text inf", "inf", none, none, none);
        row("text nan", "nan", none, none, none);
        row("list", QVariantList{Ll(1)}, none, none, none);
        row("data", QByteArray("1"), none, none, none);
    }

    void convertedReadsTakeValuesOfAnotherType()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, asBool);
        QFETCH(QVariant, asInteger);
        QFETCH(QVariant, asDouble);
        UserDefaults d;
        QVERIFY(d.setObject(QStringLiteral("k"), stored));
        const auto b = d.boolValue(QStringLiteral("k"));
        const auto i = d.convertedIntegerValue(QStringLiteral("k"));
        const auto x = d.convertedDoubleValue(QStringLiteral("k"));
        QCOMPARE(b ? QVariant(*b) : QVariant(), asBool);
        QCOMPARE(i ? QVariant(*i) : QVariant(), asInteger);
        QCOMPARE(x ? QVariant(*x) : QVariant(), asDouble);
    }

    void aFifoInPlaceOfTheFileDoesNotHoldTheStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not read settings file .*not a regular file.*moved it to")));
        UserDefaults d(path); // would block for ever on a FIFO opened for reading
        QVERIFY(d.keys().isEmpty());
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::System);
        QCOMPARE(aside.size(), 1);
        d.setBool(QStringLiteral("x"), true);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(UserDefaults(path).boolValue(QStringLiteral("x")), std::optional<bool>(true));
    }

    void newFoldersArePrivateAndExistingOnesKeepTheirMode()
    {
        QTemporaryDir dir;
        const auto mode = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0755), 0);

        UserDefaults d(shared + QStringLiteral("/config/quenmira/settings.json"));
        d.setInteger(QStringLiteral("n"), 1);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(mode(shared), 0755);
        QCOMPARE(mode(shared + QStringLiteral("/config")), 0700);
        QCOMPARE(mode(shared + QStringLiteral("/config/quenmira")), 0700);
        QCOMPARE(::chmod(QFile::encodeName(shared + QStringLiteral("/config/quenmira")).constData(), 0750), 0);
        d.setInteger(QStringLiteral("n"), 2);
        QCOMPARE(mode(shared + QStringLiteral("/config/quenmira")), 0750);
    }

    // The file may hold the location: in a folder others can read, a new file is private to the
    // user, and a file whose mode the user chose keeps it across saves.
    void newFileIsPrivateAndAnExistingOneKeepsItsMode()
    {
        const UmaskScope umask(022);
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        UserDefaults d(path);
        d.setDouble(QStringLiteral("location.latitude"), 48.1);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(modeOf(path), 0600);

        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        d.setDouble(QStringLiteral("location.latitude"), 48.2);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(modeOf(path), 0640);
        QCOMPARE(UserDefaults(path).doubleValue(QStringLiteral("location.latitude")), std::optional<double>(48.2));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});

        // Through a link, the linked file is replaced and keeps its mode; the link stays a link.
        const QString elsewhere = dir.filePath(QStringLiteral("kept.json"));
        QVERIFY(QFile::rename(path, elsewhere));
        QVERIFY(QFile::link(elsewhere, path));
        d.setDouble(QStringLiteral("location.latitude"), 48.3);
        QVERIFY(d.lastWriteSucceeded());
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(modeOf(elsewhere), 0640);
        QCOMPARE(UserDefaults(elsewhere).doubleValue(QStringLiteral("location.latitude")), std::optional<double>(48.3));
    }

    void aReadOnlyFolderIsLeftAsItIsAndNothingIsLost()
    {
        // The user made the folder read-only: a save fails with a logged error, the value stays in
        // memory, and neither the folder's mode nor the file changes. Root writes anyway, so as root
        // the check runs in a child process as an unprivileged user.
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath(QStringLiteral("quenmira"));
        const QString path = folder + QStringLiteral("/settings.json");
        {
            UserDefaults seed(path);
            seed.setInteger(QStringLiteral("n"), 1);
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const auto attempt = [&]() -> int {
            UserDefaults d(path);
            if (d.integerValue(QStringLiteral("n")) != 1)
                return 1;
            d.setInteger(QStringLiteral("n"), 2);
            if (d.lastWriteSucceeded())
                return 2;
            if (d.integerValue(QStringLiteral("n")) != 2)
                return 3;
            struct stat st {};
            if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || (st.st_mode & 07777) != 0555)
                return 4;
            if (UserDefaults(path).integerValue(QStringLiteral("n")) != 1)
                return 5;
            return 0;
        };
        if (::geteuid() != 0) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not save settings file")));
            QCOMPARE(attempt(), 0);
        } else {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(10);
                ::_exit(attempt());
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    void nullEntriesAndTaggedLookalikes()
    {
        const auto values = UserDefaults::decode(
            R"({"gone": null, "d": {"$data": "not base64!"}, "obj": {"$date": "2024-01-01T00:00:00Z", "x": 1}})");
        QVERIFY(values);
        QVERIFY(!values->contains(QStringLiteral("gone")));
        // Malformed tags stay dictionaries rather than being lost.
        QCOMPARE(values->value(QStringLiteral("d")).metaType().id(), QMetaType::QVariantMap);
        QCOMPARE(values->value(QStringLiteral("obj")).toMap().size(), 2);
    }

    void persistentDomainIsReadOnlySibling()
    {
        QTemporaryDir dir;
        {
            QFile f(dir.filePath(QStringLiteral("com.quenmira.prototype0.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"comfort.mode": "automatic", "n": 3})");
        }
        UserDefaults d(dir.filePath(QStringLiteral("settings.json")));
        const auto domain = d.persistentDomain(QStringLiteral("com.quenmira.prototype0"));
        QVERIFY(domain);
        QCOMPARE(domain->value(QStringLiteral("comfort.mode")).toString(), QStringLiteral("automatic"));
        QCOMPARE(domain->value(QStringLiteral("n")).metaType().id(), QMetaType::LongLong);
        QVERIFY(!d.persistentDomain(QStringLiteral("missing")));
    }

    // With a save interval, a burst of changes reaches the file at most once per interval: the
    // first at once, the rest together when the interval has passed. Reads see every change at once.
    void aBurstOfChangesIsWrittenOncePerInterval()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        VirtualScheduler scheduler;
        UserDefaults d(path);
        d.setSaveInterval(&scheduler, 250ms);

        d.setDouble(QStringLiteral("x"), 0.0);
        QCOMPARE(d.saveCount(), 1);
        QCOMPARE(UserDefaults(path).doubleValue(QStringLiteral("x")), std::optional<double>(0.0));

        // 100 changes over one second: about one write per 250 ms.
        for (int i = 1; i <= 100; ++i) {
            scheduler.advance(10ms);
            d.setDouble(QStringLiteral("x"), i / 100.0);
            QCOMPARE(d.doubleValue(QStringLiteral("x")), std::optional<double>(i / 100.0));
        }
        QVERIFY2(d.saveCount() <= 6, qPrintable(QString::number(d.saveCount())));
        QVERIFY(d.hasPendingSave());
        scheduler.advance(250ms);
        QVERIFY(!d.hasPendingSave());
        QCOMPARE(UserDefaults(path).doubleValue(QStringLiteral("x")), std::optional<double>(1.0));

        // After a quiet interval a single change is written at once again.
        scheduler.advance(250ms);
        const int before = d.saveCount();
        d.setBool(QStringLiteral("b"), true);
        QCOMPARE(d.saveCount(), before + 1);
        QCOMPARE(UserDefaults(path).boolValue(QStringLiteral("b")), std::optional<bool>(true));
    }

    // A change still waiting for its interval is written by flush() (at quit) and when the store
    // goes away, so quitting right after a drag loses nothing.
    void aPendingChangeIsWrittenAtQuit_data()
    {
        QTest::addColumn<bool>("byFlush");
        QTest::newRow("flush at quit") << true;
        QTest::newRow("store destroyed") << false;
    }
    void aPendingChangeIsWrittenAtQuit()
    {
        QFETCH(bool, byFlush);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        VirtualScheduler scheduler;
        {
            UserDefaults d(path);
            d.setSaveInterval(&scheduler, 250ms);
            d.setInteger(QStringLiteral("n"), 1);
            d.setInteger(QStringLiteral("n"), 2);
            d.remove(QStringLiteral("gone"));
            QVERIFY(d.hasPendingSave());
            QCOMPARE(UserDefaults(path).integerValue(QStringLiteral("n")), std::optional<qint64>(1));
            if (byFlush) {
                d.flush();
                QVERIFY(!d.hasPendingSave());
                QCOMPARE(UserDefaults(path).integerValue(QStringLiteral("n")), std::optional<qint64>(2));
                const int count = d.saveCount();
                d.flush(); // nothing pending: no write
                QCOMPARE(d.saveCount(), count);
            }
        }
        QCOMPARE(UserDefaults(path).integerValue(QStringLiteral("n")), std::optional<qint64>(2));
        // The deferred write of a store that is gone never runs.
        QCOMPARE(scheduler.advance(1s), 0);
    }

    // Two copies of Quenmira share the file: a save lays this store's own changes (sets and
    // removals) over the file as it is at that moment, so no copy undoes another's change.
    void aSaveWritesOnlyThisStoresChangesIntoTheFileAsItIs_data()
    {
        QTest::addColumn<QByteArray>("atStart");   // the file this store loads
        QTest::addColumn<QByteArray>("meanwhile"); // what stands there when it saves; "" = no file
        QTest::addColumn<QVariantMap>("sets");
        QTest::addColumn<QStringList>("removals");
        QTest::addColumn<QVariantMap>("expected"); // the file afterwards
        QTest::addColumn<bool>("movedAside");
        const QByteArray start = R"({"warmth": 0.17, "dimming": 0.1, "mode": "manual"})";
        QTest::newRow("another copy changed A, this one B")
            << start << QByteArray(R"({"warmth": 0.55, "dimming": 0.1, "mode": "manual"})")
            << QVariantMap{{"dimming", 0.3}} << QStringList{}
            << QVariantMap{{"warmth", 0.55}, {"dimming", 0.3}, {"mode", "manual"}} << false;
        QTest::newRow("another copy added a key and removed one")
            << start << QByteArray(R"({"warmth": 0.17, "dimming": 0.1, "n": 5})") << QVariantMap{{"warmth", 0.2}}
            << QStringList{} << QVariantMap{{"warmth", 0.2}, {"dimming", 0.1}, {"n", Ll(5)}} << false;
        QTest::newRow("this copy removed a key")
            << start << QByteArray(R"({"warmth": 0.55, "dimming": 0.1, "mode": "automatic"})") << QVariantMap{}
            << QStringList{"mode"} << QVariantMap{{"warmth", 0.55}, {"dimming", 0.1}} << false;
        QTest::newRow("this copy removed a key another copy wrote after it loaded")
            << start << QByteArray(R"({"warmth": 0.17, "dimming": 0.1, "mode": "manual", "green": 0.6})")
            << QVariantMap{} << QStringList{"green"} << QVariantMap{{"warmth", 0.17}, {"dimming", 0.1}, {"mode", "manual"}}
            << false;
        QTest::newRow("both copies changed the same key: the later save wins")
            << start << QByteArray(R"({"warmth": 0.55, "dimming": 0.1, "mode": "manual"})")
            << QVariantMap{{"warmth", 0.4}} << QStringList{}
            << QVariantMap{{"warmth", 0.4}, {"dimming", 0.1}, {"mode", "manual"}} << false;
        QTest::newRow("file removed since: only this copy's changes")
            << start << QByteArray() << QVariantMap{{"dimming", 0.3}} << QStringList{}
            << QVariantMap{{"dimming", 0.3}} << false;
        QTest::newRow("file spoilt since: kept aside, the settings in use saved")
            << start << QByteArray(R"({"warmth": 0.5)") << QVariantMap{{"dimming", 0.3}} << QStringList{}
            << QVariantMap{{"warmth", 0.17}, {"dimming", 0.3}, {"mode", "manual"}} << true;
    }

    void aSaveWritesOnlyThisStoresChangesIntoTheFileAsItIs()
    {
        QFETCH(QByteArray, atStart);
        QFETCH(QByteArray, meanwhile);
        QFETCH(QVariantMap, sets);
        QFETCH(QStringList, removals);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, movedAside);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const auto put = [&](const QByteArray &content) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        };
        put(atStart);
        UserDefaults d(path);
        if (meanwhile.isEmpty())
            QVERIFY(QFile::remove(path));
        else
            put(meanwhile);
        if (movedAside)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("could not be read .*moved it to")));
        QSignalSpy problems(&d, &UserDefaults::fileProblemsChanged);
        {
            const UserDefaults::Batch batch(&d);
            for (auto it = sets.cbegin(); it != sets.cend(); ++it)
                QVERIFY(d.setObject(it.key(), it.value()));
            for (const QString &key : std::as_const(removals))
                d.remove(key);
        }
        QVERIFY(d.lastWriteSucceeded());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(UserDefaults::decode(written.readAll()), std::optional<QVariantMap>(expected));

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), movedAside ? 1 : 0);
        QCOMPARE(d.readProblem().has_value(), movedAside);
        QCOMPARE(problems.size(), movedAside ? 1 : 0);
        if (movedAside) {
            QFile kept(dir.filePath(aside.first()));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), meanwhile);
            QVERIFY(d.readProblem()->text.contains(kept.fileName()));
        }
        // The store's own reads still show what it loaded and changed.
        QCOMPARE(d.doubleValue(QStringLiteral("warmth")), sets.contains(QStringLiteral("warmth"))
                     ? std::optional<double>(sets.value(QStringLiteral("warmth")).toDouble())
                     : std::optional<double>(0.17));
    }

    // Two stores on one file, as two copies on two displays: each one's change survives the
    // other's saves, also when they come through the coalescing interval.
    void twoStoresOnOneFileKeepEachOthersChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            UserDefaults seed(path);
            seed.setDouble(QStringLiteral("warmth"), 0.17);
            seed.setDouble(QStringLiteral("dimming"), 0.1);
        }
        VirtualScheduler scheduler;
        UserDefaults first(path);
        UserDefaults second(path);
        second.setSaveInterval(&scheduler, 250ms);
        first.setDouble(QStringLiteral("warmth"), 0.55);
        second.setDouble(QStringLiteral("dimming"), 0.2);
        second.setDouble(QStringLiteral("dimming"), 0.3); // waits for the interval
        first.setBool(QStringLiteral("on"), true);
        scheduler.advance(250ms);
        QVERIFY(!second.hasPendingSave());
        const UserDefaults reread(path);
        QCOMPARE(reread.doubleValue(QStringLiteral("warmth")), std::optional<double>(0.55));
        QCOMPARE(reread.doubleValue(QStringLiteral("dimming")), std::optional<double>(0.3));
        QCOMPARE(reread.boolValue(QStringLiteral("on")), std::optional<bool>(true));
    }

    // A save writes the changes made since the last successful save only: a change already saved
    // is not written again, so it cannot undo what another copy wrote over it since.
    void aSavedChangeIsNotWrittenAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        UserDefaults first(path);
        UserDefaults second(path);
        first.setInteger(QStringLiteral("x"), 1);
        second.setInteger(QStringLiteral("x"), 2);
        first.setInteger(QStringLiteral("y"), 3);
        QCOMPARE(fileValues(path), (QVariantMap{{"x", Ll(2)}, {"y", Ll(3)}}));
    }

    // The folder lock held elsewhere for long (a stuck copy, a backup tool, a network home) never
    // holds the caller, and the file is never written without it. With a scheduler the save waits
    // on it, trying the lock again, until the lock is free; one that has waited ten seconds is told
    // like a failed save until it lands. At quit, and without a scheduler, it waits here for about
    // a second and then leaves its changes waiting beside the file (laid in later: see
    // aChangeLeftWaitingAtQuitReachesTheFile).
    void aLockedFolderHoldsASaveUntilItIsFree_data()
    {
        QTest::addColumn<bool>("withScheduler");
        QTest::addColumn<int>("releasedAfterMs"); // virtual time; -1: held until after the notice
        QTest::addColumn<bool>("flushAtQuit");
        QTest::newRow("on the scheduler, held for long") << true << -1 << false;
        QTest::newRow("on the scheduler, released after 300 ms") << true << 300 << false;
        QTest::newRow("on the scheduler, then quit") << true << -1 << true;
        QTest::newRow("without a scheduler") << false << -1 << false;
    }
    void aLockedFolderHoldsASaveUntilItIsFree()
    {
        QFETCH(bool, withScheduler);
        QFETCH(int, releasedAfterMs);
        QFETCH(bool, flushAtQuit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        VirtualScheduler scheduler;
        UserDefaults d(path);
        if (withScheduler)
            d.setSaveInterval(&scheduler, 250ms);
        ForeignFolderLock held(dir.path());
        QVERIFY(held.isHeld());
        const QRegularExpression leftWaiting(QStringLiteral("stayed locked for over a second; left the changes in .*"
                                                            "quenmira-changes-[0-9a-f]{32} for the next save"));
        const auto leftInAFileOfTheirOwn = [&](const QVariantMap &changes) {
            QVERIFY(!QFile::exists(path));
            const QStringList waiting = waitingFiles(dir.path());
            QCOMPARE(waiting.size(), 1);
            QCOMPARE(modeOf(dir.filePath(waiting.first())), 0600);
            // A store opened meanwhile reads them as the newest values.
            QVariantMap seen;
            const UserDefaults reader(path);
            for (const QString &key : reader.keys())
                seen.insert(key, reader.object(key));
            QCOMPARE(seen, changes);
        };

        // Real time: a postponed save costs nothing near the second a wait costs; a wait's bound
        // leaves room for the synced write beside the file on a busy disk.
        QElapsedTimer real;
        real.start();
        if (!withScheduler) {
            QTest::ignoreMessage(QtWarningMsg, leftWaiting);
            d.setInteger(QStringLiteral("n"), 1);
            QVERIFY2(real.elapsed() >= 900 && real.elapsed() < 5000, qPrintable(QString::number(real.elapsed())));
            leftInAFileOfTheirOwn({{"n", Ll(1)}});
            return;
        }
        d.setInteger(QStringLiteral("n"), 1);
        QVERIFY2(real.elapsed() < 900, qPrintable(QString::number(real.elapsed())));
        QVERIFY(d.hasPendingSave());
        QVERIFY(!QFile::exists(path));
        d.setInteger(QStringLiteral("m"), 2); // joins the waiting save
        QSignalSpy problems(&d, &UserDefaults::fileProblemsChanged);
        if (flushAtQuit) {
            QTest::ignoreMessage(QtWarningMsg, leftWaiting);
            real.restart();
            d.flush();
            QVERIFY2(real.elapsed() >= 900 && real.elapsed() < 5000, qPrintable(QString::number(real.elapsed())));
            QVERIFY(!d.hasPendingSave());
            leftInAFileOfTheirOwn({{"n", Ll(1)}, {"m", Ll(2)}});
            QCOMPARE(scheduler.pendingCount(), 0);
            return;
        } else if (releasedAfterMs >= 0) {
            scheduler.advance(quenmira::Duration(releasedAfterMs));
            QVERIFY(!QFile::exists(path));
            held.release();
            scheduler.advance(60ms);
        } else {
            // Long after a second, still waiting: nothing is written without the lock.
            scheduler.advance(9900ms);
            QVERIFY(!QFile::exists(path));
            QVERIFY(d.hasPendingSave());
            QVERIFY(!d.saveProblem());
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("locked by another program for over ten seconds")));
            scheduler.advance(600ms);
            QVERIFY(!QFile::exists(path));
            QVERIFY(d.saveProblem());
            QCOMPARE(d.saveProblem()->kind, UserDefaults::FileProblem::Kind::notSaved);
            QVERIFY2(d.saveProblem()->text.contains(QStringLiteral("lock")), qPrintable(d.saveProblem()->text));
            QVERIFY(!d.lastWriteSucceeded());
            QCOMPARE(problems.size(), 1);
            // Told once however long it waits; over when the save lands.
            scheduler.advance(60s);
            QCOMPARE(problems.size(), 1);
            QVERIFY(!QFile::exists(path));
            held.release();
            scheduler.advance(600ms);
            QVERIFY(!d.saveProblem());
            QCOMPARE(problems.size(), 2);
        }
        QVERIFY(!d.hasPendingSave());
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(fileValues(path), (QVariantMap{{"n", Ll(1)}, {"m", Ll(2)}}));
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    // Each long wait for the lock is logged once, however often the save tries the lock again, and
    // a later long wait in the same run once more.
    void eachLongWaitForTheLockIsLoggedOnce()
    {
        static QStringList *logged = nullptr;
        QStringList lines;
        logged = &lines;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (logged && text.contains(QLatin1String("over ten seconds")))
                *logged << text;
        });
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            logged = nullptr;
        });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        VirtualScheduler scheduler;
        UserDefaults d(path);
        d.setSaveInterval(&scheduler, 250ms);
        for (qint64 wait = 1; wait <= 2; ++wait) {
            ForeignFolderLock held(dir.path());
            QVERIFY(held.isHeld());
            d.setInteger(QStringLiteral("n"), wait);
            scheduler.advance(60s);
            QCOMPARE(lines.size(), int(wait));
            held.release();
            scheduler.advance(600ms);
            QCOMPARE(fileValues(path), (QVariantMap{{"n", Ll(wait)}}));
            scheduler.advance(1s); // past the save interval
        }
        QCOMPARE(lines.size(), 2);
    }

    // Two copies on one file save at the same moment while a third process holds the folder lock,
    // or one copy's save is slow while it holds the lock (a slow disk): the other copy's save waits
    // for the lock, however long that takes, so neither replaces the file between the other's read
    // and its rename. The slow step is the slow copy's read of the file: it has opened the file as
    // it stood and lets the other copy's time run on before it reads it.
    void twoCopiesSavingAtOnceNeverLoseAChange_data()
    {
        QTest::addColumn<bool>("thirdHolder");
        QTest::newRow("under a lock held by a third process") << true;
        QTest::newRow("under a slow locked save") << false;
    }
    void twoCopiesSavingAtOnceNeverLoseAChange()
    {
        QFETCH(bool, thirdHolder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            UserDefaults seed(path);
            seed.setInteger(QStringLiteral("seed"), 0);
        }
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.warning=false"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        VirtualScheduler slowClock;
        VirtualScheduler otherClock;
        std::function<void()> duringSlowRead;
        UserDefaults slow(path, [&](const char *file, int flags) {
            const int fd = ::open(file, flags);
            if (const auto step = std::exchange(duringSlowRead, nullptr))
                step();
            return fd;
        });
        UserDefaults other(path);
        slow.setSaveInterval(&slowClock, 250ms);
        other.setSaveInterval(&otherClock, 250ms);

        if (thirdHolder) {
            ForeignFolderLock held(dir.path());
            QVERIFY(held.isHeld());
            slow.setInteger(QStringLiteral("slow"), 1);
            other.setInteger(QStringLiteral("other"), 2);
            duringSlowRead = [&] { otherClock.advance(1100ms); };
            slowClock.advance(1100ms);
            QCOMPARE(fileValues(path), (QVariantMap{{"seed", Ll(0)}}));
            held.release();
            slowClock.advance(1s);
        } else {
            duringSlowRead = [&] {
                other.setInteger(QStringLiteral("other"), 2);
                otherClock.advance(1100ms);
            };
            slow.setInteger(QStringLiteral("slow"), 1);
        }
        QVERIFY(!duringSlowRead);
        QVERIFY(!slow.hasPendingSave());
        otherClock.advance(1s);
        QVERIFY(!other.hasPendingSave());
        QVERIFY(slow.lastWriteSucceeded());
        QVERIFY(other.lastWriteSucceeded());
        QCOMPARE(fileValues(path), (QVariantMap{{"seed", Ll(0)}, {"slow", Ll(1)}, {"other", Ll(2)}}));
    }

    // A quit that cannot take the lock (a third program holds it) leaves this copy's changes in a
    // file of its own beside the settings file, private to the user; the settings file is not
    // touched without the lock. The next save that holds the lock lays them in, every other entry
    // as it was, and removes that file: this copy's next start (at once, or once the lock is free)
    // or another copy's save. Changes of the saving copy itself go over them.
    void aChangeLeftWaitingAtQuitReachesTheFile_data()
    {
        QTest::addColumn<QString>("laidInBy");
        QTest::addColumn<QVariantMap>("expected"); // beside the seed and "zz.other": null
        const QVariantMap quitting{{"dimming", 0.3}};
        QTest::newRow("this copy's next start") << "start" << quitting;
        QTest::newRow("this copy's next start, the settings file a link") << "start linked" << quitting;
        QTest::newRow("this copy's next start, the lock still held") << "start held" << quitting;
        QTest::newRow("another copy's next change")
            << "other" << QVariantMap{{"dimming", 0.3}, {"warmth", 0.55}};
        QTest::newRow("another copy's save that waited for the lock")
            << "other waited" << QVariantMap{{"dimming", 0.3}, {"warmth", 0.55}};
        QTest::newRow("another copy's later change of the same key")
            << "other same" << QVariantMap{{"dimming", 0.6}};
    }
    void aChangeLeftWaitingAtQuitReachesTheFile()
    {
        QFETCH(QString, laidInBy);
        QFETCH(QVariantMap, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        // A settings file kept elsewhere and linked here has its changes wait beside it.
        const bool linked = laidInBy.endsWith(QLatin1String("linked"));
        QTemporaryDir elsewhere;
        const QString kept = linked ? elsewhere.filePath(QStringLiteral("kept.json")) : path;
        const QString besideKept = QFileInfo(kept).absolutePath();
        const QByteArray seed = R"({"seed": 0, "dimming": 0.1, "gone": true, "zz.other": null})";
        {
            QFile f(kept);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(seed);
        }
        if (linked)
            QVERIFY(QFile::link(kept, path));
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.warning=false"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        VirtualScheduler clock;
        VirtualScheduler otherClock;
        UserDefaults other(path);
        other.setSaveInterval(&otherClock, 250ms);
        auto held = std::make_unique<ForeignFolderLock>(dir.path());
        QVERIFY(held->isHeld());
        {
            UserDefaults quitting(path);
            quitting.setSaveInterval(&clock, 250ms);
            quitting.setDouble(QStringLiteral("dimming"), 0.3);
            quitting.remove(QStringLiteral("gone"));
            if (laidInBy == QLatin1String("other waited"))
                other.setDouble(QStringLiteral("warmth"), 0.55); // waits for the lock
            quitting.flush();
        }
        QFile unchanged(path);
        QVERIFY(unchanged.open(QIODevice::ReadOnly));
        QCOMPARE(unchanged.readAll(), seed);
        QCOMPARE(waitingFiles(besideKept, QFileInfo(kept).fileName()).size(), 1);

        std::unique_ptr<UserDefaults> started;
        if (laidInBy.startsWith(QLatin1String("start"))) {
            if (laidInBy != QLatin1String("start held"))
                held.reset();
            started = std::make_unique<UserDefaults>(path);
            QCOMPARE(started->doubleValue(QStringLiteral("dimming")), std::optional(0.3));
            QVERIFY(!started->contains(QStringLiteral("gone")));
            started->setSaveInterval(&clock, 250ms);
            if (held) {
                clock.advance(5s);
                QCOMPARE(waitingFiles(dir.path()).size(), 1);
                held.reset();
                clock.advance(1s);
            }
            QVERIFY(!started->hasPendingSave());
        } else {
            held.reset();
            if (laidInBy == QLatin1String("other"))
                other.setDouble(QStringLiteral("warmth"), 0.55);
            else if (laidInBy == QLatin1String("other same"))
                other.setDouble(QStringLiteral("dimming"), 0.6);
            otherClock.advance(1s);
            QVERIFY(!other.hasPendingSave());
        }
        expected.insert(QStringLiteral("seed"), Ll(0));
        QCOMPARE(fileValues(path), expected);
        QVERIFY(waitingFiles(besideKept, QFileInfo(kept).fileName()).isEmpty());
        QVERIFY(QFileInfo(path).isSymLink() == linked);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("\"zz.other\": null"));
    }

    // Copies that change their own keys, save on their schedulers, and quit and start again, one
    // at a time or two at once (the second quitting while the first reads the file), while a third
    // program takes and releases the lock, in generated sequences: every change a copy made is what
    // its next start reads, and, once every copy has quit and one has started again, what the file
    // holds; nothing is left waiting beside it. QUENMIRA_TEST_SEED repeats a sequence.
    void changesOfCopiesQuittingUnderAHeldLockAreNeverLost()
    {
        const quint32 seed = qEnvironmentVariableIsSet("QUENMIRA_TEST_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QUENMIRA_TEST_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("QUENMIRA_TEST_SEED=%u", seed);
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.warning=false\nApplicationState.critical=false"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

        struct Copy {
            VirtualScheduler clock;
            std::unique_ptr<UserDefaults> store;
            // Runs while this copy opens the file (once): another copy's quit at that moment.
            std::function<void()> duringRead;
        };
        std::array<Copy, 3> copies;
        const auto keyOf = [](size_t copy, int k) { return QStringLiteral("c%1.%2").arg(copy).arg(k); };
        QVariantMap expected; // each key as its copy last left it
        const auto start = [&path](Copy &copy) {
            copy.store = std::make_unique<UserDefaults>(path, [&copy](const char *file, int flags) {
                const int fd = ::open(file, flags);
                const int error = errno;
                if (const auto step = std::exchange(copy.duringRead, nullptr))
                    step();
                errno = error;
                return fd;
            });
            copy.store->setSaveInterval(&copy.clock, 250ms);
        };
        // A quit, and the start that follows it, which reads every change the copy made.
        const auto restart = [&](size_t c) {
            copies[c].store.reset(); // flushes, as at quit
            start(copies[c]);
            for (int k = 0; k < 2; ++k)
                if (copies[c].store->object(keyOf(c, k)) != expected.value(keyOf(c, k)))
                    return false;
            return true;
        };
        for (Copy &copy : copies)
            start(copy);
        std::unique_ptr<ForeignFolderLock> held;
        int quitsUnderTheLock = 0;
        for (int step = 0; step < 80; ++step) {
            const size_t c = random.bounded(3);
            Copy &copy = copies[c];
            const QString key = keyOf(c, int(random.bounded(2)));
            const QByteArray where = "step " + QByteArray::number(step);
            switch (random.bounded(10)) {
            case 0:
                copy.store->remove(key);
                expected.remove(key);
                break;
            case 1:
            case 2:
            case 3:
                copy.store->setInteger(key, step);
                expected.insert(key, Ll(step));
                break;
            case 4:
            case 5:
                copy.clock.advance(quenmira::Duration(random.bounded(600)));
                break;
            case 6:
            case 7:
                if (held) {
                    held.reset();
                } else {
                    held = std::make_unique<ForeignFolderLock>(dir.path());
                    QVERIFY(held->isHeld());
                }
                break;
            case 8:
                quitsUnderTheLock += held ? 1 : 0;
                QVERIFY2(restart(c), where.constData());
                break;
            default: {
                // Two copies quit at once: the second while the first reads the file, if it does.
                const size_t other = (c + 1 + random.bounded(2)) % 3;
                bool otherRestarted = false;
                copy.duringRead = [&] { otherRestarted = restart(other); };
                quitsUnderTheLock += held ? 2 : 0;
                QVERIFY2(restart(c), where.constData());
                if (copy.duringRead) {
                    copy.duringRead = nullptr;
                    otherRestarted = restart(other);
                }
                QVERIFY2(otherRestarted, where.constData());
            }
            }
        }
        held.reset();
        for (Copy &copy : copies)
            copy.store.reset();
        Copy last;
        start(last);
        QVERIFY(!last.store->hasPendingSave());
        QCOMPARE(fileValues(path), expected);
        QVERIFY(waitingFiles(dir.path()).isEmpty());
        qInfo("%d quits under a held lock", quitsUnderTheLock);
    }

    // What a copy finds beside the file that is not its changes is never laid in: a file of
    // changes that cannot be read as such is moved aside, told, and the valid ones still count; a
    // link, a second name of another file, another user's file, or a name not of its own are left
    // as they are.
    void onlyChangesOfItsOwnAreLaidIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, link, hard link, foreign
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("movedAside");
        const QString own = QStringLiteral(".settings.json.quenmira-changes-0123456789abcdef0123456789abcdef");
        const QByteArray changes = R"({"set": {"dimming": 0.9}, "removed": ["n"]})";
        QTest::newRow("not JSON") << own << "file" << QByteArray(R"({"set": )") << true;
        QTest::newRow("not changes") << own << "file" << QByteArray(R"({"set": [], "removed": []})") << true;
        QTest::newRow("a removal that is no key") << own << "file" << QByteArray(R"({"set": {}, "removed": [1]})") << true;
        QTest::newRow("a link") << own << "link" << changes << false;
        QTest::newRow("a second name of a file") << own << "hard link" << changes << false;
        QTest::newRow("upper-case digits") << QStringLiteral(".settings.json.quenmira-changes-0123456789ABCDEF0123456789ABCDEF")
                                           << "file" << changes << false;
        QTest::newRow("too short") << QStringLiteral(".settings.json.quenmira-changes-0123") << "file" << changes << false;
        if (::geteuid() == 0)
            QTest::newRow("another user's") << own << "foreign" << changes << false;
    }
    void onlyChangesOfItsOwnAreLaidIn()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, movedAside);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            UserDefaults seed(path);
            seed.setInteger(QStringLiteral("n"), 1);
        }
        // A valid file of changes beside the odd one.
        const QString valid = dir.filePath(QStringLiteral(".settings.json.quenmira-changes-ffffffffffffffffffffffffffffffff"));
        {
            QFile f(valid);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"set": {"warmth": 0.4}, "removed": []})");
        }
        const QString odd = dir.filePath(name);
        const QString elsewhere = dir.filePath(QStringLiteral("kept.json"));
        const auto write = [&content](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
        if (kind == QLatin1String("link")) {
            QVERIFY(write(elsewhere));
            QVERIFY(QFile::link(elsewhere, odd));
        } else if (kind == QLatin1String("hard link")) {
            QVERIFY(write(elsewhere));
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(odd).constData()), 0);
        } else {
            QVERIFY(write(odd));
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(QFile::encodeName(odd).constData(), 65534, 65534), 0);
        }
        if (movedAside)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not read the settings changes "
                                                                                  "waiting in .*; moved the file to")));
        VirtualScheduler clock;
        UserDefaults d(path);
        QCOMPARE(d.doubleValue(QStringLiteral("warmth")), std::optional(0.4));
        QVERIFY(!d.contains(QStringLiteral("dimming")));
        QCOMPARE(d.integerValue(QStringLiteral("n")), std::optional<qint64>(1));
        d.setSaveInterval(&clock, 250ms);
        QCOMPARE(fileValues(path), (QVariantMap{{"n", Ll(1)}, {"warmth", 0.4}}));
        QVERIFY(!QFile::exists(valid));
        const QStringList aside = QDir(dir.path()).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), movedAside ? 1 : 0);
        QCOMPARE(QFileInfo::exists(odd) || QFileInfo(odd).isSymLink(), !movedAside);
        QFile kept(movedAside ? dir.filePath(aside.value(0)) : odd);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }

    // A save rewrites only the keys this copy changed: every other entry stays as written, a null
    // or a key no one knows as much as a value of another type or in another spelling; the store
    // reads a null as absent. Also when the file is read only at that save, and when changes left
    // waiting are laid in with it.
    void everyEntryASaveDoesNotChangeStaysAsWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a save") << "save";
        QTest::newRow("a save that reads the file at last") << "read at last";
        QTest::newRow("a save that lays in changes left waiting") << "waiting";
    }
    void everyEntryASaveDoesNotChangeStaysAsWritten()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray content = R"({
    "app.isEnabled": null,
    "learning.enabled": null,
    "zz.other": null,
    "zz.unknown": {"nested": [1, null, "x"]},
    "comfort.automatic.wakeTimeMinutes": 390.0,
    "comfort.mode": 5,
    "display.temporalDithering.disabled": "yes",
    "solar.location.updatedAt": {"$date": "2024-06-21T18:30:00Z"},
    "odd.data": {"$data": "not base64!"},
    "big": 100000000000000000000,
    "changed": 1,
    "removed": null
})";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QJsonObject before = QJsonDocument::fromJson(content).object();
        quenmira::testing::UnreadableSettingsFile file{how == QLatin1String("read at last")};
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        UserDefaults d(path, file.open());
        if (how == QLatin1String("save")) {
            QVERIFY(!d.contains(QStringLiteral("zz.other")));
            QVERIFY(!d.boolValue(QStringLiteral("app.isEnabled")));
        }
        if (how == QLatin1String("waiting")) {
            QFile w(dir.filePath(QStringLiteral(".settings.json.quenmira-changes-00000000000000000000000000000001")));
            QVERIFY(w.open(QIODevice::WriteOnly));
            w.write(R"({"set": {"left": true}, "removed": []})");
        }
        file.closed = false;
        {
            const UserDefaults::Batch batch(&d);
            d.setInteger(QStringLiteral("changed"), 2);
            d.remove(QStringLiteral("removed"));
        }
        QVERIFY(d.lastWriteSucceeded());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QJsonObject after = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(after.take(QStringLiteral("changed")), QJsonValue(2));
        QVERIFY(!after.contains(QStringLiteral("removed")));
        if (how == QLatin1String("waiting"))
            QCOMPARE(after.take(QStringLiteral("left")), QJsonValue(true));
        QJsonObject unchanged = before;
        unchanged.remove(QStringLiteral("changed"));
        unchanged.remove(QStringLiteral("removed"));
        QCOMPARE(after, unchanged);
        // Read at last, the values in use are the file's as the store reads them.
        QVERIFY(!d.contains(QStringLiteral("zz.other")));
        QCOMPARE(d.stringValue(QStringLiteral("display.temporalDithering.disabled")), std::optional(QStringLiteral("yes")));
    }

    // A file that could not be opened at start is read as soon as a change in its folder makes it
    // readable (its mode, another file in its place, its removal), without any change of the
    // user's: its values come in use and the file stays as it is, byte for byte, unless changes
    // made meanwhile are to be laid in. Nothing looks at it again on a timer: a file that became
    // readable with no event in its folder stays unread until one comes.
    void anUnreadFileIsReadWhenItsFolderChanges_data()
    {
        QTest::addColumn<QString>("change"); // mode, replaced, removed
        QTest::addColumn<bool>("userChange");
        QTest::newRow("its mode") << "mode" << false;
        QTest::newRow("another file in its place") << "replaced" << false;
        QTest::newRow("its removal") << "removed" << false;
        QTest::newRow("its mode, after a change made meanwhile") << "mode" << true;
    }
    void anUnreadFileIsReadWhenItsFolderChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, userChange);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray content = R"({"automation.agentAccessEnabled": true, "zz.other": null})";
        const auto put = [&content](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
        QVERIFY(put(path));
        quenmira::testing::UnreadableSettingsFile file;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        VirtualScheduler clock;
        UserDefaults d(path, file.open());
        d.setSaveInterval(&clock, 250ms);
        {
            const UserDefaults::FillIn fillIn(&d);
            d.setBool(QStringLiteral("automation.agentAccessEnabled"), false);
        }
        if (userChange)
            d.setInteger(QStringLiteral("mine"), 7);
        clock.advance(1s); // its save fails: the file cannot be read
        QVERIFY(!d.hasPendingSave());
        QSignalSpy reloaded(&d, &UserDefaults::valuesReloaded);
        QVERIFY(d.isFileUnread());

        // Readable now, but nothing in its folder says so: no look at it, however long.
        file.closed = false;
        for (int i = 0; i < 10; ++i) {
            clock.advance(1min);
            QCoreApplication::processEvents();
        }
        QVERIFY(d.isFileUnread());
        QCOMPARE(clock.pendingCount(), 0);

        if (change == QLatin1String("mode")) {
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        } else if (change == QLatin1String("replaced")) {
            const QString next = dir.filePath(QStringLiteral("next.json"));
            QVERIFY(put(next));
            QVERIFY(QFile::rename(next, path) || (QFile::remove(path) && QFile::rename(next, path)));
        } else {
            QVERIFY(QFile::remove(path));
        }
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(250ms), !d.isFileUnread()), quenmira::testing::kStepTimeoutMs);
        QCOMPARE(reloaded.size(), 1);
        if (change == QLatin1String("removed")) {
            QVERIFY(!d.contains(QStringLiteral("automation.agentAccessEnabled")));
            QCOMPARE(QFile::exists(path), userChange);
        } else {
            QCOMPARE(d.boolValue(QStringLiteral("automation.agentAccessEnabled")), std::optional(true));
            QFile now(path);
            QVERIFY(now.open(QIODevice::ReadOnly));
            if (userChange)
                QCOMPARE(UserDefaults::decode(now.readAll()),
                         std::optional(QVariantMap{{"automation.agentAccessEnabled", true}, {"mine", Ll(7)}}));
            else
                QCOMPARE(now.readAll(), content);
        }
        QVERIFY(!d.readProblem());
        QVERIFY(!d.saveProblem());
        QCOMPARE(d.integerValue(QStringLiteral("mine")), userChange ? std::optional<qint64>(7) : std::nullopt);
    }

    // A copy killed while saving leaves its temporary file beside the settings file. The next store
    // to open the file removes such leftovers: only names of its own temporaries (never a name a
    // person gives a copy of the file), only regular files of this user with no other link, only a
    // minute after their last change, and only while no copy is saving.
    void leftoverTemporariesAreRemovedAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, link, hard link, folder, foreign (another user's file)
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<bool>("removed");
        const QString own = QStringLiteral(".settings.json.quenmira-save-a1B2c3");
        QTest::newRow("a leftover") << own << "file" << 120 << false << true;
        QTest::newRow("a save going on now") << own << "file" << 0 << false << false;
        QTest::newRow("while another copy saves") << own << "file" << 120 << true << false;
        QTest::newRow("the user's backup") << ".settings.json.backup" << "file" << 3600 << false << false;
        QTest::newRow("the user's six letters") << ".settings.json.ABCDEF" << "file" << 3600 << false << false;
        QTest::newRow("another file's temporary") << ".other.json.quenmira-save-a1B2c3" << "file" << 120 << false << false;
        QTest::newRow("not six letters and digits") << ".settings.json.quenmira-save-a1B2c" << "file" << 120 << false << false;
        QTest::newRow("not letters and digits") << ".settings.json.quenmira-save-a1-2c3" << "file" << 120 << false << false;
        QTest::newRow("not hidden") << "settings.json.quenmira-save-a1B2c3" << "file" << 120 << false << false;
        QTest::newRow("a link") << own << "link" << 120 << false << false;
        QTest::newRow("a hard link to a file of the user's") << own << "hard link" << 120 << false << false;
        QTest::newRow("a folder") << own << "folder" << 120 << false << false;
        if (::geteuid() == 0)
            QTest::newRow("another user's file") << own << "foreign" << 120 << false << false;
    }
    void leftoverTemporariesAreRemovedAtStart()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, ageSeconds);
        QFETCH(bool, lockHeld);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"n": 1})");
        }
        const QString leftover = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(leftover);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(path, leftover));
        } else if (kind == QLatin1String("hard link")) {
            const QString users = dir.filePath(QStringLiteral("kept.json"));
            QVERIFY(QFile::copy(path, users));
            QCOMPARE(::link(QFile::encodeName(users).constData(), encoded.constData()), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(leftover));
        } else {
            QFile f(leftover);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"n": )");
            f.close();
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0);
        }
        const timespec then{::time(nullptr) - ageSeconds, 0};
        const timespec times[2] = {then, then};
        QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        ForeignFolderLock held(lockHeld ? dir.path() : QString());
        QCOMPARE(held.isHeld(), lockHeld);

        const UserDefaults d(path);
        QCOMPARE(d.integerValue(QStringLiteral("n")), std::optional<qint64>(1));
        struct stat info {};
        QCOMPARE(::lstat(encoded.constData(), &info) != 0, removed);
        QVERIFY(QFile::exists(path));
    }

    // A file that exists but cannot be opened for reading is not corrupt: it is neither moved nor
    // written over, the store starts from defaults, every save fails and says why, and once the
    // file can be read again a save lays the changes over it. Root opens any file, so the refusal
    // is injected here; the next test shows the same as an unprivileged user.
    void aFileThatCannotBeOpenedIsLeftAsItIs()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray content = R"({"warmth": 0.55, "kept": true})";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        quenmira::testing::UnreadableSettingsFile file;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not open settings file .*for reading")));
        UserDefaults d(path, file.open());
        QVERIFY(d.keys().isEmpty());
        QVERIFY(d.readProblem());
        QCOMPARE(d.readProblem()->kind, UserDefaults::FileProblem::Kind::unreadable);
        QVERIFY(d.readProblem()->text.contains(QString::fromLocal8Bit(std::strerror(EACCES))));
        QVERIFY(!d.readProblem()->text.contains(QStringLiteral("corrupt")));
        QVERIFY(!d.saveProblem());

        QSignalSpy problems(&d, &UserDefaults::fileProblemsChanged);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not save settings file .*cannot be opened for reading")));
        d.setDouble(QStringLiteral("dimming"), 0.3);
        QVERIFY(!d.lastWriteSucceeded());
        QVERIFY(d.saveProblem());
        QCOMPARE(d.saveProblem()->kind, UserDefaults::FileProblem::Kind::notSaved);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
        QFile unchanged(path);
        QVERIFY(unchanged.open(QIODevice::ReadOnly));
        QCOMPARE(unchanged.readAll(), content);

        file.closed = false;
        d.setBool(QStringLiteral("on"), true);
        QVERIFY(d.lastWriteSucceeded());
        QVERIFY(!d.saveProblem());
        QCOMPARE(problems.size(), 2);
        QVERIFY(!d.readProblem()); // read and saved: the problem is over
        const UserDefaults reread(path);
        QCOMPARE(reread.doubleValue(QStringLiteral("warmth")), std::optional<double>(0.55));
        QCOMPARE(reread.boolValue(QStringLiteral("kept")), std::optional<bool>(true));
        QCOMPARE(reread.doubleValue(QStringLiteral("dimming")), std::optional<double>(0.3));
        QCOMPARE(reread.boolValue(QStringLiteral("on")), std::optional<bool>(true));
    }

    // What a store that could not read its file fills in meanwhile (defaults, values derived from
    // them) stands on nothing: once the file can be read, its values win over those, and only the
    // changes made since (set or removed, also over a filled-in value) are laid over it.
    void valuesOnlyFilledInGiveWayToTheFileOnceItCanBeRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"dimming": 0.25, "bedtime": 1410, "night": 0.77, "ramp": 90, "kept": "x"})");
        }
        quenmira::testing::UnreadableSettingsFile file;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults d(path, file.open());
        {
            const UserDefaults::Batch batch(&d);
            const UserDefaults::FillIn fillIn(&d);
            d.setDouble(QStringLiteral("dimming"), 0.1);
            d.setInteger(QStringLiteral("bedtime"), 1380);
            d.setDouble(QStringLiteral("night"), 0.4);
            d.setInteger(QStringLiteral("ramp"), 120);
            d.setInteger(QStringLiteral("cutoff"), 360);
        }
        d.setInteger(QStringLiteral("bedtime"), 1400); // the user's, over a filled-in value
        d.remove(QStringLiteral("ramp"));               // likewise
        QVERIFY(!d.lastWriteSucceeded());

        file.closed = false;
        QSignalSpy reloaded(&d, &UserDefaults::valuesReloaded);
        d.setBool(QStringLiteral("on"), true);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(d.lastWriteSucceeded());
        const QVariantMap expected{{"dimming", 0.25}, {"bedtime", Ll(1400)}, {"night", 0.77}, {"kept", "x"}, {"on", true}};
        QCOMPARE(fileValues(path), expected);
        // The store now holds what the file holds, and tells which values that changed.
        QCOMPARE(d.doubleValue(QStringLiteral("dimming")), std::optional<double>(0.25));
        QVERIFY(!d.contains(QStringLiteral("cutoff")));
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(reloaded.first().first().toStringList(),
                 (QStringList{QStringLiteral("cutoff"), QStringLiteral("dimming"), QStringLiteral("kept"), QStringLiteral("night")}));
        d.setBool(QStringLiteral("on"), false);
        QCOMPARE(reloaded.size(), 1);
        // A store that could read its file saves what it fills in like any change.
        UserDefaults readable(path);
        {
            const UserDefaults::FillIn fillIn(&readable);
            readable.setInteger(QStringLiteral("cutoff"), 360);
        }
        QCOMPARE(fileValues(path).value(QStringLiteral("cutoff")), QVariant(Ll(360)));
    }

    // The same with real permissions: a file of another user, mode 0600, in a folder the
    // unprivileged user could write (so moving it aside would be possible and must not happen).
    void aFileOfAnotherUserIsLeftAsItIs()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to hand the check to another user");
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray content = R"({"warmth": 0.55})";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(10);
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
            UserDefaults d(path);
            if (!d.keys().isEmpty() || !d.readProblem() || d.readProblem()->kind != UserDefaults::FileProblem::Kind::unreadable)
                ::_exit(1);
            d.setDouble(QStringLiteral("dimming"), 0.3);
            if (d.lastWriteSucceeded() || !d.saveProblem())
                ::_exit(2);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("settings.json")});
        QFile unchanged(path);
        QVERIFY(unchanged.open(QIODevice::ReadOnly));
        QCOMPARE(unchanged.readAll(), content);
    }

    // A file moved aside at start stays known while the store lives: saves that succeed (at start
    // they only fill in values) do not bring its settings back. A failed save is a problem until a
    // save succeeds: the file then holds the settings in use.
    void problemsAreKnownUntilTheyAreOver()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("quenmira"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/settings.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"warmth\": ");
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not read settings file .*moved it to")));
        UserDefaults d(path);
        QVERIFY(d.readProblem());
        QCOMPARE(d.readProblem()->kind, UserDefaults::FileProblem::Kind::movedAside);
        const UserDefaults::FileProblem movedAside = *d.readProblem();
        {
            const UserDefaults::FillIn fillIn(&d);
            d.setInteger(QStringLiteral("cutoff"), 360);
        }
        d.setBool(QStringLiteral("on"), true);
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(d.readProblem(), std::optional(movedAside));
        QVERIFY(!d.saveProblem());

        // The save fails: a file stands where the folder was.
        QVERIFY(QFile::rename(folder, folder + QStringLiteral(".gone")));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QSignalSpy problems(&d, &UserDefaults::fileProblemsChanged);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not save settings file")));
        d.setBool(QStringLiteral("on"), false);
        QVERIFY(!d.lastWriteSucceeded());
        QVERIFY(d.saveProblem());
        QCOMPARE(d.saveProblem()->kind, UserDefaults::FileProblem::Kind::notSaved);
        QCOMPARE(problems.size(), 1);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Could not save settings file")));
        d.setBool(QStringLiteral("on"), true); // fails the same way: nothing new to tell
        QCOMPARE(problems.size(), 1);

        QVERIFY(QFile::remove(folder));
        d.setInteger(QStringLiteral("n"), 1);
        QVERIFY(d.lastWriteSucceeded());
        QVERIFY(!d.saveProblem());
        QCOMPARE(d.readProblem(), std::optional(movedAside));
        QCOMPARE(problems.size(), 2);
        // Every change since the last successful save reached the file.
        const UserDefaults reread(path);
        QCOMPARE(reread.boolValue(QStringLiteral("on")), std::optional<bool>(true));
        QCOMPARE(reread.integerValue(QStringLiteral("n")), std::optional<qint64>(1));
    }

    void nonFiniteDoublesAreRefused()
    {
        UserDefaults d;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("non-finite")));
        d.setDouble(QStringLiteral("x"), std::nan(""));
        QVERIFY(!d.contains(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
