/*
 * Runs the built quenmira binary on a private X server and session bus, drives it from outside
 * through quenmiractl and gdbus, and judges the result by exit codes, printed text and the ramps
 * read back from the X server. Session holds these surroundings; its start() lays down ramps,
 * settings and clock before the launch and then waits for the inbox token, on which the client
 * calls rely. Other tests run the programs alone, against a hand-made runtime folder or none.
 * Levels carry over from one command to the next, so the steps within a test depend on their
 * order.
 */
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"

#include "automation/AutomationCommand.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/RuntimeFolder.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

// In steps of a 16-bit ramp: a value that rounding moved by one step (1/65535) passes, one that is
// two steps off fails.
constexpr double kRampTolerance = 1.5 / 65535.0;

// What a finished program left behind. The default exit code of -1 stands for a program that did
// not start, ended abnormally or did not end in time, so it cannot be taken for one of the exit
// codes 0 to 3 that the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The real binary at 23:00 (manual mode: Warmth and Dimming 40 %) on a private X server and
// session bus, its runtime folder in a temporary home, local agent access as given.
int sessions = 0;

// Members are built in this order and destroyed in reverse: the tray connects to the bus above it,
// and the process goes before the home folder, the bus and the X server it uses. Call start()
// first and go on only if it returned true, as the other methods expect what it prepares.
struct Session {
    XvfbServer x{{QStringLiteral("800x600x24")}};
    PrivateDBus sessionBus{PrivateDBus::Kind::session};
    // One folder serves as home for the settings, the clock file and the runtime folder, so
    // nothing of the user's own setup is touched and it all goes with the session.
    QTemporaryDir home;
    // A tray, so that no window opens at launch.
    StandInStatusNotifierWatcher tray{sessionBus.connect(QStringLiteral("panel-%1").arg(++sessions))};
    // Null until start() has found the X server running; rampsShow() reads the ramps through it.
    std::unique_ptr<X11DisplayBackend> displays;
    ChildProcess process;
    // Standard output and error of the application in one text. It grows only while the test's
    // event loop runs, so tests wait for a line in it with the QTRY macros instead of looking
    // once.
    QByteArray output;

    QString folder() const { return home.filePath(QStringLiteral("quenmira/automation")); }

    // The surroundings of the client programs, with the real clock. The bus address makes gdbus
    // --session reach the private bus, and UTC makes the time written to the clock file mean 23:00
    // whatever zone the machine is in.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        return env;
    }

    // Prepares all that the application reads at launch, starts it and waits for its inbox. The
    // reason for a failure goes into why, which must be empty on entry: the first group of checks
    // reports through it, and a text left there would count as a failure.
    bool start(bool agentAccess, QString *why)
    {
        if (!x.isRunning())
            *why = x.error();
        else if (!sessionBus.isRunning())
            *why = sessionBus.error();
        else if (fakeTimeLibrary().isEmpty())
            *why = QStringLiteral("libfaketime is missing (scripts/install-deps.sh installs it)");
        if (!why->isEmpty())
            return false;
        // rampsShow() expects the identity ramp times the channel scales, so each display has to
        // start from identity. The table is read first only to learn its size; apply() gives back
        // an error, so a set result means that seeding failed.
        displays = std::make_unique<X11DisplayBackend>(x.display());
        for (const QuenmiraDisplay &d : connectedDisplays(*displays)) {
            const DisplayTransferTableReadResult current = DisplayTransferTable::read(*displays, d.id);
            if (!current.ok() || DisplayTransferTable::identity(current.table->size()).apply(*displays, d.id)) {
                *why = QStringLiteral("cannot seed the ramps");
                return false;
            }
        }
        const QString config = home.filePath(QStringLiteral("config/quenmira"));
        QDir().mkpath(config);
        {
            // The inner block ends this settings object before the application starts, so the test
            // does not keep a second one on the same file while the process runs.
            UserDefaults settings(config + QStringLiteral("/settings.json"));
            settings.setBool(QStringLiteral("app.isEnabled"), true);
            settings.setBool(QStringLiteral("automation.agentAccessEnabled"), agentAccess);
        }
        QFile clock(home.filePath(QStringLiteral("clock")));
        clock.open(QIODevice::WriteOnly);
        // The leading @ makes libfaketime take this as the starting time from which the clock runs
        // on; without it the time would stand still at 23:00:00.
        clock.write("@2024-05-01 23:00:00\n");
        clock.close();

        process.setProcessEnvironment(applicationEnvironmentAt23());
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before the start, so the first lines are collected too; tests look for launch
        // messages, and the failure text further down quotes them.
        QObject::connect(&process, &QProcess::readyRead, &process, [this] { output += process.readAll(); });
        process.start(builtExecutable(QStringLiteral("quenmira")), {});
        if (!process.waitForStarted()) {
            *why = QStringLiteral("quenmira did not start");
            return false;
        }
        // The token file is the sign that the inbox is set up, whether agent access is on or off.
        // The wait runs the event loop, so output keeps arriving and can be quoted if the file
        // does not appear.
        if (!QTest::qWaitFor([this] { return QFile::exists(folder() + QStringLiteral("/token")); }, kStepTimeoutMs)) {
            *why = QStringLiteral("the inbox did not start: ") + QString::fromLocal8Bit(output);
            return false;
        }
        return true;
    }

    // The application's environment, its wall clock at 23:00.
    QProcessEnvironment applicationEnvironmentAt23() const
    {
        // Preloading libfaketime shifts only the wall clock: the monotonic clock stays real, so
        // timers and timeouts keep their length. FAKETIME is removed because, if inherited, it
        // would take precedence over the clock file.
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), fakeTimeLibrary());
        env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), home.filePath(QStringLiteral("clock")));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.remove(QStringLiteral("FAKETIME"));
        return env;
    }

    // A method of the automation interface called with gdbus on the session's bus.
    Run gdbus(const QString &method, const QStringList &arguments = {}) const
    {
        // Gives back the tool's output as printed, in GVariant text: a returned string looks like
        // ('text',) and a method without results like ().
        QStringList command{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                            QStringLiteral("app.quenmira.Quenmira"), QStringLiteral("--object-path"),
                            QStringLiteral("/app/quenmira/Quenmira"), QStringLiteral("--method"),
                            QStringLiteral("app.quenmira.Quenmira.Automation.") + method};
        // The double dash ends gdbus's own options, so that an argument such as -10.0 in
        // AdjustLevel is taken as a value.
        if (!arguments.isEmpty())
            command << QStringLiteral("--") << arguments;
        return tool(QStringLiteral("gdbus"), command);
    }

    // Runs a program from the search path in the session's environment and waits for its end. One
    // that is still running at the time limit gives an empty Run, so its exit code of -1 fails the
    // caller's comparison.
    Run tool(const QString &program, const QStringList &arguments) const
    {
        ChildProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, arguments);
        // Waits by running the event loop instead of blocking in waitForFinished(), so the
        // application's output is still collected and objects living in this process can respond
        // while the tool runs.
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kStepTimeoutMs))
            return {};
        // A crash has no meaningful exit code and becomes -1. The texts are trimmed, so that
        // callers can compare with a line without its line feed.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

    // The titles of the X server's windows.
    QStringList windowTitles() const
    {
        // Walks the window tree over a connection of its own, opened and closed in each call, so a
        // result is a fresh picture. If the display cannot be opened the list is empty, just as
        // when no visible window has a title.
        QStringList titles;
        Display *display = XOpenDisplay(x.display().toLocal8Bit().constData());
        if (!display)
            return titles;
        // A std::function rather than a plain lambda, because the body calls itself by this name.
        // It catches titles and display by reference and lives no longer than this method.
        const std::function<void(Window)> visit = [&](Window window) {
            char *name = nullptr;
            // XFetchName fails for a window without a name; a name it does return belongs to the
            // caller and is released with XFree.
            if (XFetchName(display, window, &name) && name) {
                titles << QString::fromUtf8(name);
                XFree(name);
            }
            Window root = 0, parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, window, &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count; ++i) {
                    XWindowAttributes attributes;
                    // A window is viewable only when it and its ancestors are mapped, so below a
                    // hidden window nothing can count and the whole branch is skipped. A window
                    // that exists but is not shown therefore does not appear among the titles.
                    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                        visit(children[i]);
                }
                // The list is null for a window without children, and XFree must not be given
                // that.
                if (children)
                    XFree(children);
            }
        };
        for (int screen = 0; screen < ScreenCount(display); ++screen)
            visit(RootWindow(display, screen));
        XCloseDisplay(display);
        return titles;
    }

    // quenmiractl with the session's runtime folder; the event loop keeps running meanwhile.
    Run ctl(const QStringList &arguments) const
    {
        // Same waiting and same result as tool(), but for the client built with this program
        // instead of one found on the search path.
        ChildProcess p;
        p.setProcessEnvironment(environment());
        p.start(builtExecutable(QStringLiteral("quenmiractl")), arguments);
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kStepTimeoutMs))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

    // Every display shows the level (as channel scales on the identity ramp).
    bool rampsShow(double strength, double warmth) const
    {
        // One set of scales serves for all displays, while the expected table is built anew for
        // each at the size just read, since ramp sizes can differ. Strength is the dimming and
        // comes first: rampsShow(0.5, 0.25) is dimming 50 % and warmth 25 %.
        const DisplayChannelScales scales = DisplayChannelScales::forLevel(strength, warmth, DisplayEffectRangeSettings{});
        for (const QuenmiraDisplay &d : connectedDisplays(*displays)) {
            const DisplayTransferTableReadResult read = DisplayTransferTable::read(*displays, d.id);
            // A failed read counts as a mismatch, so a caller that waits simply tries again.
            if (!read.ok())
                return false;
            const DisplayTransferTable expected = DisplayTransferTable::identity(read.table->size())
                                                      .applyingChannelScales(scales.red, scales.green, scales.blue);
            // Written as a negated comparison so that a difference that is not a number also
            // counts as a mismatch; a plain greater-than would let it pass.
            if (!(read.table->maximumAbsoluteDifference(expected) <= kRampTolerance))
                return false;
        }
        return true;
    }

    // Runs before the members are destroyed, so the application has ended while its X server, bus
    // and home folder still exist. It also ends the process when a failed check leaves the test
    // early.
    ~Session()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kStepTimeoutMs);
        }
    }
};

// The root of the source tree comes from the environment. When the variable is not set the path
// starts at the file system's root, the file is not found there, and the caller's check on open()
// fails.
QString sourceFile(const QString &relative)
{
    return QString::fromLocal8Bit(qgetenv("QUENMIRA_SOURCE_DIR")) + QLatin1Char('/') + relative;
}

// The fenced blocks of a Markdown text with the given language tag.
QStringList fencedBlocks(const QString &markdown, const QString &language)
{
    // The tag must be followed by a line end, so "sh" does not match a block tagged "shell". The
    // lazy group stops at the first closing fence: a block with the one line "quenmiractl status"
    // gives "quenmiractl status\n". The language goes into the pattern as it stands, so it must be
    // a plain word.
    QStringList blocks;
    const QRegularExpression fence(QStringLiteral("^```%1\\n(.*?)^```").arg(language),
                                   QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = fence.globalMatch(markdown); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

// The methods of the automation interface in an introspection text: "Name(in s name, out s x)".
QStringList automationMethods(const QByteArray &xml)
{
    // Reads the XML as a stream, collecting arguments between a method's start and end and writing
    // the method out at its end. Two descriptions can then be compared as lists of signatures,
    // whatever their layout, comments or other interfaces.
    QStringList methods;
    QXmlStreamReader reader(xml);
    bool inInterface = false;
    QString current;
    QStringList arguments;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface"))
            inInterface = reader.attributes().value(QStringLiteral("name")) == QLatin1String("app.quenmira.Quenmira.Automation");
        else if (reader.isEndElement() && reader.name() == QLatin1String("interface"))
            inInterface = false;
        // Methods of other interfaces in the same text, such as the standard introspection one,
        // must not enter the list.
        if (!inInterface)
            continue;
        if (reader.isStartElement() && reader.name() == QLatin1String("method")) {
            current = reader.attributes().value(QStringLiteral("name")).toString();
            // Cleared at each method's start, or a method would carry the arguments of the one
            // before it.
            arguments.clear();
        } else if (reader.isStartElement() && reader.name() == QLatin1String("arg")) {
            const auto a = reader.attributes();
            // The introspection format lets a method argument leave out its direction, which then
            // means "in". Filling it in makes a description that spells it out equal to one that
            // does not.
            arguments << QStringLiteral("%1 %2 %3").arg(a.value(QStringLiteral("direction")).isEmpty()
                                                            ? QStringLiteral("in")
                                                            : a.value(QStringLiteral("direction")).toString(),
                                                        a.value(QStringLiteral("type")).toString(),
                                                        a.value(QStringLiteral("name")).toString());
        } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
            methods << current + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    }
    // Sorted because the running service may list its methods in another order than the file does.
    methods.sort();
    return methods;
}

} // namespace

// quenmiractl and the automation inbox against the running application.
class TestAutomationOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows with an empty text ask only for exit code 2 and some message; the others also fix the
    // sentence the user reads.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says"); // part of the message; empty: any
        QTest::newRow("nothing") << QStringList{} << QString();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("brighter")} << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour"), QStringLiteral("status")} << QString();
        QTest::newRow("bad mode") << QStringList{QStringLiteral("mode"), QStringLiteral("Manual")} << QString();
        QTest::newRow("bad effect") << QStringList{QStringLiteral("set"), QStringLiteral("red"), QStringLiteral("5")}
                                    << QString();
        QTest::newRow("not a number") << QStringList{QStringLiteral("set"), QStringLiteral("warmth"), QStringLiteral("lots")}
                                      << QString();
        // Qt's own conversion from text accepts "inf" as a double, so this row needs more than a
        // successful conversion to be refused.
        QTest::newRow("infinite") << QStringList{QStringLiteral("adjust"), QStringLiteral("warmth"), QStringLiteral("inf")}
                                  << QString();
        const QString pauseRange = QStringLiteral("The pause is a whole number of minutes, from 1 to 1440.");
        QTest::newRow("fractional minutes") << QStringList{QStringLiteral("pause"), QStringLiteral("2.5")} << pauseRange;
        QTest::newRow("pause 0") << QStringList{QStringLiteral("pause"), QStringLiteral("0")} << pauseRange;
        QTest::newRow("pause -1") << QStringList{QStringLiteral("pause"), QStringLiteral("-1")} << pauseRange;
        QTest::newRow("pause 1441") << QStringList{QStringLiteral("pause"), QStringLiteral("1441")} << pauseRange;
        QTest::newRow("extra argument") << QStringList{QStringLiteral("on"), QStringLiteral("now")} << QString();
        const QString timeoutRange = QStringLiteral("The timeout is a number of seconds, from 0.001 to 86400 (one day).");
        // The two ends of the range: 0 and 0.0001 s (a tenth of a millisecond) lie below 0.001,
        // and 100000 s further down lies above 86400.
        QTest::newRow("timeout 0") << QStringList{QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("status")}
                                   << timeoutRange;
        QTest::newRow("timeout below a millisecond")
            << QStringList{QStringLiteral("--timeout"), QStringLiteral("0.0001"), QStringLiteral("status")} << timeoutRange;
        QTest::newRow("timeout 100000")
            << QStringList{QStringLiteral("--timeout"), QStringLiteral("100000"), QStringLiteral("status")} << timeoutRange;

        // Malformed numbers, in every place a number goes. Those that begin like an option are
        // refused as options.
        const QString level = QStringLiteral("The level is a number of percent, for example 35.");
        const QString change = QStringLiteral("The change is a number of percentage points, for example +10 or -5.");
        // Many of these are near misses that a lenient parser would take: 1e1 would be 10, 0x5
        // would be 5, and 1,000 or 2,5 depend on the locale. 1e400 is too large for a double, and
        // the entry without characters is an argument that is present but empty.
        const QStringList malformed{QStringLiteral("++5"), QStringLiteral("+-5"), QStringLiteral("+ 5"),
                                    QStringLiteral(" 5"),  QStringLiteral("5 "),  QStringLiteral("0x5"),
                                    QStringLiteral("1e1"), QStringLiteral("1,000"), QStringLiteral("2,5"),
                                    QStringLiteral("5%%"), QStringLiteral("%"),   QStringLiteral("."),
                                    QStringLiteral("+"),   QStringLiteral(""),    QStringLiteral("5-"),
                                    QStringLiteral("nan"), QStringLiteral("1e400"),
                                    QStringLiteral("\u0665"), // an Arabic-Indic digit five
                                    QStringLiteral("-+5"), QStringLiteral("--5")};
        for (const QString &text : malformed) {
            // True for "-+5" and "--5". The command line parser meets these before the number
            // does, so the message is about options and the sentence on the range cannot be
            // expected.
            const bool optionLike = text.startsWith(QLatin1Char('-'));
            // The brackets make spaces visible in the row's name and keep the empty text from
            // vanishing: it shows as [].
            const QString shown = QLatin1Char('[') + text + QLatin1Char(']');
            // The text is passed as an argument of the format, not as part of it, so the percent
            // signs in "5%%" and "%" reach the row's name unchanged.
            QTest::addRow("set warmth %s", qUtf8Printable(shown))
                << QStringList{QStringLiteral("set"), QStringLiteral("warmth"), text} << (optionLike ? QString() : level);
            QTest::addRow("adjust warmth %s", qUtf8Printable(shown))
                << QStringList{QStringLiteral("adjust"), QStringLiteral("warmth"), text}
                << (optionLike ? QString() : change);
            QTest::addRow("pause %s", qUtf8Printable(shown))
                << QStringList{QStringLiteral("pause"), text} << (optionLike ? QString() : pauseRange);
            QTest::addRow("--timeout %s", qUtf8Printable(shown))
                << QStringList{QStringLiteral("--timeout"), text, QStringLiteral("status")}
                << (optionLike ? QString() : timeoutRange);
        }
        // Forms that pass as a level or a timeout but not as a count of minutes: even 2.0, whole
        // in value, is refused for its decimal point.
        for (const QString &text : {QStringLiteral("5."), QStringLiteral("2.0"), QStringLiteral("5%")})
            QTest::addRow("pause [%s]", qUtf8Printable(text)) << QStringList{QStringLiteral("pause"), text} << pauseRange;
    }

    // The forms of numbers quenmiractl takes, and the value each puts into the request.
    void acceptedNumbers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("key"); // empty: the request is sent, whatever it holds
        QTest::addColumn<double>("value");
        // set takes a level and writes it as "percent", adjust takes a signed change and writes it
        // as "percentagePoints"; the two helpers keep rows and keys in step.
        const auto set = [](const QString &text) { return QStringList{QStringLiteral("set"), QStringLiteral("warmth"), text}; };
        const auto adjust = [](const QString &text) {
            return QStringList{QStringLiteral("adjust"), QStringLiteral("dimming"), text};
        };
        const QString percent = QStringLiteral("percent");
        const QString points = QStringLiteral("percentagePoints");
        QTest::newRow("set 35") << set(QStringLiteral("35")) << percent << 35.0;
        QTest::newRow("set 35%") << set(QStringLiteral("35%")) << percent << 35.0;
        QTest::newRow("set 2.5") << set(QStringLiteral("2.5")) << percent << 2.5;
        QTest::newRow("set .5") << set(QStringLiteral(".5")) << percent << 0.5;
        QTest::newRow("set 5.") << set(QStringLiteral("5.")) << percent << 5.0;
        QTest::newRow("set 05") << set(QStringLiteral("05")) << percent << 5.0;
        QTest::newRow("adjust +5") << adjust(QStringLiteral("+5")) << points << 5.0;
        QTest::newRow("adjust +5%") << adjust(QStringLiteral("+5%")) << points << 5.0;
        QTest::newRow("adjust +.5") << adjust(QStringLiteral("+.5")) << points << 0.5;
        QTest::newRow("adjust -5") << adjust(QStringLiteral("-5")) << points << -5.0;
        QTest::newRow("adjust -.5") << adjust(QStringLiteral("-.5")) << points << -0.5;
        // U+2212 is the typographic minus sign, as pasted from formatted text. It has to count
        // like a hyphen, so the request holds -5.
        QTest::newRow("adjust \u2212" "5") << adjust(QStringLiteral("\u2212" "5")) << points << -5.0;
        QTest::newRow("pause 30") << QStringList{QStringLiteral("pause"), QStringLiteral("30")} << QStringLiteral("minutes")
                                  << 30.0;
        QTest::newRow("pause +30") << QStringList{QStringLiteral("pause"), QStringLiteral("+30")}
                                   << QStringLiteral("minutes") << 30.0;
        // The timeout is the client's own waiting time, so there is no value to look up. That a
        // request is written at all shows that the number was accepted.
        QTest::newRow("timeout 20.") << QStringList{QStringLiteral("--timeout"), QStringLiteral("20."), QStringLiteral("status")}
                                     << QString() << 0.0;
        QTest::newRow("timeout +20") << QStringList{QStringLiteral("--timeout"), QStringLiteral("+20"), QStringLiteral("status")}
                                     << QString() << 0.0;
    }

    // Builds a private folder with a token by hand, which is enough for the client to write its
    // request and wait. The test reads the request from the folder while the client waits, then
    // kills it.
    void acceptedNumbers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, key);
        QFETCH(double, value);
        // An inbox that nobody answers: the request is read from the folder.
        QTemporaryDir runtime;
        const QString folder = runtime.filePath(QStringLiteral("quenmira/automation"));
        QVERIFY(QDir().mkpath(folder));
        // mkpath() leaves the mode to the process's umask, and the client refuses a folder that
        // others can enter, as the shared folder case of notRunning() shows. The mode is therefore
        // set explicitly.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        QFile token(folder + QStringLiteral("/token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("a-token\n");
        token.close();
        QVERIFY(token.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        ChildProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p.setProcessEnvironment(env);
        // Gives the client a long wait, so that it is still there when the request is read; the
        // rows with a timeout of their own also use 20 s. A passing run does not take that long,
        // because the client is killed once the request is read.
        if (!arguments.contains(QStringLiteral("--timeout")))
            arguments = QStringList{QStringLiteral("--timeout"), QStringLiteral("20")} + arguments;
        p.start(builtExecutable(QStringLiteral("quenmiractl")), arguments);
        // Lists the folder anew at each call, as the wait below polls it.
        const auto requests = [&] { return QDir(folder).entryList({QStringLiteral("*.request.json")}, QDir::Files); };
        // Also ends when the client has ended, so a refused argument shows up at once, with the
        // client's own error text in the next check, instead of after the full time limit.
        QTRY_VERIFY2_WITH_TIMEOUT(requests().size() == 1 || p.state() == QProcess::NotRunning,
                                  "no request", kStepTimeoutMs);
        // Still going: a client that wrote its request before the event loop took its start note
        // is still "Starting".
        QVERIFY2(p.state() != QProcess::NotRunning, p.readAllStandardError().constData());
        // There is a first entry here: the client is still running, so the wait can only have
        // ended on the one request.
        QFile request(folder + QLatin1Char('/') + requests().constFirst());
        QVERIFY(request.open(QIODevice::ReadOnly));
        // Read before the client is stopped, because a client that gives up takes its request
        // back.
        const QJsonObject json = QJsonDocument::fromJson(request.readAll()).object();
        p.kill();
        QVERIFY(waitForEnd(p));
        // A missing key reads as 0, and no row that names a key expects 0, so a request without
        // the key fails too.
        if (!key.isEmpty())
            QCOMPARE(json.value(key).toDouble(), value);
    }

    // Every argument quenmiractl cannot use is a usage error (exit 2), before anything is sent.
    void usageErrors()
    {
        // Exit code 2 sets a wrong command line apart from the other failures tested here: 1 is a
        // request that Quenmira refused, 3 is no Quenmira to answer.
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        ChildProcess p;
        p.start(builtExecutable(QStringLiteral("quenmiractl")), arguments);
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Checked separately, since the rows with an empty expectation would also match an empty
        // error output.
        QVERIFY(!err.isEmpty());
        QVERIFY2(err.contains(says), qPrintable(err));
    }

    // One process object is used for both starts; that works because waitForEnd() has seen the
    // first one finish before the second begins.
    void helpAndVersion()
    {
        ChildProcess p;
        p.start(builtExecutable(QStringLiteral("quenmiractl")), {QStringLiteral("--help")});
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray help = p.readAllStandardOutput();
        QVERIFY(help.contains("adjust warmth|dimming POINTS"));
        p.start(builtExecutable(QStringLiteral("quenmiractl")), {QStringLiteral("--version")});
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("quenmiractl " QUENMIRA_VERSION));
    }

    // Help names the program as people type it, whatever path started it, and --help-all prints the
    // same help: neither starts anything, and neither needs a display.
    void helpNamesTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("usage");
        const QString application = QStringLiteral("Usage: quenmira [options]");
        const QString client = QStringLiteral("Usage: quenmiractl [options] command [arguments]");
        QTest::newRow("quenmira --help") << QStringLiteral("quenmira") << QStringLiteral("--help") << application;
        QTest::newRow("quenmira --help-all") << QStringLiteral("quenmira") << QStringLiteral("--help-all") << application;
        QTest::newRow("quenmira -h") << QStringLiteral("quenmira") << QStringLiteral("-h") << application;
        QTest::newRow("quenmiractl --help") << QStringLiteral("quenmiractl") << QStringLiteral("--help") << client;
        QTest::newRow("quenmiractl --help-all") << QStringLiteral("quenmiractl") << QStringLiteral("--help-all") << client;
    }

    // Compares the complete output with that of --help, so -h and --help-all may not add or leave
    // out a line. For the --help rows this only shows that two runs print the same.
    void helpNamesTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QFETCH(QString, usage);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these an attempt to open a window system connection has nothing to connect to.
        // The platform variable goes as well, because a value such as "offscreen" would let a
        // graphical application start without a display and hide the difference.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        const auto run = [&](const QString &option) -> Run {
            ChildProcess p;
            p.setProcessEnvironment(env);
            p.start(builtExecutable(program), {option});
            if (!waitForEnd(p))
                return {};
            // Left untrimmed, unlike in Session, so that the comparison of two help texts covers
            // their line ends too.
            return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                    QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
        };
        const Run r = run(argument);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.out.section(QLatin1Char('\n'), 0, 0), usage);
        QVERIFY2(r.out.contains(QStringLiteral("--version")), qPrintable(r.out));
        QCOMPARE(r.out, run(QStringLiteral("--help")).out);
    }

    // One session goes through all commands, and each step starts from the levels the one before
    // left: dimming and warmth 40/40, then 50/40, then 50/25, which the pause hides and resume
    // brings back.
    void commandsChangeTheRunningApplication()
    {
        Session s;
        QString why;
        QVERIFY2(s.start(true, &why), qPrintable(why));
        // The level has to be reached before status is asked: its text gives the levels in effect,
        // as the zeros during the pause below show, so an earlier question could name other
        // numbers.
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.4, 0.4), kStepTimeoutMs);

        Run r = s.ctl({QStringLiteral("status")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Quenmira is on in manual mode. Warmth is 40 percent and dimming is 40 percent."));
        // The pattern matches requests and replies alike, while the token has no such ending. An
        // empty list means that both files of the exchange are gone.
        QVERIFY(QDir(s.folder()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty()); // reply removed

        r = s.ctl({QStringLiteral("off")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Quenmira is off."));
        // Looked at once, without waiting: when the client has exited, the ramps must already be
        // back at identity. Turning on again and resuming are polled instead.
        QVERIFY(s.rampsShow(0, 0)); // removed at once
        r = s.ctl({QStringLiteral("on")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("Quenmira is on in manual mode.")), qPrintable(r.out));
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.4, 0.4), kStepTimeoutMs);

        // Set and adjust apply at once; a negative change is not taken for an option.
        r = s.ctl({QStringLiteral("set"), QStringLiteral("dimming"), QStringLiteral("50")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Quenmira is on in manual mode. Warmth is 40 percent and dimming is 50 percent."));
        QVERIFY(s.rampsShow(0.5, 0.4));
        r = s.ctl({QStringLiteral("adjust"), QStringLiteral("warmth"), QStringLiteral("-15")});
        QCOMPARE(r.exitCode, 0);
        // 40 percent less 15 points is 25; dimming stays at the 50 set just before.
        QVERIFY(s.rampsShow(0.5, 0.25));

        r = s.ctl({QStringLiteral("--json"), QStringLiteral("pause"), QStringLiteral("10")});
        QCOMPARE(r.exitCode, 0);
        // With --json the client prints the reply itself, so its output must parse as a complete
        // response. The checks then go through the typed fields rather than the text.
        const std::optional<QuenmiraAutomationResponse> reply = QuenmiraAutomationResponse::fromJsonText(r.out.toUtf8());
        QVERIFY2(reply.has_value(), qPrintable(r.out));
        QVERIFY(reply->success);
        QVERIFY(reply->status->effectsSuppressed);
        QCOMPARE(reply->status->suppressionReason, std::optional(QStringLiteral("Paused \u00b7 10 min left")));
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0, 0), kStepTimeoutMs); // faded out
        // In text the pause is told after the summary, which alone says only that the levels are 0.
        r = s.ctl({QStringLiteral("status")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Quenmira is on in manual mode. Warmth is 0 percent and dimming is 0 percent.\n"
                                       "Paused \u00b7 10 min left"));
        // A second pause replaces the first and does not add to it, so the remaining time reads 10
        // minutes again, not 20. The section from 1 on is everything after the summary line.
        r = s.ctl({QStringLiteral("pause"), QStringLiteral("10")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.section(QLatin1Char('\n'), 1), QStringLiteral("Paused \u00b7 10 min left"));

        // Refused while paused: exit 1 and the reason on standard error.
        r = s.ctl({QStringLiteral("set"), QStringLiteral("warmth"), QStringLiteral("10")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("Quenmira effects are currently suppressed: Paused \u00b7 10 min left."));
        QVERIFY(r.out.isEmpty());
        r = s.ctl({QStringLiteral("resume")});
        QCOMPARE(r.exitCode, 0);
        // The levels from before the pause return, with warmth at 25: the refused command to set
        // it to 10 has left no trace.
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.5, 0.25), kStepTimeoutMs);

        // A wrong token in the file (Quenmira keeps the one it read at start).
        QFile token(s.folder() + QStringLiteral("/token"));
        QVERIFY(token.open(QIODevice::ReadOnly));
        // Kept for two uses: it is written back after this step, and it fills the placeholders in
        // the document's JSON examples further down.
        const QByteArray original = token.readAll();
        token.close();
        QVERIFY(token.open(QIODevice::WriteOnly | QIODevice::Truncate));
        token.write("not-the-token\n");
        token.close();
        r = s.ctl({QStringLiteral("off")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("The local automation token is invalid.")), qPrintable(r.err));
        // The refused command was "off", so unchanged ramps show that it was not carried out
        // before the token was checked.
        QVERIFY(s.rampsShow(0.5, 0.25));
        QVERIFY(token.open(QIODevice::WriteOnly | QIODevice::Truncate));
        token.write(original);
        token.close();

        // The examples of the agent-skill document run as written.
        QFile skill(sourceFile(QStringLiteral("resources/automation/Quenmira-Agent-SKILL.md")));
        QVERIFY(skill.open(QIODevice::ReadOnly));
        const QString markdown = QString::fromUtf8(skill.readAll());
        const QStringList shell = fencedBlocks(markdown, QStringLiteral("sh"));
        // Without this a document whose shell blocks were renamed or removed would pass with
        // nothing run.
        QVERIFY(!shell.isEmpty());
        // Each non-empty line has to be one plain quenmiractl command. Words are split at spaces
        // without shell rules, so quotes, comments or pipes in the document would fail here.
        for (const QString &block : shell) {
            for (const QString &line : block.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                QCOMPARE(words.takeFirst(), QStringLiteral("quenmiractl"));
                r = s.ctl(words);
                QVERIFY2(r.exitCode == 0, qPrintable(line + QStringLiteral(": ") + r.err));
            }
        }
        const QStringList json = fencedBlocks(markdown, QStringLiteral("json"));
        int requests = 0;
        // Taken by value because the placeholders are replaced in it. The token is trimmed, since
        // its file may end with a line feed, which would break the JSON string.
        for (QString block : json) {
            block.replace(QStringLiteral("<contents of the token file>"), QString::fromUtf8(original.trimmed()));
            block.replace(QStringLiteral("<token>"), QString::fromUtf8(original.trimmed()));
            const QByteArray text = block.toUtf8();
            // A block that parses as a request is sent and must succeed. Whatever does not must at
            // least parse as a response, so no JSON example in the document can go stale
            // unnoticed.
            if (const auto request = QuenmiraAutomationRequest::fromJsonText(text)) {
                // Moved into place the way the document says, and answered.
                const QString id = canonicalUpperText(request->id);
                // Written under a name that does not end in .request.json and then renamed within
                // the folder, which happens in one step, so a complete request appears under the
                // final name. That name is built from the request's id in upper case, and the
                // reply is expected under the same id.
                QFile temp(s.folder() + QStringLiteral("/.example"));
                QVERIFY(temp.open(QIODevice::WriteOnly));
                temp.write(text);
                temp.close();
                QVERIFY(QFile::rename(temp.fileName(), s.folder() + QLatin1Char('/') + id + QStringLiteral(".request.json")));
                const QString replyPath = s.folder() + QLatin1Char('/') + id + QStringLiteral(".response.json");
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(replyPath), kStepTimeoutMs);
                QFile replyFile(replyPath);
                QVERIFY(replyFile.open(QIODevice::ReadOnly));
                const auto answer = QuenmiraAutomationResponse::fromJsonText(replyFile.readAll());
                QVERIFY2(answer && answer->success, qPrintable(block));
                QCOMPARE(answer->id, request->id);
                // The test stands in for the client here and clears the reply away as the client
                // does. Left in place, it would pass for the answer to a later example with the
                // same id.
                QFile::remove(replyPath);
                ++requests;
            } else {
                QVERIFY2(QuenmiraAutomationResponse::fromJsonText(text).has_value(), qPrintable(block));
            }
        }
        // Makes sure that the document held at least one request, as the loop alone would also
        // pass with responses only.
        QVERIFY(requests > 0);

        // Gone: no reply in time, exit 3, and the request is taken back.
        s.process.kill();
        QVERIFY(waitForEnd(s.process));
        // The killed process had no chance to clean up, so folder and token are still there. The
        // client therefore sends its request and has to wait out its 0.3 s, unlike in
        // notRunning(), where the folder itself is missing or refused.
        r = s.ctl({QStringLiteral("--timeout"), QStringLiteral("0.3"), QStringLiteral("pause"), QStringLiteral("5")});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(QStringLiteral("Quenmira is not running, or its automation inbox is off.")), qPrintable(r.err));
        QVERIFY(QDir(s.folder()).entryList({QStringLiteral("*.request.json")}, QDir::Files).isEmpty());
    }

    // The token file exists with access off too, as start() waits for it. The client gets as far
    // as a reply, and exit code 1 shows that the refusal came from the application.
    void accessOffIsExplained()
    {
        Session s;
        QString why;
        QVERIFY2(s.start(false, &why), qPrintable(why));
        const Run r = s.ctl({QStringLiteral("off")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("Local agent access is turned off in Advanced Settings \u2192 Automation.")),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("Automation tab")));
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.4, 0.4), kStepTimeoutMs); // still on
    }

    // The seven intents over the session bus, without a token and with local agent access off.
    void intentsOnTheSessionBus()
    {
        // The levels carry through the steps here as well: dimming and warmth start at 40/40,
        // become 80/40 and then 80/30, and are back after the pause.
        Session s;
        QString why;
        QVERIFY2(s.start(false, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.4, 0.4), kStepTimeoutMs);

        Run r = s.gdbus(QStringLiteral("GetStatus"));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("('Quenmira is on in manual mode. Warmth is 40 percent and dimming is 40 percent.',)"));

        QCOMPARE(s.gdbus(QStringLiteral("SetPower"), {QStringLiteral("off")}).out, QStringLiteral("()"));
        QVERIFY(s.rampsShow(0, 0));
        QCOMPARE(s.gdbus(QStringLiteral("SetMode"), {QStringLiteral("automatic")}).exitCode, 0);
        // The mode can be changed while Quenmira is off without turning it on. The next call
        // returns to manual mode, so that the 40 percent expected after power on do not depend on
        // the automatic schedule.
        QCOMPARE(s.gdbus(QStringLiteral("GetStatus")).out, QStringLiteral("('Quenmira is off.',)"));
        QCOMPARE(s.gdbus(QStringLiteral("SetMode"), {QStringLiteral("manual")}).exitCode, 0);
        QCOMPARE(s.gdbus(QStringLiteral("SetPower"), {QStringLiteral("on")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.4, 0.4), kStepTimeoutMs);

        QCOMPARE(s.gdbus(QStringLiteral("SetLevel"), {QStringLiteral("dimming"), QStringLiteral("100.0")}).exitCode, 0);
        QVERIFY(s.rampsShow(0.8, 0.4)); // clamped to 80 %
        QCOMPARE(s.gdbus(QStringLiteral("AdjustLevel"), {QStringLiteral("warmth"), QStringLiteral("-10.0")}).exitCode, 0);
        QVERIFY(s.rampsShow(0.8, 0.3));

        QCOMPARE(s.gdbus(QStringLiteral("Pause"), {QStringLiteral("10")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0, 0), kStepTimeoutMs);
        r = s.gdbus(QStringLiteral("SetLevel"), {QStringLiteral("warmth"), QStringLiteral("20.0")});
        // gdbus reports a D-Bus error through a non-zero exit code and prints the error's name
        // before its message, so one text checks both.
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(QStringLiteral("app.quenmira.Quenmira.Error.EffectsSuppressed: Quenmira effects are "
                                               "currently suppressed: Paused \u00b7 10 min left.")),
                 qPrintable(r.err));
        r = s.gdbus(QStringLiteral("Pause"), {QStringLiteral("0")});
        QVERIFY2(r.err.contains(QStringLiteral("app.quenmira.Quenmira.Error.InvalidValue: Pause duration must be between "
                                               "1 and 1440 minutes.")),
                 qPrintable(r.err));
        QCOMPARE(s.gdbus(QStringLiteral("Resume")).exitCode, 0);
        // Warmth is at 30 again, so the value of 20 sent during the pause was dropped and not kept
        // for later.
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.8, 0.3), kStepTimeoutMs);

        // A value outside an enumeration is an invalid argument; nothing changes.
        for (const auto &[method, arguments] :
             {std::pair{QStringLiteral("SetPower"), QStringList{QStringLiteral("On")}},
              std::pair{QStringLiteral("SetMode"), QStringList{QStringLiteral("night")}},
              std::pair{QStringLiteral("AdjustLevel"), QStringList{QStringLiteral("brightness"), QStringLiteral("5.0")}}}) {
            // "On" differs from the accepted "on" only by its capital letter, so the values are
            // matched exactly.
            r = s.gdbus(method, arguments);
            QVERIFY(r.exitCode != 0);
            QVERIFY2(r.err.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")), qPrintable(r.err));
        }
        QVERIFY(s.rampsShow(0.8, 0.3));

        // The running service describes exactly the interface of the repository's file.
        r = s.tool(QStringLiteral("gdbus"), {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                             QStringLiteral("app.quenmira.Quenmira"), QStringLiteral("--object-path"),
                                             QStringLiteral("/app/quenmira/Quenmira"), QStringLiteral("--xml")});
        QCOMPARE(r.exitCode, 0);
        QFile file(sourceFile(QStringLiteral("src/automation/app.quenmira.Quenmira.Automation.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList introspected = automationMethods(r.out.toUtf8());
        // Whole signatures are compared, so a changed type, direction or argument name fails just
        // as a missing method does.
        QCOMPARE(introspected, automationMethods(file.readAll()));

        // Every operation reaches Quenmira through both doors: a command of quenmiractl and its
        // method here. The interface has no other method but OpenAdvancedSettings.
        QStringList names;
        // Cuts each signature at its bracket, leaving the bare method name.
        for (const QString &method : introspected)
            names << method.section(QLatin1Char('('), 0, 0);
        QStringList expected{QStringLiteral("OpenAdvancedSettings")};
        // The table of operations drives both checks, so an operation added there without its bus
        // method or without its client command fails by name. The comparison after the loop covers
        // the other direction, a method that belongs to no operation.
        for (const QuenmiraAutomationOperationRow &row : automationOperationRows) {
            const QString operation = row.rawString.toString();
            const QString method = row.dbusMethod.toString();
            QVERIFY2(names.contains(method),
                     qPrintable(QStringLiteral("%1: the running program has no method %2").arg(operation, method)));
            QVERIFY2(std::ranges::any_of(automationCommands(),
                                         [&](const AutomationCommand &c) { return c.operation == row.operation; }),
                     qPrintable(QStringLiteral("%1: quenmiractl has no command for it").arg(operation)));
            expected << method;
        }
        expected.sort();
        QCOMPARE(names, expected);
    }

    // Starting it again asks the running one to open Advanced Settings and leaves.
    void secondStartOpensAdvancedSettings()
    {
        Session s;
        QString why;
        QVERIFY2(s.start(true, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(s.rampsShow(0.4, 0.4), kStepTimeoutMs);
        // The window must not be there yet, or finding its title later would prove nothing about
        // the second start.
        QVERIFY(!s.windowTitles().contains(QStringLiteral("Advanced Settings")));

        ChildProcess second;
        // The second start needs the same display, bus and home as the first to find it running.
        second.setProcessEnvironment(s.applicationEnvironmentAt23());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kStepTimeoutMs));
        const QByteArray out = second.readAll();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(out.contains("Asked the running Quenmira to open Advanced Settings"), out.constData());
        // This line belongs to a full launch, as twoDisplaysOfOneUser() relies on, so it must be
        // missing from a start that only hands over.
        QVERIFY2(!out.contains("Quenmira launched"), out.constData());

        QTRY_VERIFY_WITH_TIMEOUT(s.output.contains("Opening Advanced Settings at the request of another start"), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(s.windowTitles().contains(QStringLiteral("Advanced Settings")), kStepTimeoutMs);
        QVERIFY(s.rampsShow(0.4, 0.4));
        // The second start must neither replace nor stop the first one; the unchanged ramps just
        // above show that its effect was left alone too.
        QCOMPARE(s.process.state(), QProcess::Running);
    }

    // The version and help calls run without a display. The unknown option is tried with an X
    // server at hand, so its exit code of 2 cannot come from a missing display.
    void applicationOptions()
    {
        ChildProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY")); // answered without a display
        p.setProcessEnvironment(env);
        p.start(builtExecutable(QStringLiteral("quenmira")), {QStringLiteral("--version")});
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("quenmira " QUENMIRA_VERSION));
        p.start(builtExecutable(QStringLiteral("quenmira")), {QStringLiteral("--help")});
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 0);
        // Each start discards what the last one printed, so this reads the output of --help alone.
        QVERIFY(p.readAllStandardOutput().contains("--version"));

        XvfbServer x{{QStringLiteral("800x600x24")}};
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        QTemporaryDir home;
        p.setProcessEnvironment(applicationEnvironment(x.display(), home));
        p.start(builtExecutable(QStringLiteral("quenmira")), {QStringLiteral("--brighter")});
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("brighter"));
    }

    // Two X displays of one user, one home: each copy takes the commands quenmiractl sends from its
    // own display, none answers for the other (even when the second started while its display's
    // inbox lock was held), and both changes stay in the shared settings file.
    // Both copies share one session bus too: the second cannot own the bus name and says so.
    void twoDisplaysOfOneUser()
    {
        // The two servers stand for two logins of one user: displays differ, while bus, home,
        // settings file and clock file are shared. Warmth is then changed on the first and dimming
        // on the second, so a command that reached the wrong copy, or a save that overwrote the
        // other's, shows at once.
        XvfbServer first{{QStringLiteral("800x600x24")}};
        XvfbServer second{{QStringLiteral("800x600x24")}};
        PrivateDBus bus{PrivateDBus::Kind::session};
        QTemporaryDir home;
        StandInStatusNotifierWatcher tray{bus.connect(QStringLiteral("panel-two-displays"))};
        QVERIFY2(first.isRunning() && second.isRunning(), qPrintable(first.error() + second.error()));
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        if (fakeTimeLibrary().isEmpty())
            QSKIP("libfaketime is missing (scripts/install-deps.sh installs it)");

        std::vector<std::unique_ptr<X11DisplayBackend>> backends;
        // The order fixes the indices used below: backends[0] reads the ramps of the first server,
        // backends[1] those of the second.
        for (const XvfbServer *x : {&first, &second}) {
            backends.push_back(std::make_unique<X11DisplayBackend>(x->display()));
            for (const QuenmiraDisplay &d : connectedDisplays(*backends.back())) {
                const DisplayTransferTableReadResult current = DisplayTransferTable::read(*backends.back(), d.id);
                QVERIFY(current.ok());
                QVERIFY(!DisplayTransferTable::identity(current.table->size()).apply(*backends.back(), d.id));
            }
        }
        // The comparison of Session::rampsShow(), with the backend passed in, because here two
        // displays are looked at side by side.
        const auto rampsShow = [](X11DisplayBackend &backend, double strength, double warmth) {
            const DisplayChannelScales scales = DisplayChannelScales::forLevel(strength, warmth, DisplayEffectRangeSettings{});
            for (const QuenmiraDisplay &d : connectedDisplays(backend)) {
                const DisplayTransferTableReadResult read = DisplayTransferTable::read(backend, d.id);
                if (!read.ok())
                    return false;
                const DisplayTransferTable expected = DisplayTransferTable::identity(read.table->size())
                                                          .applyingChannelScales(scales.red, scales.green, scales.blue);
                if (!(read.table->maximumAbsoluteDifference(expected) <= kRampTolerance))
                    return false;
            }
            return true;
        };

        const QString settingsPath = home.filePath(QStringLiteral("config/quenmira/settings.json"));
        {
            // Written once, before either copy starts, as both read the same file.
            UserDefaults settings(settingsPath);
            settings.setBool(QStringLiteral("app.isEnabled"), true);
            settings.setBool(QStringLiteral("automation.agentAccessEnabled"), true);
        }
        QFile clock(home.filePath(QStringLiteral("clock")));
        QVERIFY(clock.open(QIODevice::WriteOnly));
        clock.write("@2024-05-01 23:00:00\n");
        clock.close();
        const auto environment = [&](const QString &display) {
            QProcessEnvironment env = applicationEnvironment(display, home);
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
            return env;
        };
        // The display in the environment decides which copy a request is meant for. An empty name
        // removes the variable altogether, which gives a request of no display.
        const auto ctl = [&](const QString &display, const QStringList &arguments) {
            ChildProcess p;
            QProcessEnvironment env = environment(display);
            if (display.isEmpty())
                env.remove(QStringLiteral("DISPLAY"));
            p.setProcessEnvironment(env);
            p.start(builtExecutable(QStringLiteral("quenmiractl")), arguments);
            if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kStepTimeoutMs))
                return Run{};
            return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                       QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                       QString::fromUtf8(p.readAllStandardError()).trimmed()};
        };

        // A copy of the real binary with its merged output, killed at the end of the test.
        struct Copy {
            ChildProcess process;
            QByteArray output;
            // Ends the process on each way out of the test, including the early returns after a
            // failed start. Both copies are declared after the servers, the bus and the home
            // folder, so they are gone before those are.
            ~Copy()
            {
                if (process.state() != QProcess::NotRunning) {
                    process.kill();
                    process.waitForFinished(kStepTimeoutMs);
                }
            }
        };
        Copy a;
        Copy b;
        // A failed QVERIFY leaves only this lambda, not the test function. Callers must therefore
        // check currentTestFailed() after each call, or the test would go on without a running
        // copy.
        const auto start = [&](Copy &copy, const XvfbServer &x) {
            QProcessEnvironment env = environment(x.display());
            env.insert(QStringLiteral("LD_PRELOAD"), fakeTimeLibrary());
            env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), home.filePath(QStringLiteral("clock")));
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
            env.remove(QStringLiteral("FAKETIME"));
            copy.process.setProcessEnvironment(env);
            copy.process.setProcessChannelMode(QProcess::MergedChannels);
            QObject::connect(&copy.process, &QProcess::readyRead, &copy.process,
                             [&copy] { copy.output += copy.process.readAll(); });
            copy.process.start(builtExecutable(QStringLiteral("quenmira")), {});
            QVERIFY(copy.process.waitForStarted());
            // Both conditions are needed: the token is in the shared folder, so for the second
            // copy it exists already and only the launch line tells that this copy is up.
            QTRY_VERIFY2_WITH_TIMEOUT(copy.output.contains("Quenmira launched")
                                          && QFile::exists(home.filePath(QStringLiteral("quenmira/automation/token"))),
                                      copy.output.constData(), kStepTimeoutMs);
        };
        start(a, first);
        if (QTest::currentTestFailed())
            return;
        // The second copy starts while its display's inbox lock is held for a moment by someone
        // else: it leaves its display's requests alone until it has taken the lock, then serves
        // them alone.
        {
            // The lock is held through this block and let go at its end, while the second copy is
            // already running. That forces the order to be tested: refused at first, taken later
            // without a restart.
            const std::optional<RuntimeFolder> inbox =
                RuntimeFolder::open(home.filePath(QStringLiteral("quenmira/automation")));
            QVERIFY(inbox);
            // The lock's name writes the colon of the display as an underscore: for display ":7",
            // mid(1) gives "7" and the name is ".display-_7.lock". It has to match the
            // application's own name, or the test would hold a lock nobody asks for.
            const QString lockName = QStringLiteral(".display-_%1.lock").arg(second.display().mid(1)); // ":N"
            RuntimeFolder::LockOutcome outcome;
            const auto held = inbox->tryLock(lockName, &outcome);
            QVERIFY(held);
            start(b, second);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY2_WITH_TIMEOUT(b.output.contains("The automation inbox does not serve requests for display"),
                                      b.output.constData(), kStepTimeoutMs);
            // Looks for "serves", which the refusal awaited just above does not contain as it says
            // "does not serve", so only a real claim to the display would fail here.
            QVERIFY2(!b.output.contains("serves requests for display " + second.display().toUtf8()), b.output.constData());
        }
        // The lock is free by now, so this line appears only if the copy keeps trying for it after
        // the first refusal.
        QTRY_VERIFY2_WITH_TIMEOUT(b.output.contains("The automation inbox now serves requests for display "
                                                    + second.display().toUtf8()),
                                  b.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(rampsShow(*backends[0], 0.4, 0.4), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(rampsShow(*backends[1], 0.4, 0.4), kStepTimeoutMs);
        // One bus name for two copies: the second one says why its intents are not on the bus.
        QTRY_VERIFY2_WITH_TIMEOUT(b.output.contains("The automation intents are not on the session bus"),
                                  b.output.constData(), kStepTimeoutMs);

        // Each display's command reaches its own copy.
        Run r = ctl(first.display(), {QStringLiteral("set"), QStringLiteral("warmth"), QStringLiteral("55")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(rampsShow(*backends[0], 0.4, 0.55));
        r = ctl(second.display(), {QStringLiteral("set"), QStringLiteral("dimming"), QStringLiteral("30")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(rampsShow(*backends[1], 0.3, 0.4));
        // Looks at the first display again: a change of dimming on the second must leave it as it
        // was, at 40/55.
        QVERIFY(rampsShow(*backends[0], 0.4, 0.55));

        // Both changes are in the file: the second copy's save did not undo the first's.
        const auto stored = [&](const QString &key) { return UserDefaults(settingsPath).doubleValue(key); };
        // Percentages are stored as fractions: the 55 set on the first display is 0.55 here, and
        // the 30 set on the second is 0.3 in the next check.
        QCOMPARE(stored(QStringLiteral("comfort.automatic.warmth.nightStrength")), std::optional<double>(0.55));
        QCOMPARE(stored(QStringLiteral("comfort.automatic.dimming.nightStrength")), std::optional<double>(0.3));

        // A run of commands from one display all reach that display's copy, each answered.
        for (int i = 0; i < 10; ++i) {
            // Ten changes of one point bring warmth on the second display from 40 to 50. A lost or
            // doubled request would end at another level.
            r = ctl(second.display(), {QStringLiteral("adjust"), QStringLiteral("warmth"), QStringLiteral("+1")});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        QVERIFY(rampsShow(*backends[1], 0.3, 0.5));
        QVERIFY(rampsShow(*backends[0], 0.4, 0.55));
        // Ten steps of 0.01 from 0.4, as a double; the last one reaches the file within its save interval.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(stored(QStringLiteral("comfort.automatic.warmth.nightStrength")).value_or(-1) - 0.5)
                                     < 1e-9,
                                 kStepTimeoutMs);
        QCOMPARE(stored(QStringLiteral("comfort.automatic.dimming.nightStrength")), std::optional<double>(0.3));

        // Without a display the request goes to one copy, the one that serves requests of no display.
        r = ctl(QString(), {QStringLiteral("status")});
        QCOMPARE(r.exitCode, 0);
        // Which copy serves such requests is left open. The first stands at 55/40 and the second
        // at 50/30, so the text shows that one of them answered with its own levels.
        QVERIFY2(r.out.contains(QStringLiteral("Warmth is 55 percent and dimming is 40 percent"))
                     || r.out.contains(QStringLiteral("Warmth is 50 percent and dimming is 30 percent")),
                 qPrintable(r.out));

        // A display name that is no X display ("_N": a ':' as file names write it) is answered all
        // the same, by the copy that serves requests of no display.
        r = ctl(QStringLiteral("_") + first.display().mid(1),
                {QStringLiteral("--timeout"), QStringLiteral("3"), QStringLiteral("status")});
        // For a first display ":7" the name sent is "_7". It must not be mistaken for that
        // display's own requests, which would leave it unanswered; success within the 3 s shows
        // that it was served.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(QDir(home.filePath(QStringLiteral("quenmira/automation"))).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
    }

    // Without the inbox folder Quenmira has not started it; a folder that is there but not private
    // is refused as such.
    void notRunning_data()
    {
        QTest::addColumn<int>("folderMode"); // -1: no folder
        // The %1 is filled with the runtime folder's path in the test, since that is known only
        // once the temporary folder exists.
        QTest::addColumn<QString>("expected");
        QTest::newRow("no folder") << -1
                                   << QStringLiteral("Quenmira is not running, or has not started its automation inbox "
                                                     "(no folder %1/quenmira/automation).");
        QTest::newRow("shared folder") << 0755
                                       << QStringLiteral("%1/quenmira/automation is not Quenmira's private automation "
                                                         "folder. Quenmira is not running, or its automation inbox is off.");
    }

    void notRunning()
    {
        QFETCH(int, folderMode);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("quenmira/automation"));
        if (folderMode >= 0) {
            QVERIFY(QDir().mkpath(folder));
            // Set explicitly because the umask could have removed the very bits that make the
            // folder a shared one.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        }
        ChildProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        p.setProcessEnvironment(env);
        p.start(builtExecutable(QStringLiteral("quenmiractl")), {QStringLiteral("status")});
        QVERIFY(waitForEnd(p));
        // Both cases end with 3, the code for an application that cannot be reached; only the
        // message tells a missing folder from a refused one.
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(), expected.arg(home.path()));
    }
};

// The test process itself needs no display: it gets a QCoreApplication, whose event loop serves
// the child processes and waits, and reaches its X servers directly through Xlib.
QTEST_GUILESS_MAIN(TestAutomationOfTheProcess)
#include "tst_AutomationOfTheProcess.moc"
