/*
 * Checks that the home folder, the settings path and the runtime fallback path all follow from the
 * same environment. Each table row gives values for HOME and two XDG variables, with the paths
 * they should lead to. The test asks the password database for the real home, fills it into the
 * expectations, then applies the row's environment and compares. The environment belongs to the
 * whole process, so a scope object saves it first and restores it when the test function is left,
 * even by a failed check.
 */
#include "foundation/HomeFolder.h"
#include "foundation/RuntimeFolder.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace quenmira;

namespace {

// The environment variables of one test, put back afterwards.
class EnvironmentScope
{
public:
    // A null value removes the variable, while an empty but non-null one leaves it set to nothing.
    // Names are kept as bare pointers, so they have to outlive the object, as string literals do.
    EnvironmentScope(std::initializer_list<std::pair<const char *, QString>> values)
    {
        for (const auto &[name, value] : values) {
            // Saved before the change; nullopt marks a variable that was not set, so the
            // destructor removes it again instead of leaving it empty.
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        }
    }
    ~EnvironmentScope()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

QString passwordDatabaseHome()
{
    // Looked up by effective user id, so the HOME value under test has no influence. A user
    // without an entry gives a null string, which the test rejects before using it.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? QDir::cleanPath(QFile::decodeName(entry->pw_dir)) : QString();
}

} // namespace

// Every path under the user's home comes from one home: $HOME, else the password database (a
// session started without HOME), so the settings, the runtime fallback and the journal agree.
class TestHomeFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsUnderTheHome_data()
    {
        QTest::addColumn<QString>("home");       // null: unset
        QTest::addColumn<QString>("configHome"); // null: unset
        QTest::addColumn<QString>("cacheHome");  // null: unset
        QTest::addColumn<QString>("expectedHome"); // "<passwd>": the password database's
        QTest::addColumn<QString>("settingsPath");
        QTest::addColumn<QString>("runtimeFallback");
        const QString unset;
        QTest::newRow("HOME") << "/home/ada" << unset << unset << "/home/ada"
                              << "/home/ada/.config/quenmira/settings.json" << "/home/ada/.cache/quenmira/runtime";
        QTest::newRow("HOME unset") << unset << unset << unset << "<passwd>"
                                    << "<passwd>/.config/quenmira/settings.json" << "<passwd>/.cache/quenmira/runtime";
        QTest::newRow("HOME empty") << "" << unset << unset << "<passwd>"
                                    << "<passwd>/.config/quenmira/settings.json" << "<passwd>/.cache/quenmira/runtime";
        QTest::newRow("HOME relative") << "ada" << unset << unset << "<passwd>"
                                       << "<passwd>/.config/quenmira/settings.json" << "<passwd>/.cache/quenmira/runtime";
        QTest::newRow("HOME with a trailing slash") << "/home/ada/" << unset << unset << "/home/ada"
                                                    << "/home/ada/.config/quenmira/settings.json"
                                                    << "/home/ada/.cache/quenmira/runtime";
        // The XDG folders replace only their own paths; the home itself still comes from the
        // password database.
        QTest::newRow("XDG folders") << unset << "/xdg/config" << "/xdg/cache" << "<passwd>"
                                     << "/xdg/config/quenmira/settings.json" << "/xdg/cache/quenmira/runtime";
        QTest::newRow("relative XDG folders are ignored") << "/home/ada" << "config" << "cache" << "/home/ada"
                                                          << "/home/ada/.config/quenmira/settings.json"
                                                          << "/home/ada/.cache/quenmira/runtime";
    }
    void pathsUnderTheHome()
    {
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(QString, cacheHome);
        QFETCH(QString, expectedHome);
        QFETCH(QString, settingsPath);
        QFETCH(QString, runtimeFallback);
        const QString passwd = passwordDatabaseHome();
        QVERIFY(!passwd.isEmpty());
        // With a home of "/", plain replacement would give "//.config/...", so the placeholder
        // becomes empty there and the path starts "/.config/...". That leaves expectedHome empty,
        // and it is set back to "/" below.
        for (QString *s : {&expectedHome, &settingsPath, &runtimeFallback})
            s->replace(QStringLiteral("<passwd>"), passwd == QStringLiteral("/") ? QString() : passwd);
        if (expectedHome.isEmpty())
            expectedHome = passwd;
        const EnvironmentScope environment{{"HOME", home}, {"XDG_CONFIG_HOME", configHome}, {"XDG_CACHE_HOME", cacheHome}};
        QCOMPARE(homeFolder(), expectedHome);
        QCOMPARE(UserDefaults::defaultPath(), settingsPath);
        QCOMPARE(RuntimeFolder::fallbackPath(), runtimeFallback);
        // Where an earlier start may have kept its runtime files: the cache folder of this
        // environment and the one under the home, each once.
        const QStringList everywhere = RuntimeFolder::pathsOfThisUser();
        // Without a usable XDG_CACHE_HOME both checks look for the same path, so a count of 1
        // shows that duplicates are dropped; with /xdg/cache they are two separate entries.
        QCOMPARE(everywhere.count(runtimeFallback), 1);
        QCOMPARE(everywhere.count(QDir::cleanPath(expectedHome + QStringLiteral("/.cache/quenmira/runtime"))), 1);
    }
};

QTEST_GUILESS_MAIN(TestHomeFolder)
#include "tst_HomeFolder.moc"
