#include "platform/linux/SystemTimeZoneWatcher.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace quenmira;
using quenmira::testing::kStepTimeoutMs;

namespace {

bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// The watcher on a folder of the test's own, laid out as /etc with the zone files beside it: each
// way of setting the zone tells, and so does new data for the zone the link names. Every row starts
// a watcher of its own after laying the folder out, so only its own change can tell.
class TestSystemTimeZoneWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachWayOfSettingTheZoneTells_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a new link renamed over the old one (the time settings service)") << QStringLiteral("rename");
        QTest::newRow("the link removed and made anew (by hand)") << QStringLiteral("relink");
        QTest::newRow("new rules for the zone the link names") << QStringLiteral("rules");
        QTest::newRow("a copy of the zone's file written over in place") << QStringLiteral("copy");
        QTest::newRow("the older zone name file replaced") << QStringLiteral("timezone");
    }
    void eachWayOfSettingTheZoneTells()
    {
        QFETCH(QString, how);
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("etc")) && dir.mkpath(QStringLiteral("zoneinfo")));
        const QString etc = dir.filePath(QStringLiteral("etc"));
        const QString berlin = dir.filePath(QStringLiteral("zoneinfo/Berlin")), tokyo = dir.filePath(QStringLiteral("zoneinfo/Tokyo"));
        QVERIFY(write(berlin, "TZif Berlin") && write(tokyo, "TZif Tokyo"));
        const QString localtime = etc + QStringLiteral("/localtime"), timezone = etc + QStringLiteral("/timezone");
        QVERIFY(write(timezone, "Europe/Berlin\n"));
        if (how == QStringLiteral("copy"))
            QVERIFY(QFile::copy(berlin, localtime));
        else
            QVERIFY(QFile::link(berlin, localtime));

        SystemTimeZoneWatcher watcher(etc);
        QSignalSpy changed(&watcher, &SystemTimeZoneWatcher::changed);
        const auto renameOver = [](const QString &from, const QString &to) {
            return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        if (how == QStringLiteral("rename")) {
            QVERIFY(QFile::link(tokyo, etc + QStringLiteral("/.localtime.new")));
            QVERIFY(renameOver(etc + QStringLiteral("/.localtime.new"), localtime));
        } else if (how == QStringLiteral("relink")) {
            QVERIFY(QFile::remove(localtime) && QFile::link(tokyo, localtime));
        } else if (how == QStringLiteral("rules")) {
            QVERIFY(write(berlin, "TZif Berlin, new rules"));
        } else if (how == QStringLiteral("copy")) {
            QVERIFY(write(localtime, "TZif Tokyo, copied"));
        } else {
            QVERIFY(write(etc + QStringLiteral("/.timezone.new"), "Asia/Tokyo\n"));
            QVERIFY(renameOver(etc + QStringLiteral("/.timezone.new"), timezone));
        }
        QVERIFY(changed.wait(kStepTimeoutMs));
    }
};

QTEST_GUILESS_MAIN(TestSystemTimeZoneWatcher)
#include "tst_SystemTimeZoneWatcher.moc"
