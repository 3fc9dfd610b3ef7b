#include "display/BaseTableJournal.h"
#include "display/DisplayScope.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;

namespace {

const QString kMachine = QStringLiteral("box");

QuenmiraDisplay monitor(uint32_t id)
{
    QuenmiraDisplay d;
    d.id = id;
    d.vendorNumber = 7789;
    d.modelNumber = 100;
    d.serialNumber = 3;
    return d;
}

// A ramp whose top entry is top: a dimmed copy of ramp(1) has a lower one.
DisplayTransferTable ramp(float top)
{
    std::vector<float> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i)
        r[size_t(i)] = g[size_t(i)] = b[size_t(i)] = top * float(i) / 255.0f;
    return DisplayTransferTable(r, g, b);
}

QStringList baseFiles(const QString &path)
{
    return QDir(path).entryList({QStringLiteral("base-*.json")}, QDir::Files, QDir::Name);
}

QString fileOf(const QString &scope, const QuenmiraDisplay &display)
{
    return BaseTableJournal::fileNameFor(scope, display.id, display.hardwareIdentity());
}

} // namespace

// The runtime files of an X display (saved base tables, instance lock) are named after the display,
// not after the spelling of its name, and those an earlier version named after the spelling are
// found.
class TestDisplayScope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void canonicalDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("canonical");
        const auto row = [](const char *name, const char *canonical) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(canonical);
        };
        row(":0", ":0");
        row(":0.0", ":0");
        row(":0.1", ":0");
        row("unix:0", ":0");
        row("unix:0.2", ":0");
        row("localhost:0", ":0");
        row("LocalHost:10.0", ":10");
        row("unix/:3", ":3");
        row("unix/unix:3.1", ":3");
        row("tcp/localhost:3", ":3");
        row(":007", ":7");
        row("otherhost:0", "otherhost:0");
        row("OtherHost.example.org:1.0", "otherhost.example.org:1");
        row("tcp/otherhost:2.1", "otherhost:2");
        row("10.0.0.5:1", "10.0.0.5:1");
        // Numbers as strtoul reads them: blanks and a '+' before them, any leading zeros.
        row(":+0", ":0");
        row(": 1", ":1");
        row("unix:\t+02.+1", ":2");
        row(":0000000000012.00", ":12");
        // Not display names: kept as given.
        row("", "");
        row("garbage", "garbage");
        row(":", ":");
        row(":x", ":x");
        row(":0.", ":0.");
        row(":0.1.2", ":0.1.2");
        row(":-1", ":-1");
        row(":1234567890", ":1234567890");
        row(":0\n", ":0\n");
        row(":+-1", ":+-1");
        row("_0", "_0");
    }
    void canonicalDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, canonical);
        QCOMPARE(DisplayScope::canonicalDisplayName(name), canonical);
    }

    // The tray's selection is per screen: the screen number is read by the same rule.
    void screenNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("screen");
        QTest::newRow("no screen") << ":0" << 0;
        QTest::newRow("screen 1") << ":0.1" << 1;
        QTest::newRow("host and protocol") << "tcp/Box:10.2" << 2;
        QTest::newRow("leading zeros and a plus") << "unix:0.+03" << 3;
        QTest::newRow("a dot in the host only") << "box.example:1" << 0;
        QTest::newRow("not a display name") << "screen.1" << 0;
        QTest::newRow("a screen that is no number") << ":0.x" << 0;
    }
    void screenNumber()
    {
        QFETCH(QString, name);
        QFETCH(int, screen);
        QCOMPARE(DisplayScope::screenNumber(name), screen);
    }

    void oneScopePerDisplay_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("screen numbers") << QStringLiteral(":5") << QStringLiteral(":5.1") << true;
        QTest::newRow("unix") << QStringLiteral(":5.0") << QStringLiteral("unix:5") << true;
        QTest::newRow("localhost") << QStringLiteral("unix:5.1") << QStringLiteral("localhost:5") << true;
        QTest::newRow("host case") << QStringLiteral("far:5.0") << QStringLiteral("FAR:5") << true;
        QTest::newRow("another number") << QStringLiteral(":5") << QStringLiteral(":50") << false;
        QTest::newRow("another host") << QStringLiteral(":5") << QStringLiteral("far:5") << false;
    }
    void oneScopePerDisplay()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QCOMPARE(DisplayScope(kMachine, first).name() == DisplayScope(kMachine, second).name(), same);
        QCOMPARE(DisplayScope(kMachine, first).covers(DisplayScope(kMachine, second).name()), same);
    }

    // The earlier version's name of ":N" is the scope itself, so its journal and lock need no move;
    // names keep to file-name characters.
    void namesInFileNameCharacters()
    {
        QCOMPARE(DisplayScope(kMachine, QStringLiteral("unix:0.1")).name(), QStringLiteral("box__0"));
        QCOMPARE(DisplayScope(kMachine, QStringLiteral(":0")).name(), DisplayScope::spelledScope(kMachine, QStringLiteral(":0")));
        QCOMPARE(DisplayScope(QStringLiteral("my box/1"), QStringLiteral("Far:2.0")).name(), QStringLiteral("my_box_1_far_2"));
        QCOMPARE(DisplayScope::spelledScope(kMachine, QStringLiteral("unix:0.1")), QStringLiteral("box_unix_0.1"));
    }

    // Which names written by an earlier version (machine + display as typed) are this display's.
    void coversTheEarlierSpellings_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("recordedScope");
        QTest::addColumn<bool>("covered");
        const auto spelled = [](const char *machine, const char *display) {
            return DisplayScope::spelledScope(QString::fromLatin1(machine), QString::fromLatin1(display));
        };
        QTest::newRow(":0.0") << kMachine << ":0" << spelled("box", ":0.0") << true;
        QTest::newRow("unix:0 from :0.1") << kMachine << ":0.1" << spelled("box", "unix:0") << true;
        QTest::newRow("localhost:0.3") << kMachine << "unix:0" << spelled("box", "localhost:0.3") << true;
        QTest::newRow("unix/:0") << kMachine << ":0" << spelled("box", "unix/:0") << true;
        QTest::newRow("tcp/localhost:0") << kMachine << ":0" << spelled("box", "tcp/localhost:0") << true;
        QTest::newRow("machine with _") << "my_box" << ":0" << spelled("my_box", "unix:0.0") << true;
        QTest::newRow("machine with a space") << "my box" << "unix:4" << spelled("my box", ":4.0") << true;
        QTest::newRow("other host") << kMachine << "far:1" << spelled("box", "FAR:1.0") << true;
        QTest::newRow("other host by tcp") << kMachine << "far:1" << spelled("box", "tcp/far:1") << true;
        QTest::newRow("another display") << kMachine << ":0" << spelled("box", ":1.0") << false;
        QTest::newRow("a longer number") << kMachine << ":1" << spelled("box", "unix:10") << false;
        QTest::newRow("another machine") << kMachine << ":0" << spelled("boxer", ":0.0") << false;
        QTest::newRow("another host") << kMachine << ":0" << spelled("box", "far:0") << false;
        QTest::newRow("the local display from a host") << kMachine << "far:0" << spelled("box", ":0") << false;
        QTest::newRow("no display") << kMachine << ":0" << spelled("box", "") << false;
        QTest::newRow("not a display name") << kMachine << ":0" << spelled("box", "unix") << false;
    }
    void coversTheEarlierSpellings()
    {
        QFETCH(QString, machine);
        QFETCH(QString, display);
        QFETCH(QString, recordedScope);
        QFETCH(bool, covered);
        QCOMPARE(DisplayScope(machine, display).covers(recordedScope), covered);
    }

    // At construction, the journal moves the bases an earlier version saved under another spelling
    // of this display under its own name: the least dimmed of several, none over one saved under
    // its own name. Other displays' and machines' files stay as they are.
    void journalMovesTheBasesOfEarlierSpellings_data()
    {
        QTest::addColumn<QStringList>("spellings");
        QTest::addColumn<QList<float>>("tops"); // of the ramp saved under each spelling
        QTest::addColumn<float>("expectedTop"); // 0: nothing found
        QTest::addColumn<int>("filesKept"); // files of the spellings left in the folder
        QTest::newRow("one spelling") << QStringList{QStringLiteral(":0.0")} << QList<float>{0.9f} << 0.9f << 0;
        QTest::newRow("the least dimmed of two") << QStringList{QStringLiteral("unix:0"), QStringLiteral(":0.1")}
                                                 << QList<float>{0.54f, 0.9f} << 0.9f << 0;
        QTest::newRow("the least dimmed of two, other order")
            << QStringList{QStringLiteral("unix:0"), QStringLiteral(":0.1")} << QList<float>{0.9f, 0.54f} << 0.9f << 0;
        QTest::newRow("this scope's own first") << QStringList{QStringLiteral(":0"), QStringLiteral("unix:0.0")}
                                                << QList<float>{0.5f, 0.9f} << 0.5f << 0;
        QTest::newRow("another display") << QStringList{QStringLiteral(":1.0")} << QList<float>{0.9f} << 0.0f << 1;
        QTest::newRow("another host") << QStringList{QStringLiteral("far:0.0")} << QList<float>{0.9f} << 0.0f << 1;
    }
    void journalMovesTheBasesOfEarlierSpellings()
    {
        QFETCH(QStringList, spellings);
        QFETCH(QList<float>, tops);
        QFETCH(float, expectedTop);
        QFETCH(int, filesKept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quenmira"));
        const QuenmiraDisplay display = monitor(4);
        for (qsizetype i = 0; i < spellings.size(); ++i)
            QVERIFY(BaseTableJournal(RuntimeFolder::open(path), DisplayScope::spelledScope(kMachine, spellings[i]))
                        .save(display, ramp(tops[i]), {}));
        // A base of another display of the same X display is not this one's.
        QVERIFY(BaseTableJournal(RuntimeFolder::open(path), DisplayScope::spelledScope(kMachine, QStringLiteral(":0.0")))
                    .save(monitor(5), ramp(0.7f), {}));

        const DisplayScope scope(kMachine, QStringLiteral("unix:0.1"));
        const auto journal = [&] {
            return std::make_unique<BaseTableJournal>(RuntimeFolder::open(path), scope.name(),
                                                      [&](const QString &s) { return scope.covers(s); });
        };
        const auto opened = journal();
        QCOMPARE(opened->load(display), expectedTop > 0 ? std::optional(ramp(expectedTop)) : std::nullopt);
        QCOMPARE(opened->load(monitor(5)), std::optional(ramp(0.7f)));

        QStringList expected{fileOf(scope.name(), monitor(5))};
        if (expectedTop > 0)
            expected << fileOf(scope.name(), display);
        for (const QString &spelling : std::as_const(spellings))
            if (filesKept > 0)
                expected << fileOf(DisplayScope::spelledScope(kMachine, spelling), display);
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(baseFiles(path), expected);
        // What was moved is found again from its new file, and goes with the display's base.
        QCOMPARE(journal()->load(display), opened->load(display));
        opened->remove(display);
        opened->remove(monitor(5));
        QCOMPARE(baseFiles(path).size(), qsizetype(filesKept));
    }

    // A base that cannot be written under this scope's name is still given from memory, and its
    // file under the earlier name stays until the base is replaced or removed.
    void anUnmovableBaseStaysUnderItsEarlierName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quenmira"));
        const QuenmiraDisplay display = monitor(4);
        QVERIFY(BaseTableJournal(RuntimeFolder::open(path), DisplayScope::spelledScope(kMachine, QStringLiteral(":0.0")))
                    .save(display, ramp(0.9f), {}));
        const QStringList earlier = baseFiles(path);
        const DisplayScope scope(kMachine, QStringLiteral(":0"));
        // A folder where the file would go: no rename can replace it, whoever runs the test.
        QVERIFY(QDir(path).mkdir(fileOf(scope.name(), display)));

        const auto open = [&] {
            return std::make_unique<BaseTableJournal>(RuntimeFolder::open(path), scope.name(),
                                                      [&](const QString &s) { return scope.covers(s); });
        };
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not move the saved base transfer table")));
        auto journal = open();
        QCOMPARE(journal->load(display), std::optional(ramp(0.9f)));
        QCOMPARE(baseFiles(path), earlier);
        journal->remove(display);
        QCOMPARE(baseFiles(path), QStringList());

        // Replaced by a base saved under this scope's name once that can be written.
        QVERIFY(BaseTableJournal(RuntimeFolder::open(path), DisplayScope::spelledScope(kMachine, QStringLiteral(":0.0")))
                    .save(display, ramp(0.9f), {}));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not move the saved base transfer table")));
        journal = open();
        QVERIFY(QDir(path).rmdir(fileOf(scope.name(), display)));
        QVERIFY(journal->save(display, ramp(0.8f), {}));
        QCOMPARE(baseFiles(path), QStringList{fileOf(scope.name(), display)});
        QCOMPARE(open()->load(display), std::optional(ramp(0.8f)));
    }
};

QTEST_GUILESS_MAIN(TestDisplayScope)
#include "tst_DisplayScope.moc"
