/*
 * Feeds optional version and build strings into ApplicationInfo and checks the display line, the
 * numeric build and the fallback version it derives from them. Two of the checks run over data
 * tables whose rows pair an input with its expected result. The others compare the running build's
 * values with the compile-time macros, and look for the test host key in an environment object
 * made by the test itself.
 */
#include "app/ApplicationInfo.h"

#include <QTest>

using namespace quenmira;

class TestApplicationInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionLineShowsAnEmDashForAbsentValues_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << std::optional<QString>(QStringLiteral("1.2.3")) << std::optional<QString>(QStringLiteral("45"))
                              << QStringLiteral("Version 1.2.3 (45)");
        // Only the missing half is replaced: version 1.2.3 without a build keeps its number and
        // shows the dash inside the parentheses.
        QTest::newRow("no build") << std::optional<QString>(QStringLiteral("1.2.3")) << std::optional<QString>()
                                  << QStringLiteral("Version 1.2.3 (\u2014)");
        QTest::newRow("no version") << std::optional<QString>() << std::optional<QString>(QStringLiteral("7"))
                                    << QStringLiteral("Version \u2014 (7)");
    }

    void versionLineShowsAnEmDashForAbsentValues()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<QString>, build);
        QFETCH(QString, line);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((ApplicationInfo{version, build}.versionLine()), line);
    }

    void installedBuildIsAWholeDecimalNumberOrZero_data()
    {
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<qint64>("value");
        QTest::newRow("absent") << std::optional<QString>() << qint64(0);
        QTest::newRow("digits") << std::optional<QString>(QStringLiteral("42")) << qint64(42);
        QTest::newRow("signed") << std::optional<QString>(QStringLiteral("-3")) << qint64(-3);
        QTest::newRow("plus") << std::optional<QString>(QStringLiteral("+9")) << qint64(9);
        QTest::newRow("sign only") << std::optional<QString>(QStringLiteral("-")) << qint64(0);
        QTest::newRow("empty") << std::optional<QString>(QString()) << qint64(0);
        QTest::newRow("dotted") << std::optional<QString>(QStringLiteral("1.5")) << qint64(0);
        QTest::newRow("spaces") << std::optional<QString>(QStringLiteral(" 5")) << qint64(0);
        // Past the qint64 maximum of 9223372036854775807, so the result is 0 rather than a clamped
        // or wrapped number.
        QTest::newRow("out of range") << std::optional<QString>(QStringLiteral("99999999999999999999")) << qint64(0);
    }

    void installedBuildIsAWholeDecimalNumberOrZero()
    {
        QFETCH(std::optional<QString>, build);
        QFETCH(qint64, value);
        QCOMPARE((ApplicationInfo{std::nullopt, build}.installedBuild()), value);
    }

    void installedVersionFallsBackToZero()
    {
        QCOMPARE(ApplicationInfo{}.installedVersion(), QStringLiteral("0"));
        QCOMPARE(ApplicationInfo::current().installedVersion(), QStringLiteral(QUENMIRA_VERSION));
        // toLongLong also yields 0 for text that is no number, so both sides agree even if the
        // build macro holds none.
        QCOMPARE(ApplicationInfo::current().installedBuild(), QByteArray(QUENMIRA_BUILD).toLongLong());
    }

    void testHostIsRecognisedByItsEnvironmentKey()
    {
        QProcessEnvironment env;
        QVERIFY(!isRunningUnderTestHost(env));
        // Adding the key is what changes the answer; the same environment without it was just
        // refused.
        env.insert(QStringLiteral("QUENMIRA_TEST_HOST"), QString());
        QVERIFY(isRunningUnderTestHost(env));
    }
};

QTEST_GUILESS_MAIN(TestApplicationInfo)
#include "tst_ApplicationInfo.moc"
