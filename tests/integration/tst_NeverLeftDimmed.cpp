#include "support/QuenmiraSession.h"

#include "core/DailyCycleSettings.h"
#include "core/LearningModelConfiguration.h"
#include "dailycycle/ScheduleResolution.h"
#include "display/BaseTableJournal.h"
#include "display/DisplayScope.h"
#include "display/UniformDisplayDimmingController.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

// 23:30 lies inside the default Manual night, so the level stands still while a test runs.
QDateTime night()
{
    return QDateTime(QDate(2024, 5, 1), QTime(23, 30), QTimeZone::utc());
}

DisplayChannelScales nightScales()
{
    const ResolvedComfort resolved =
        ScheduleResolution::resolved(DailyCycleSettings::defaults(), night(), QTimeZone::utc(), false, {},
                                     LearningModelConfiguration::defaults(), std::nullopt);
    return DisplayChannelScales::forLevel(resolved.level.strength, resolved.level.warmth, DisplayEffectRangeSettings{});
}

// The journal's scope as an earlier version named it: the X display name as it was typed.
QString earlierScopeOf(const QString &display)
{
    QString scope = QSysInfo::machineHostName() + QLatin1Char('_') + display;
    scope.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return scope;
}

// A spelling of the test's X display: "N" in pattern becomes the display number of ":N".
QString spelled(const QString &pattern, const QString &display)
{
    return QString(pattern).replace(QLatin1Char('N'), display.mid(1));
}

QStringList journalFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("base-*.json")}, QDir::Files, QDir::Name);
}

// Where the application keeps its journal, whatever its environment.
QString journalFolder(const QuenmiraSession &s)
{
    return s.home.filePath(QStringLiteral(".local/state/quenmira/journal"));
}

// The environment of ssh, su and sudo: no runtime folder, no XDG base folders.
QProcessEnvironment withoutRuntimeFolder(QProcessEnvironment env)
{
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    return env;
}

// What another program's brightness per channel leaves (`xrandr --brightness f` gives f on every
// channel): the identity ramp with each channel scaled by its factor.
bool writeScaledIdentity(QuenmiraSession &s, double red, double green, double blue)
{
    for (const QuenmiraDisplay &d : connectedDisplays(*s.displays)) {
        const DisplayTransferTableReadResult current = DisplayTransferTable::read(*s.displays, d.id);
        if (!current.ok()
            || DisplayTransferTable::identity(current.table->size()).applyingChannelScales(red, green, blue).apply(*s.displays, d.id))
            return false;
    }
    return true;
}

// A journal file as an earlier version wrote it: the base alone, without the scalings written over it.
bool writeEarlierFile(const QString &folder, const QString &scope, const QuenmiraDisplay &display,
                      const DisplayTransferTable &base)
{
    const auto channel = [](const std::vector<float> &values) {
        QJsonArray a;
        for (float v : values)
            a.append(double(v));
        return a;
    };
    const QJsonObject o{{QStringLiteral("scope"), scope},
                        {QStringLiteral("displayID"), double(display.id)},
                        {QStringLiteral("hardwareIdentity"), display.hardwareIdentity()},
                        {QStringLiteral("red"), channel(base.red())},
                        {QStringLiteral("green"), channel(base.green())},
                        {QStringLiteral("blue"), channel(base.blue())}};
    QFile f(folder + QLatin1Char('/') + BaseTableJournal::fileNameFor(scope, display.id, display.hardwareIdentity()));
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) > 0;
}

// The start is over, tray included: the test may block on the process without holding up the tray's
// registration with the stand-in watcher, which this process serves.
bool started(const QuenmiraRun &run)
{
    return run.output.contains("The tray menu is published");
}

bool killNow(QuenmiraRun &run)
{
    ::kill(static_cast<pid_t>(run.process.processId()), SIGKILL);
    return waitForEnd(run.process) && run.process.exitStatus() == QProcess::CrashExit;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool terminate(QuenmiraRun &run)
{
    ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
    return waitForEnd(run.process) && run.process.exitStatus() == QProcess::NormalExit
        && run.process.exitCode() == 0;
}

// The seeded, non-identity ramps of the issue reports: `xrandr --gamma 1:0.9:0.8`.
bool seed(QuenmiraSession &s, std::vector<DisplayTransferTable> *seeded, QString *why)
{
    if (!s.ready(why))
        return false;
    if (!s.seedRamps(1, 0.9, 0.8)) {
        *why = QStringLiteral("could not seed the ramps");
        return false;
    }
    *seeded = s.ramps();
    s.writeSettings(true);
    s.setClock(night());
    return true;
}

} // namespace

// The real binary never leaves a screen dimmed: one copy per X display whatever its runtime
// folder, a runtime folder that others could reach is refused, links planted at its files are
// never followed, and being killed at any moment of its start is undone by the next start.
class TestNeverLeftDimmed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondCopyOnTheSameDisplayLeavesAtOnce_data()
    {
        QTest::addColumn<bool>("runtimeFolderUnset");
        QTest::newRow("different runtime folders") << false;
        QTest::newRow("no runtime folder") << true;
    }
    void secondCopyOnTheSameDisplayLeavesAtOnce()
    {
        QFETCH(bool, runtimeFolderUnset);
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();
        const auto dimmedOnce = [&] { return s.rampsAreScaled(seeded, scales.red, scales.green, scales.blue); };

        QTemporaryDir otherHome;
        QProcessEnvironment first = s.environment(), second = s.environment();
        if (runtimeFolderUnset) {
            first.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            second.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            first.insert(QStringLiteral("XDG_CACHE_HOME"), s.home.filePath(QStringLiteral("cache")));
            second.insert(QStringLiteral("XDG_CACHE_HOME"), otherHome.filePath(QStringLiteral("cache")));
        } else {
            second.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherHome.path());
        }

        s.run.start(first);
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedOnce(), s.output.constData(), kStepTimeoutMs);
        if (runtimeFolderUnset)
            QVERIFY2(s.output.contains("Keeping runtime files in the private folder"), s.output.constData());

        QuenmiraRun copy;
        copy.start(second);
        QVERIFY(waitForEnd(copy.process));
        QCOMPARE(copy.process.exitCode(), 0);
        QVERIFY2(copy.output.contains("Quenmira is already running in this session"), copy.output.constData());
        QVERIFY2(!copy.output.contains("UniformDisplayDimming"), copy.output.constData());
        // A table the copy had written would show now: the first copy waits at least a second
        // before it adopts another program's table, and writes nothing while it waits.
        QVERIFY2(dimmedOnce(), s.output.constData());

        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
    }

    // A link planted at a journal file's name is replaced, never written through; a journal or
    // runtime folder that others may write to is refused (and left as it is) for a private one.
    void plantedLinksAreNeverFollowed_data()
    {
        QTest::addColumn<bool>("worldWritable");
        QTest::newRow("private folders") << false;
        QTest::newRow("world-writable folders") << true;
    }
    void plantedLinksAreNeverFollowed()
    {
        QFETCH(bool, worldWritable);
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();

        const QString folder = journalFolder(s), runtime = s.runtimeFolder();
        for (const QString &f : {folder, runtime}) {
            QVERIFY(QDir().mkpath(f));
            QVERIFY(::chmod(QFile::encodeName(f).constData(), worldWritable ? 0777 : 0700) == 0);
        }
        QStringList links;
        for (const QuenmiraDisplay &d : connectedDisplays(*s.displays)) {
            const QString target = s.home.filePath(QStringLiteral("precious-%1").arg(d.id));
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
            f.close();
            const QString scope = DisplayScope(QSysInfo::machineHostName(), s.x.display()).name();
            links << folder + QLatin1Char('/') + BaseTableJournal::fileNameFor(scope, d.id, d.hardwareIdentity());
            QVERIFY(QFile::link(target, links.last()));
        }

        s.run.start(s.environment());
        QTRY_VERIFY2_WITH_TIMEOUT(s.rampsAreScaled(seeded, scales.red, scales.green, scales.blue), s.output.constData(), kStepTimeoutMs);
        if (worldWritable) {
            QVERIFY2(s.output.contains(QStringLiteral("Refusing the runtime folder %1: its permissions are 0777, not 0700")
                                           .arg(runtime).toUtf8()),
                     s.output.constData());
            QVERIFY2(s.output.contains("Keeping runtime files in the private folder"), s.output.constData());
            QVERIFY2(s.output.contains(
                         QStringLiteral("Refusing the folder %1 for saved base transfer tables: its permissions are 0777, not 0700")
                             .arg(folder).toUtf8()),
                     s.output.constData());
            QVERIFY2(s.output.contains("Keeping saved base transfer tables in"), s.output.constData());
            for (const QString &f : {folder, runtime})
                QCOMPARE(QFileInfo(f).permissions() & QFile::WriteOther, QFile::WriteOther); // not chmod'ed
            for (const QString &link : links)
                QVERIFY(QFileInfo(link).isSymLink()); // not touched either
        } else {
            for (const QString &link : links)
                QVERIFY(!QFileInfo(link).isSymLink() && QFileInfo(link).isFile()); // replaced by the journal
        }
        QVERIFY2(terminate(s.run), s.output.constData());
        for (const QuenmiraDisplay &d : connectedDisplays(*s.displays))
            QCOMPARE(contentOf(s.home.filePath(QStringLiteral("precious-%1").arg(d.id))), QByteArray("precious"));
        QCOMPARE(s.ramps(), seeded);
    }

    // Whatever spelling of the X display a copy ran under (screen number, "unix:"), the next copy
    // under another spelling finds the bases the killed one saved and gives them back.
    void killedUnderOneSpellingIsUndoneUnderAnother_data()
    {
        QTest::addColumn<QString>("killedUnder");
        QTest::addColumn<QString>("restartedUnder");
        QTest::newRow(":N, then :N.0") << QStringLiteral(":N") << QStringLiteral(":N.0");
        QTest::newRow(":N.0, then unix:N") << QStringLiteral(":N.0") << QStringLiteral("unix:N");
        QTest::newRow("unix:N, then :N.1") << QStringLiteral("unix:N") << QStringLiteral(":N.1");
        QTest::newRow("unix:N.1, then :N") << QStringLiteral("unix:N.1") << QStringLiteral(":N");
    }
    void killedUnderOneSpellingIsUndoneUnderAnother()
    {
        QFETCH(QString, killedUnder);
        QFETCH(QString, restartedUnder);
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();
        const auto dimmedOnce = [&] { return s.rampsAreScaled(seeded, scales.red, scales.green, scales.blue); };

        QProcessEnvironment env = s.environment();
        env.insert(QStringLiteral("DISPLAY"), spelled(killedUnder, s.x.display()));
        s.run.start(env);
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedOnce(), s.output.constData(), kStepTimeoutMs);
        ::kill(static_cast<pid_t>(s.process.processId()), SIGKILL);
        QVERIFY(waitForEnd(s.process));
        QVERIFY(dimmedOnce());

        env.insert(QStringLiteral("DISPLAY"), spelled(restartedUnder, s.x.display()));
        s.run.start(env);
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.count("Uniform dimming and warmth armed") == 2, s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.count("Restored the saved base transfer table") == 2, s.output.constData());
        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
        QCOMPARE(journalFiles(journalFolder(s)), QStringList());
    }

    // Bases saved by an earlier version, which kept its journal in the runtime folder, named it after
    // the display as it was typed and recorded no scalings, are given back under any spelling, and
    // their files do not outlive that.
    void journalOfAnEarlierSpellingIsFound_data()
    {
        QTest::addColumn<QString>("savedUnder");
        QTest::addColumn<QString>("startedUnder");
        QTest::newRow(":N.0, then :N") << QStringLiteral(":N.0") << QStringLiteral(":N");
        QTest::newRow("unix:N, then :N.0") << QStringLiteral("unix:N") << QStringLiteral(":N.0");
        QTest::newRow("unix:N.1, then unix:N") << QStringLiteral("unix:N.1") << QStringLiteral("unix:N");
    }
    void journalOfAnEarlierSpellingIsFound()
    {
        QFETCH(QString, savedUnder);
        QFETCH(QString, startedUnder);
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();

        // What a copy of the earlier version leaves when it is killed at night: its bases saved
        // under the display's spelling, the displays dimmed.
        const std::vector<QuenmiraDisplay> displays = connectedDisplays(*s.displays);
        QCOMPARE(displays.size(), seeded.size());
        QVERIFY(RuntimeFolder::open(s.runtimeFolder()));
        for (size_t i = 0; i < displays.size(); ++i) {
            QVERIFY(writeEarlierFile(s.runtimeFolder(), earlierScopeOf(spelled(savedUnder, s.x.display())), displays[i], seeded[i]));
            QVERIFY(!seeded[i].applyingChannelScales(scales.red, scales.green, scales.blue).apply(*s.displays, displays[i].id));
        }
        const QStringList earlierFiles = journalFiles(s.runtimeFolder());
        QCOMPARE(earlierFiles.size(), 2);

        QProcessEnvironment env = s.environment();
        env.insert(QStringLiteral("DISPLAY"), spelled(startedUnder, s.x.display()));
        s.run.start(env);
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.count("Uniform dimming and warmth armed") == 2, s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.count("Restored the saved base transfer table") == 2, s.output.constData());
        for (const QString &name : earlierFiles)
            QVERIFY2(!journalFiles(s.runtimeFolder()).contains(name), qPrintable(name));
        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
        QCOMPARE(journalFiles(s.runtimeFolder()), QStringList());
        QCOMPARE(journalFiles(journalFolder(s)), QStringList());
    }

    // Killed, then started again from another environment of the same user (ssh, su and sudo give
    // no runtime folder; a desktop session gives one): the new start finds the journal, dims the
    // displays once, and its quit gives the seeded ramps back exactly.
    void killedAndRestartedFromAnotherEnvironment_data()
    {
        QTest::addColumn<bool>("killedWithRuntimeFolder");
        QTest::newRow("runtime folder, then none") << true;
        QTest::newRow("none, then a runtime folder") << false;
    }
    void killedAndRestartedFromAnotherEnvironment()
    {
        QFETCH(bool, killedWithRuntimeFolder);
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();
        const auto dimmedOnce = [&] { return s.rampsAreScaled(seeded, scales.red, scales.green, scales.blue); };
        const QProcessEnvironment withFolder = s.environment(), withoutFolder = withoutRuntimeFolder(s.environment());

        s.run.start(killedWithRuntimeFolder ? withFolder : withoutFolder);
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedOnce(), s.output.constData(), kStepTimeoutMs);
        QVERIFY(killNow(s.run));
        QVERIFY(dimmedOnce());

        s.run.start(killedWithRuntimeFolder ? withoutFolder : withFolder);
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.count("Uniform dimming and warmth armed") == 2, s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.count("Restored the saved base transfer table") == 2, s.output.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedOnce(), s.output.constData(), kStepTimeoutMs); // faded in
        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
        QCOMPARE(journalFiles(journalFolder(s)), QStringList());
    }

    // After a kill, a table that another program (or a new X server) has put on the displays is not
    // taken for what the killed copy left: it survives the next start, with the effect off or on,
    // and that start's quit.
    void anotherProgramsTableAfterAKillStays_data()
    {
        QTest::addColumn<QList<double>>("base");    // factors per channel on the identity ramp
        QTest::addColumn<double>("other");          // another program's brightness, on every channel
        QTest::addColumn<bool>("newServer");
        QTest::addColumn<bool>("onAtRestart");
        const QList<double> warm{1, 0.9, 0.8}, identity{1, 1, 1};
        QTest::newRow("brightness 0.7 over a warm base, restarted off") << warm << 0.7 << false << false;
        QTest::newRow("brightness 0.8, restarted on") << identity << 0.8 << false << true;
        QTest::newRow("new X server with brightness 0.8, restarted off") << identity << 0.8 << true << false;
        QTest::newRow("new X server with brightness 0.8, restarted on") << identity << 0.8 << true << true;
    }
    void anotherProgramsTableAfterAKillStays()
    {
        QFETCH(QList<double>, base);
        QFETCH(double, other);
        QFETCH(bool, newServer);
        QFETCH(bool, onAtRestart);
        QuenmiraSession s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(writeScaledIdentity(s, base[0], base[1], base[2]));
        const std::vector<DisplayTransferTable> seeded = s.ramps();
        s.writeSettings(true);
        s.setClock(night());
        const DisplayChannelScales scales = nightScales();

        s.run.start(s.environment());
        QTRY_VERIFY2_WITH_TIMEOUT(s.rampsAreScaled(seeded, scales.red, scales.green, scales.blue), s.output.constData(), kStepTimeoutMs);
        QVERIFY(killNow(s.run));
        if (newServer) {
            s.displays.reset();
            QVERIFY2(s.x.restart(), qPrintable(s.x.error()));
            s.displays = std::make_unique<X11DisplayBackend>(s.x.display());
            QCOMPARE(connectedDisplays(*s.displays).size(), size_t(2));
        }
        QVERIFY(writeScaledIdentity(s, other, other, other));
        const std::vector<DisplayTransferTable> others = s.ramps();

        s.writeSettings(onAtRestart);
        s.run.start(s.environment());
        if (onAtRestart) {
            QTRY_VERIFY2_WITH_TIMEOUT(s.rampsAreScaled(others, scales.red, scales.green, scales.blue), s.output.constData(),
                                      kStepTimeoutMs);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(started(s.run), s.output.constData(), kStepTimeoutMs);
            QCOMPARE(s.ramps(), others);
        }
        QVERIFY2(!s.output.contains("which was still dimmed"), s.output.constData());
        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), others);
        QCOMPARE(journalFiles(journalFolder(s)), QStringList());
    }

    // A full state folder (a small tmpfs, filled) does not stop dimming: the journal goes to the
    // runtime folder, and a kill is undone by the next start. It needs mount, which only root has.
    void aFullStateFolderStillDims()
    {
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();
        const auto dimmedOnce = [&] { return s.rampsAreScaled(seeded, scales.red, scales.green, scales.blue); };

        const QString state = s.home.filePath(QStringLiteral(".local/state"));
        QVERIFY(QDir().mkpath(state));
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                        QStringLiteral("size=128k,mode=0700"), QStringLiteral("tmpfs"), state})
            != 0)
            QSKIP("A small tmpfs cannot be mounted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), state}); });
        {
            const int fd = ::open(QFile::encodeName(state + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            const QByteArray chunk(4096, 'x');
            while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
            }
            QCOMPARE(errno, ENOSPC);
            ::close(fd);
        }

        s.run.start(s.environment());
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedOnce(), s.output.constData(), kStepTimeoutMs);
        QVERIFY2(s.output.contains("Keeping saved base transfer tables in " + QFile::encodeName(s.runtimeFolder())),
                 s.output.constData());
        QCOMPARE(journalFiles(s.runtimeFolder()).size(), qsizetype(2));
        QVERIFY(killNow(s.run));

        s.run.start(s.environment());
        QTRY_VERIFY2_WITH_TIMEOUT(started(s.run), s.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedOnce(), s.output.constData(), kStepTimeoutMs);
        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
    }

    // Killed in the middle of a fade (a start at night fades in over two seconds), the next start
    // gives the seeded ramps back exactly.
    void killedInAFadeGivesTheRampsBack()
    {
        QuenmiraSession s;
        std::vector<DisplayTransferTable> seeded;
        QString why;
        QVERIFY2(seed(s, &seeded, &why), qPrintable(why));
        const DisplayChannelScales scales = nightScales();
        const auto inTheFade = [&] {
            const std::vector<DisplayTransferTable> tables = s.ramps();
            if (tables.size() != seeded.size())
                return false;
            for (size_t i = 0; i < tables.size(); ++i) {
                const DisplayTransferTable night = seeded[i].applyingChannelScales(scales.red, scales.green, scales.blue);
                if (!(tables[i].maximumAbsoluteDifference(seeded[i]) > kRampTolerance)
                    || !(tables[i].maximumAbsoluteDifference(night) > kRampTolerance))
                    return false;
            }
            return true;
        };
        s.run.start(s.environment());
        QVERIFY2(QTest::qWaitFor(inTheFade, kStepTimeoutMs), s.output.constData());
        QVERIFY(killNow(s.run));
        QVERIFY(inTheFade());

        s.writeSettings(false);
        s.run.start(s.environment());
        QTRY_VERIFY2_WITH_TIMEOUT(started(s.run), s.output.constData(), kStepTimeoutMs);
        QCOMPARE(s.ramps(), seeded);
        QVERIFY2(s.output.count("Restored the saved base transfer table") == 2, s.output.constData());
        QVERIFY2(terminate(s.run), s.output.constData());
        QCOMPARE(s.ramps(), seeded);
    }

    // At night, killed again and again at random moments of the first second after its start and
    // started again each time, then ended cleanly: the seeded ramps come back exactly. Two X
    // servers take half the kills each, side by side, to keep the run short.
    void killedAtAnyMomentOfItsStartNeverCompounds()
    {
        constexpr int kKillsPerServer = 50;
        const quint32 seedValue = qEnvironmentVariableIsSet("QUENMIRA_KILL_SEED")
            ? quint32(qEnvironmentVariableIntValue("QUENMIRA_KILL_SEED"))
            : QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u (set QUENMIRA_KILL_SEED to repeat)", seedValue);
        QRandomGenerator random(seedValue);

        struct Storm {
            QuenmiraSession session;
            std::vector<DisplayTransferTable> seeded;
            QTimer killTimer;
            int kills = 0;
            int exitsOfItsOwn = 0;
            QByteArray lastOutput;
        };
        std::vector<std::unique_ptr<Storm>> storms;
        for (int i = 0; i < 2; ++i) {
            auto storm = std::make_unique<Storm>();
            QString why;
            QVERIFY2(seed(storm->session, &storm->seeded, &why), qPrintable(why));
            storms.push_back(std::move(storm));
        }

        QElapsedTimer elapsed;
        elapsed.start();
        for (auto &stormPointer : storms) {
            Storm *storm = stormPointer.get();
            QProcess &process = storm->session.process;
            storm->killTimer.setSingleShot(true);
            QObject::connect(&storm->killTimer, &QTimer::timeout, &process, [storm, &process] {
                ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            });
            const auto startOnce = [storm, &random] {
                storm->session.run.start(storm->session.environment());
                storm->killTimer.start(int(random.bounded(1000)));
            };
            QObject::connect(&process, &QProcess::finished, &process,
                             [storm, &process, startOnce](int, QProcess::ExitStatus status) {
                                 storm->killTimer.stop();
                                 if (status == QProcess::CrashExit)
                                     ++storm->kills;
                                 else
                                     ++storm->exitsOfItsOwn, storm->lastOutput = storm->session.output;
                                 if (storm->kills < kKillsPerServer && storm->exitsOfItsOwn < 5)
                                     QTimer::singleShot(0, &process, startOnce);
                             });
            startOnce();
        }
        // Each kill and new start gets up to ten seconds, however busy the machine.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(storms.begin(), storms.end(),
                                             [](const auto &st) { return st->kills >= kKillsPerServer || st->exitsOfItsOwn >= 5; }),
                                 kKillsPerServer * 9600);
        for (auto &storm : storms) {
            QObject::disconnect(&storm->session.process, &QProcess::finished, nullptr, nullptr);
            QVERIFY2(storm->exitsOfItsOwn < 5, storm->lastOutput.constData());
        }
        qInfo("%d kills in %.1f s", 2 * kKillsPerServer, double(elapsed.elapsed()) / 1000);

        // The last start dims once from the seeded base, and its clean end gives it back exactly.
        const DisplayChannelScales scales = nightScales();
        for (auto &storm : storms) {
            QuenmiraSession &s = storm->session;
            QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
            s.run.start(s.environment());
            QTRY_VERIFY2_WITH_TIMEOUT(s.rampsAreScaled(storm->seeded, scales.red, scales.green, scales.blue),
                                      s.output.constData(), kStepTimeoutMs);
            QVERIFY2(terminate(s.run), s.output.constData());
            QCOMPARE(s.ramps(), storm->seeded);
        }
    }
};

QTEST_GUILESS_MAIN(TestNeverLeftDimmed)
#include "tst_NeverLeftDimmed.moc"
