/*
 * Drives the automation inbox through real files in a temporary folder: a request file is moved
 * in, the inbox carries it out on the automation service, and a reply file of the matching name
 * appears. The rig supplies folder, token, settings and clock. Tests either call processRequests
 * themselves or leave the work to start, to timers or to the folder's change notification. Timers
 * run on virtual time, so minutes pass at once and file times are set to match. Effects on the
 * rig's state show whether, and by which copy, a request was carried out.
 */
#include "automation/AutomationCommandInbox.h"
#include "automation/AutomationRig.h"
#include "foundation/UserDefaults.h"
#include "support/UnreadableSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

// The token in the rig's token file and, by default, in the requests it builds; tests pass other
// token text to be refused.
const QByteArray secret = "0d9b7c3e-1111-4a2b-9c3d-5e6f7a8b9c0d";

// An inbox in a fresh private folder over the automation rig, with a known token and access on.
struct InboxRig : test::AutomationRig
{
    // Members are set up in the order written and torn down in reverse: the folder must exist
    // before the inbox is built and is deleted after the inbox is gone.
    QTemporaryDir temporary;
    // A name only; the folder itself is made by the constructor below, by the test, or when the
    // inbox starts.
    QString folder = temporary.path() + QStringLiteral("/automation");
    UserDefaults defaults;
    // The wall clock moves with virtual time from the real time of the start, so that the files
    // written now are as old as the test makes them.
    QDateTime origin = QDateTime::currentDateTimeUtc();
    // Taken after the base rig has run, so the clock below starts at origin whatever the
    // scheduler's time is by then.
    Duration startedAt = scheduler.monotonicNow();
    // After scheduler.advance(30s) this gives origin plus 30 seconds; the difference is counted in
    // milliseconds.
    Clock clock = [this] { return origin.addMSecs((scheduler.monotonicNow() - startedAt).count()); };
    AutomationCommandInbox inbox{&service, defaults, folder, &scheduler, clock};

    explicit InboxRig(bool access = true, bool withToken = true)
    {
        // The mode is set explicitly because mkpath follows the umask, and a folder that the group
        // or others can enter keeps the inbox off.
        if (withToken) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            // The spaces and the line feed are deliberate: the inbox has to trim them, which
            // tokenFile checks.
            writeFile(QStringLiteral("token"), "  " + secret + "\n", 0600);
        }
        // Sets the access switch and does not start the inbox; each test calls start when its
        // files are ready.
        inbox.setEnabled(access);
    }

    QString pathOf(const QString &name) const { return folder + QLatin1Char('/') + name; }

    // A failed check in here returns from this helper only; the test is marked as failed, but the
    // calling function goes on.
    void writeFile(const QString &name, const QByteArray &data, int mode = 0644) const
    {
        QFile file(pathOf(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        // Closing first writes out the buffered data. The chmod then sets the exact mode, whatever
        // the umask took away at creation.
        file.close();
        ::chmod(QFile::encodeName(pathOf(name)).constData(), mode);
    }

    // A finished request moved into place, as clients do.
    void writeRequest(const QString &name, const QByteArray &json) const
    {
        // The hidden name is one the inbox passes over, and rename is a single step, so the inbox
        // cannot meet a half-written request. A file already at the final name is replaced.
        writeFile(QStringLiteral(".incoming"), json);
        QCOMPARE(::rename(QFile::encodeName(pathOf(QStringLiteral(".incoming"))).constData(),
                          QFile::encodeName(pathOf(name)).constData()),
                 0);
    }

    // The token is given as raw JSON, quotes included, so that a test can pass null or an escape.
    // The extra fields are raw JSON too: "\"percent\":70" ends the object with ,"percent":70. The
    // fixed id lets tests check that replies repeat it.
    static QByteArray request(const QByteArray &operation, const QByteArray &extra = {},
                              const QByteArray &token = "\"" + secret + "\"")
    {
        return "{\"id\":\"00000000-0000-4000-8000-00000000000A\",\"token\":" + token + ",\"operation\":\"" + operation
            + "\"" + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
    }

    QJsonObject reply(const QString &requestName) const
    {
        // Cuts the 13 characters of ".request.json", so "b.request.json" leads to
        // "b.response.json".
        QFile file(pathOf(requestName.chopped(int(qstrlen(".request.json"))) + QStringLiteral(".response.json")));
        // A missing reply gives an empty object, whose values read as false or empty; a test for
        // an expected refusal therefore needs more than a false "success".
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Makes the entry last changed secondsAgo before the clock's now.
    void age(const QString &name, int secondsAgo) const
    {
        // The time is split into whole seconds and nanoseconds: 1234 ms becomes 1 s and 234000000
        // ns. Using the rig's clock keeps ages right after virtual time has moved.
        const qint64 ms = clock().toMSecsSinceEpoch() - qint64(secondsAgo) * 1000;
        const timespec times[2] = {{time_t(ms / 1000), long(ms % 1000) * 1000000},
                                   {time_t(ms / 1000), long(ms % 1000) * 1000000}};
        // Both times, last access and last modification, are set, and on a link it is the link
        // itself that changes, not its target.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(pathOf(name)).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    bool exists(const QString &name) const
    {
        struct stat st {};
        // Looks at the entry itself without following links or opening anything, so a dangling
        // link counts as present and a fifo cannot block.
        return ::lstat(QFile::encodeName(pathOf(name)).constData(), &st) == 0;
    }
};

// The lines the inbox logs while it lives.
struct AutomationLog
{
    QStringList lines;
    QtMessageHandler previous;
    // A message handler is a plain function pointer and cannot capture, so the lambda finds its
    // object here. Only one log may live at a time.
    static inline AutomationLog *current = nullptr;

    AutomationLog()
    {
        current = this;
        // While this handler is installed, messages of other categories are swallowed and not
        // printed.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (current && qstrcmp(context.category, "Automation") == 0)
                current->lines.append(text);
        });
    }
    ~AutomationLog()
    {
        // Puts back the handler found at construction, so a log must end before anything installed
        // around it does.
        qInstallMessageHandler(previous);
        current = nullptr;
    }
};

QString errorOf(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("error")).toString();
}

} // namespace

class TestAutomationCommandInbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Covers start on a folder that already holds files: no pass is asked for by hand, so start
    // itself has to answer them.
    void answersInNameOrderAndSkipsOtherNames()
    {
        InboxRig rig;
        // Written before a, so that working in order of arrival would leave 20 percent standing
        // instead of 70.
        rig.writeRequest(QStringLiteral("b.request.json"), InboxRig::request("setLevel", "\"effect\":\"warmth\",\"percent\":70"));
        rig.writeRequest(QStringLiteral("a.request.json"), InboxRig::request("setLevel", "\"effect\":\"warmth\",\"percent\":20"));
        rig.writeRequest(QStringLiteral("10.request.json"), InboxRig::request("status"));
        // This request and the next would turn the effects off if they were read, so isEnabled
        // below shows that both were left alone.
        rig.writeRequest(QStringLiteral(".x.request.json"), InboxRig::request("setEnabled", "\"enabled\":false"));
        rig.writeRequest(QStringLiteral("x.REQUEST.JSON"), InboxRig::request("setEnabled", "\"enabled\":false"));
        rig.inbox.start();
        QVERIFY(rig.inbox.isWatching());

        // a before b: b's 70 % is the level left standing.
        QVERIFY(qFuzzyCompare(rig.state.comfortSettings().warmth.nightStrength, 0.7));
        const QJsonObject b = rig.reply(QStringLiteral("b.request.json"));
        QCOMPARE(b.value(QStringLiteral("success")).toBool(), true);
        QCOMPARE(b.value(QStringLiteral("id")).toString(), QStringLiteral("00000000-0000-4000-8000-00000000000A"));
        // The text describes the state after the command. The 40 percent for dimming is the rig's
        // starting value, which no request here changes.
        QCOMPARE(b.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Quenmira is on in manual mode. Warmth is 70 percent and dimming is 40 percent."));
        QVERIFY(!b.contains(QStringLiteral("error")));
        QVERIFY(rig.reply(QStringLiteral("10.request.json")).value(QStringLiteral("success")).toBool());
        for (const char *gone : {"a.request.json", "b.request.json", "10.request.json"})
            QVERIFY2(!rig.exists(QString::fromLatin1(gone)), gone);
        // Hidden and wrong-case names are neither answered nor removed.
        QVERIFY(rig.state.isEnabled());
        QVERIFY(rig.exists(QStringLiteral(".x.request.json")));
        QVERIFY(rig.exists(QStringLiteral("x.REQUEST.JSON")));
        QVERIFY(!rig.exists(QStringLiteral("x.response.json")));

        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(rig.pathOf(QStringLiteral("b.response.json"))).constData(), &st), 0);
        // The reply may be read and written by the user alone, like the token file.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // Two copies (two X displays of one user) share the folder: a request naming a display is
    // answered by that display's copy, whatever the spelling; one naming no display, one naming a
    // display where no copy runs, and one that cannot be read, by the copy that took that role
    // first. Each request is answered once, by one copy; the other leaves it alone.
    void twoCopiesShareTheFolder_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("byFirst"); // the copy on ":1", started first; else the one on ":2"
        const QByteArray set = "\"effect\":\"warmth\",\"percent\":70";
        // The first copy is given ":1.0" and the request says ":1"; the screen number after the
        // dot does not count.
        QTest::newRow("its own display") << InboxRig::request("setLevel", set + ",\"display\":\":1\"") << true;
        QTest::newRow("the other display") << InboxRig::request("setLevel", set + ",\"display\":\":2\"") << false;
        QTest::newRow("another spelling") << InboxRig::request("setLevel", set + ",\"display\":\"unix:2.0\"") << false;
        // The host part, the sign and the leading zero fall away, leaving display 2.
        QTest::newRow("a spelling with a sign") << InboxRig::request("setLevel", set + ",\"display\":\"unix/:+02\"") << false;
        // "_2" is no X display (though ':' is written '_' in file names): no copy runs there.
        QTest::newRow("not a display name") << InboxRig::request("setLevel", set + ",\"display\":\"_2\"") << true;
        QTest::newRow("no display") << InboxRig::request("setLevel", set) << true;
        QTest::newRow("a display without a copy") << InboxRig::request("setLevel", set + ",\"display\":\":7\"") << true;
        // The text mentions :2 but the object is never closed, so it cannot be parsed and the
        // display in it counts for nothing.
        QTest::newRow("not a request") << QByteArray("{\"display\":\":2\"") << true;
    }

    void twoCopiesShareTheFolder()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, byFirst);
        InboxRig first;
        test::AutomationRig otherRig;
        UserDefaults otherDefaults;
        // Both copies share one folder but have their own service, state and settings, so each
        // rig's warmth tells which copy did the work.
        AutomationCommandInbox second(&otherRig.service, otherDefaults, first.folder, &otherRig.scheduler);
        second.setEnabled(true);
        // Set before start, since starting is when a copy tries for its display's lock.
        first.inbox.setDisplay(QStringLiteral(":1.0"));
        second.setDisplay(QStringLiteral(":2"));
        // The order matters: the copy started first gets the role for requests that name no
        // display or one without a copy.
        first.inbox.start();
        second.start();
        QVERIFY(first.inbox.isWatching() && second.isWatching());
        // The second copy takes over the token file it finds instead of making a new one;
        // otherwise one token could not serve both.
        QCOMPARE(second.token(), first.inbox.token());

        first.writeRequest(QStringLiteral("r.request.json"), request);
        // The copy that is not meant looks first, and leaves the request standing.
        (byFirst ? second : first.inbox).processRequests();
        // No event loop runs between these direct calls, so the folder's change notification
        // cannot answer the request behind the test's back.
        QVERIFY(first.exists(QStringLiteral("r.request.json")));
        QVERIFY(!first.exists(QStringLiteral("r.response.json")));
        (byFirst ? first.inbox : second).processRequests();
        QVERIFY(!first.exists(QStringLiteral("r.request.json")));
        QVERIFY(first.exists(QStringLiteral("r.response.json")));
        // Only the "not a request" row starts differently. It is still answered and removed, but
        // with success false and no change of warmth.
        const bool valid = request.startsWith("{\"id\"");
        QCOMPARE(first.reply(QStringLiteral("r.request.json")).value(QStringLiteral("success")).toBool(), valid);
        const auto warmth = [](test::AutomationRig &rig) { return rig.state.comfortSettings().warmth.nightStrength; };
        // 0.4 is the level both rigs start with, and 70 percent is stored as 0.7. The copy that
        // was not meant must still show 0.4.
        QCOMPARE(warmth(first), valid && byFirst ? 0.7 : 0.4);
        QCOMPARE(warmth(otherRig), valid && !byFirst ? 0.7 : 0.4);
    }

    // When the copy that answers requests of no display ends, the other one takes that role.
    void theRoleForRequestsOfNoDisplayIsTakenOver()
    {
        QTemporaryDir temporary;
        const QString folder = temporary.path() + QStringLiteral("/automation");
        test::AutomationRig rigs[2];
        UserDefaults defaults[2];
        // Held by pointer so that it can end in the middle of the test while its service lives on.
        auto firstInbox = std::make_unique<AutomationCommandInbox>(&rigs[0].service, defaults[0], folder, &rigs[0].scheduler);
        AutomationCommandInbox second(&rigs[1].service, defaults[1], folder, &rigs[1].scheduler);
        firstInbox->setDisplay(QStringLiteral(":1"));
        second.setDisplay(QStringLiteral(":2"));
        // Access is turned on for the second copy alone, as the request is written after the first
        // has gone.
        second.setEnabled(true);
        firstInbox->start();
        second.start();
        // Destroying the inbox releases the role; nothing advances the scheduler before the pass
        // below, so that pass must already find the second copy in charge.
        firstInbox.reset();
        QFile file(folder + QStringLiteral("/.incoming"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The token is read from the running copy because the folder began without one and the
        // inbox made its own.
        file.write("{\"id\":\"00000000-0000-4000-8000-00000000000A\",\"token\":\"" + second.token().toUtf8()
                   + "\",\"operation\":\"setEnabled\",\"enabled\":false}");
        file.close();
        QVERIFY(QFile::rename(file.fileName(), folder + QStringLiteral("/r.request.json")));
        second.processRequests();
        QVERIFY(!QFile::exists(folder + QStringLiteral("/r.request.json")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/r.response.json")));
        // The second rig's state proves who carried it out; a reply file alone would not.
        QVERIFY(!rigs[1].state.isEnabled());
    }

    // A copy that starts while its display's lock is still held (by a copy of that display that is
    // ending, or by anyone for a moment) does not serve that display: it leaves the display's
    // requests to the holder, says so, takes the lock once it is free and then answers what waited.
    // At no moment do two copies serve one display.
    void aDisplayLockHeldAtStartIsTakenOnceFree()
    {
        // Declared before the inboxes so that it outlives them and the handler stays in place
        // until they are gone.
        AutomationLog log;
        InboxRig first;
        first.inbox.setDisplay(QStringLiteral(":1"));
        first.inbox.start(); // it also serves the requests of no display
        test::AutomationRig endingRig;
        UserDefaults endingDefaults;
        // Stands for the copy that is about to end: it holds the lock of :2 but is never asked to
        // look at the folder.
        auto ending = std::make_unique<AutomationCommandInbox>(&endingRig.service, endingDefaults, first.folder,
                                                               &endingRig.scheduler);
        ending->setDisplay(QStringLiteral(":2"));
        ending->start();
        test::AutomationRig otherRig;
        UserDefaults otherDefaults;
        AutomationCommandInbox second(&otherRig.service, otherDefaults, first.folder, &otherRig.scheduler);
        second.setEnabled(true);
        second.setDisplay(QStringLiteral(":2"));
        // Drops what the starts above logged, so the comparison after second.start() sees that
        // start's lines alone.
        log.lines.clear();
        second.start();
        QCOMPARE(log.lines, QStringList{QStringLiteral("The automation inbox does not serve requests for display :2 yet: "
                                                       "another process holds their lock; it tries again")});

        const QByteArray set = "\"effect\":\"warmth\",\"percent\":70,\"display\":\":2\"";
        first.writeRequest(QStringLiteral("r.request.json"), InboxRig::request("setLevel", set));
        // The first copy must leave the request because a process still holds the lock of :2, and
        // the second because it does not hold that lock itself.
        first.inbox.processRequests();
        second.processRequests();
        otherRig.scheduler.advance(300ms); // two more tries while the lock is held
        QVERIFY(first.exists(QStringLiteral("r.request.json")));
        QCOMPARE(log.lines.size(), 1); // said once

        ending.reset();
        // Time for another try at the lock. No pass is asked for here, so taking the lock must
        // itself lead to answering the waiting request.
        otherRig.scheduler.advance(400ms);
        QCOMPARE(log.lines.last(), QStringLiteral("The automation inbox now serves requests for display :2"));
        QVERIFY(!first.exists(QStringLiteral("r.request.json")));
        QCOMPARE(otherRig.state.comfortSettings().warmth.nightStrength, 0.7);

        // From now on the first copy leaves the display's requests to it, whoever looks first.
        const QByteArray adjust = "\"effect\":\"warmth\",\"percentagePoints\":5,\"display\":\":2\"";
        // An adjustment adds to the level, so being carried out twice would show: 70 percent plus
        // 5 points is 75, a second time 80.
        first.writeRequest(QStringLiteral("s.request.json"), InboxRig::request("adjustLevel", adjust));
        first.inbox.processRequests();
        QVERIFY(first.exists(QStringLiteral("s.request.json")));
        second.processRequests();
        QVERIFY(!first.exists(QStringLiteral("s.request.json")));
        // Compared with a tolerance because 0.7 plus 0.05 is not exact in binary floating point.
        QVERIFY(qFuzzyCompare(otherRig.state.comfortSettings().warmth.nightStrength, 0.75));
        QCOMPARE(first.state.comfortSettings().warmth.nightStrength, 0.4);
        QCOMPARE(endingRig.state.comfortSettings().warmth.nightStrength, 0.4);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("invalid_token");
        const QString invalidText = QStringLiteral("The local automation token is invalid.");
        // JSON null without quotes, a field that is present but is no string.
        QTest::newRow("no token") << true << QByteArray("null") << invalid << invalidText;
        QTest::newRow("wrong token") << true << QByteArray("\"guess\"") << invalid << invalidText;
        // The doubled backslash leaves a JSON escape in the file, so the token the inbox parses
        // ends in a real line feed.
        QTest::newRow("token with a line feed") << true << "\"" + secret + "\\n\"" << invalid << invalidText;
        // Spaces are trimmed from the token file but not from a request's token, which has to
        // match exactly.
        QTest::newRow("token with the file's spaces") << true << "\"  " + secret + "\"" << invalid << invalidText;
        // Both conditions fail here, and the token's error must be the one reported.
        QTest::newRow("token checked before the switch") << false << QByteArray("\"guess\"") << invalid << invalidText;
        QTest::newRow("access off") << false << "\"" + secret + "\"" << QStringLiteral("agent_access_disabled")
                                    << QStringLiteral("Local agent access is turned off in Advanced Settings \u2192 Automation.");
    }

    void refusals()
    {
        QFETCH(bool, access);
        QFETCH(QByteArray, token);
        QFETCH(QString, error);
        QFETCH(QString, message);
        InboxRig rig(access);
        // Started while the folder holds no request, so the refusal comes from the pass below and
        // not from the start.
        rig.inbox.start();
        rig.writeRequest(QStringLiteral("r.request.json"), InboxRig::request("setEnabled", "\"enabled\":false", token));
        rig.inbox.processRequests();

        const QJsonObject reply = rig.reply(QStringLiteral("r.request.json"));
        QCOMPARE(errorOf(reply), error);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), message);
        // The default of true makes a reply without this field fail the test instead of passing as
        // a refusal.
        QCOMPARE(reply.value(QStringLiteral("success")).toBool(true), false);
        // A refusal still carries the id of its request and the current status, so a client can
        // match it and see that nothing changed.
        QCOMPARE(reply.value(QStringLiteral("id")).toString(), QStringLiteral("00000000-0000-4000-8000-00000000000A"));
        QVERIFY(reply.value(QStringLiteral("status")).toObject().value(QStringLiteral("enabled")).toBool());
        QVERIFY(!rig.exists(QStringLiteral("r.request.json")));
        QVERIFY(rig.state.isEnabled());

        // Turning access on afterwards answers nothing again.
        QFile::remove(rig.pathOf(QStringLiteral("r.response.json")));
        // A refused request is used up, not kept until access is allowed; the reply was deleted
        // first so that a second one would be noticed.
        rig.inbox.setEnabled(true);
        rig.inbox.processRequests();
        QVERIFY(!rig.exists(QStringLiteral("r.response.json")));
        QVERIFY(rig.state.isEnabled());
    }

    // Files that are not a readable request get "invalid_request" with a fresh id and are removed;
    // none of them blocks, and the link's target is left alone.
    void unreadableRequests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("junk") << QStringLiteral("junk");
        QTest::newRow("unfinished") << QStringLiteral("unfinished");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("symlink to a request") << QStringLiteral("symlink");
        QTest::newRow("1 MB") << QStringLiteral("large");
        QTest::newRow("folder") << QStringLiteral("folder");
    }

    void unreadableRequests()
    {
        QFETCH(QString, kind);
        InboxRig rig;
        rig.inbox.start();
        const QString name = QStringLiteral("x.request.json");
        const QByteArray path = QFile::encodeName(rig.pathOf(name));
        // Beside the inbox's folder, not inside it, so the inbox meets this file only by following
        // the link.
        const QString outside = rig.temporary.path() + QStringLiteral("/outside.json");
        if (kind == QLatin1String("junk")) {
            rig.writeRequest(name, "not json at all");
        } else if (kind == QLatin1String("unfinished")) {
            // The first 30 characters end inside the id, at "8000", so neither the id nor the
            // token is complete.
            rig.writeRequest(name, InboxRig::request("status").left(30));
        } else if (kind == QLatin1String("fifo")) {
            // Opening a fifo for reading normally waits for a writer, and none ever comes here; an
            // inbox that did so would hang the test.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("symlink")) {
            QFile target(outside);
            QVERIFY(target.open(QIODevice::WriteOnly));
            // A valid request with the right token: if the link were followed, the effects would
            // be turned off and the check further down would fail.
            target.write(InboxRig::request("setEnabled", "\"enabled\":false"));
            target.close();
            QCOMPARE(::symlink(QFile::encodeName(outside).constData(), path.constData()), 0);
        } else if (kind == QLatin1String("large")) {
            // The padding is 1048576 characters long and the JSON around it is valid with the
            // right token, so only its size can rule it out.
            QByteArray big = InboxRig::request("setEnabled", "\"enabled\":false,\"pad\":\"" + QByteArray(1 << 20, 'x') + "\"");
            rig.writeRequest(name, big);
        } else {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        }
        rig.inbox.processRequests();

        const QJsonObject reply = rig.reply(name);
        QCOMPARE(errorOf(reply), QStringLiteral("invalid_request"));
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), QStringLiteral("The automation request is invalid."));
        QVERIFY(reply.value(QStringLiteral("status")).isObject());
        const QString id = reply.value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        // The id must be a new one in upper case, not the fixed id that several of these files
        // contain, since their content is not accepted as a request.
        QVERIFY(id != QStringLiteral("00000000-0000-4000-8000-00000000000A"));
        QCOMPARE(id, id.toUpper());
        QVERIFY(rig.state.isEnabled()); // nothing was carried out
        // The folder is excepted: the test asks for a reply to it but makes no claim about its
        // removal.
        if (kind != QLatin1String("folder"))
            QVERIFY(!rig.exists(name));
        if (kind == QLatin1String("symlink"))
            QVERIFY(QFile::exists(outside));
    }

    void tokenFile()
    {
        // Spaces and a line feed around the token: trimmed, file left as it is.
        {
            InboxRig rig;
            rig.inbox.start();
            QCOMPARE(rig.inbox.token(), QString::fromLatin1(secret));
            QFile file(rig.inbox.tokenPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Trimming happens in memory alone; rewriting the file could disturb clients that read
            // it at that moment.
            QCOMPARE(file.readAll(), "  " + secret + "\n");
        }
        // A blank file, one other users could read, and a link are replaced by a new private token.
        for (const char *kind : {"blank", "readable", "link", "absent"}) {
            // Built without a token, so the rig makes no folder; the test prepares folder and
            // token file itself before the start.
            InboxRig rig(true, false);
            QDir().mkpath(rig.folder);
            ::chmod(QFile::encodeName(rig.folder).constData(), 0700);
            const QString outside = rig.temporary.path() + QStringLiteral("/elsewhere");
            if (qstrcmp(kind, "blank") == 0) {
                rig.writeFile(QStringLiteral("token"), " \n", 0600);
            } else if (qstrcmp(kind, "readable") == 0) {
                // The content is the valid token, and only the mode 0644 speaks against it: others
                // may have read it, so it has to be replaced.
                rig.writeFile(QStringLiteral("token"), secret, 0644);
            } else if (qstrcmp(kind, "link") == 0) {
                QFile target(outside);
                QVERIFY(target.open(QIODevice::WriteOnly));
                // The target holds a usable token too, which shows that the link is rejected for
                // what it is and not for its content.
                target.write(secret);
                target.close();
                QCOMPARE(::symlink(QFile::encodeName(outside).constData(),
                                   QFile::encodeName(rig.inbox.tokenPath()).constData()),
                         0);
            }
            rig.inbox.start();
            QVERIFY2(rig.inbox.isWatching(), kind);
            const QString token = rig.inbox.token();
            // The new token must parse as a UUID and be in lower case; fromString gives the null
            // UUID for anything else.
            QVERIFY2(QUuid::fromString(token) != QUuid() && token == token.toLower(), kind);
            QFile file(rig.inbox.tokenPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), token.toUtf8() + "\n");
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(rig.inbox.tokenPath()).constData(), &st), 0);
            // With lstat a remaining link would show as a link, so this proves that the entry
            // itself was replaced by a regular file.
            QVERIFY(S_ISREG(st.st_mode));
            QCOMPARE(st.st_mode & 0777, 0600u);
            if (qstrcmp(kind, "link") == 0) {
                QFile target(outside);
                QVERIFY(target.open(QIODevice::ReadOnly));
                QCOMPARE(target.readAll(), secret); // never written through
            }
            // Holders of the old token are refused.
            rig.writeRequest(QStringLiteral("old.request.json"), InboxRig::request("status"));
            rig.inbox.processRequests();
            // The request carries the rig's fixed token. Where the old file held it, this shows
            // that it lost its force; in the blank and absent cases it was never valid.
            QCOMPARE(errorOf(rig.reply(QStringLiteral("old.request.json"))), QStringLiteral("invalid_token"));
        }
    }

    void unsafeFolderKeepsTheInboxOff_data()
    {
        QTest::addColumn<QString>("kind");
        // For the first two rows the kind is itself the octal mode that the test gives to the
        // folder.
        QTest::newRow("open to everyone") << QStringLiteral("0777");
        QTest::newRow("group readable") << QStringLiteral("0750");
        QTest::newRow("a link to a folder") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("another user's") << QStringLiteral("foreign");
        QTest::newRow("no runtime folder") << QStringLiteral("none");
    }

    void unsafeFolderKeepsTheInboxOff()
    {
        QFETCH(QString, kind);
        QTemporaryDir temporary;
        const QString folder = temporary.path() + QStringLiteral("/automation");
        const QByteArray native = QFile::encodeName(folder);
        if (kind == QLatin1String("0777") || kind == QLatin1String("0750")) {
            QCOMPARE(::mkdir(native.constData(), 0700), 0);
            // The mode is set in a second step because the umask would strip bits from the one
            // passed to mkdir. The text is read in base 8, so "0750" gives rwxr-x---.
            QCOMPARE(::chmod(native.constData(), kind.toUInt(nullptr, 8)), 0);
        } else if (kind == QLatin1String("link")) {
            const QByteArray real = QFile::encodeName(temporary.path() + QStringLiteral("/real"));
            QCOMPARE(::mkdir(real.constData(), 0700), 0);
            QCOMPARE(::symlink(real.constData(), native.constData()), 0);
        } else if (kind == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("foreign")) {
            QCOMPARE(::mkdir(native.constData(), 0700), 0);
            // Giving a folder to another user takes root's rights; without them the row is skipped
            // and not failed.
            if (::chown(native.constData(), 65534, 65534) != 0)
                QSKIP("changing a folder's owner needs root");
        }

        test::AutomationRig base;
        UserDefaults defaults;
        std::optional<QString> directory = folder;
        // The variable is gone only while the inbox is constructed and is put back right after, so
        // the folder must be settled in the constructor and not at start.
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        if (kind == QLatin1String("none")) {
            qunsetenv("XDG_RUNTIME_DIR");
            // Without a given folder the inbox has to find one from the environment, which here
            // offers none.
            directory.reset();
        }
        AutomationCommandInbox inbox(&base.service, defaults, directory, &base.scheduler);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        inbox.setEnabled(true);
        // Does more than silence the warning: the test fails if no message matching the pattern
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The automation inbox is off: ")));
        inbox.start();
        QVERIFY(!inbox.isWatching());
        QVERIFY(!inbox.offReason().isEmpty());
        // Neither in memory nor on disk may there be a token, since a token in such a folder could
        // be read or replaced by others.
        QVERIFY(inbox.token().isEmpty());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/token")));
    }

    void requestThatCannotBeRemovedIsAnsweredOnce()
    {
        InboxRig rig;
        // Replaces the removal step with one that always fails, so the answered request stays in
        // the folder.
        rig.inbox.removeFile = [](const QString &) { return false; };
        rig.inbox.start();
        rig.writeRequest(QStringLiteral("p.request.json"), InboxRig::request("pause", "\"minutes\":5"));
        rig.inbox.processRequests();
        QVERIFY(rig.reply(QStringLiteral("p.request.json")).value(QStringLiteral("success")).toBool());
        QVERIFY(rig.service.status().effectsSuppressed);
        // Ends the pause so that carrying the request out a second time would show as a new one.
        rig.service.resume();

        // Later passes (the reply's own among them) leave it alone.
        QVERIFY(QFile::remove(rig.pathOf(QStringLiteral("p.response.json"))));
        // The request file is still there in both passes; the inbox has to remember that it has
        // answered it.
        rig.inbox.processRequests();
        rig.inbox.processRequests();
        QVERIFY(!rig.exists(QStringLiteral("p.response.json")));
        QVERIFY(!rig.service.status().effectsSuppressed);

        // A new request under the same name is a new request.
        rig.writeRequest(QStringLiteral("p.request.json"), InboxRig::request("pause", "\"minutes\":7"));
        // The name is the same but the file is another one, moved over the old. Seven minutes
        // instead of five tells the new pause from the first.
        rig.inbox.processRequests();
        QVERIFY(rig.exists(QStringLiteral("p.response.json")));
        QCOMPARE(rig.service.status().suppressionReason, std::optional(QStringLiteral("Paused \u00b7 7 min left")));
    }

    void replyThatCannotBeWrittenIsWrittenLater()
    {
        InboxRig rig;
        rig.inbox.start();
        // A folder standing at the reply's name: renaming onto it fails.
        QVERIFY(QDir().mkdir(rig.pathOf(QStringLiteral("r.response.json"))));
        rig.writeRequest(QStringLiteral("r.request.json"), InboxRig::request("setEnabled", "\"enabled\":false"));
        rig.inbox.processRequests();
        // The command is done and its request removed although the reply is still owed; keeping
        // the request would risk carrying it out twice.
        QVERIFY(!rig.state.isEnabled()); // carried out
        QVERIFY(!rig.exists(QStringLiteral("r.request.json")));

        QVERIFY(QDir().rmdir(rig.pathOf(QStringLiteral("r.response.json"))));
        // The obstacle is gone, and the retry comes from the inbox's own timer within a second,
        // with no pass asked for.
        rig.scheduler.advance(1s);
        const QJsonObject reply = rig.reply(QStringLiteral("r.request.json"));
        QCOMPARE(reply.value(QStringLiteral("success")).toBool(), true);
        QCOMPARE(reply.value(QStringLiteral("message")).toString(), QStringLiteral("Quenmira is off."));
        QVERIFY(!reply.contains(QStringLiteral("error")));
        // Written once: nothing is left to retry.
        QFile::remove(rig.pathOf(QStringLiteral("r.response.json")));
        // Deleting the reply and waiting a minute would bring it back if it were still queued for
        // another try.
        rig.scheduler.advance(60s);
        QVERIFY(!rig.exists(QStringLiteral("r.response.json")));
    }

    // Requests and replies that no one takes (their clients ended, or a request for a copy that
    // does not answer) are removed once a minute old, by their own age, whichever copy wrote them;
    // a fresher one waits its turn. Nothing else in the folder is touched, however old. A request
    // a minute old at start is removed, never carried out.
    void uncollectedFilesGoAfterAMinute_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // "/": a folder
        QTest::addColumn<int>("age");            // seconds, at start
        QTest::addColumn<int>("goneAfter");      // seconds after start; -1: stays
        const QByteArray reply = "{\"success\":true}";
        const QByteArray off = InboxRig::request("setEnabled", "\"enabled\":false");
        const QByteArray offOnSeven = InboxRig::request("setEnabled", "\"enabled\":false,\"display\":\":7\"");
        const QString replyName = QStringLiteral("A.response.json");
        const QString requestName = QStringLiteral("B.request.json");
        // The wait is 60 seconds less the age at start: 60 gives 0, 30 gives 30, and a fresh file
        // gives the full 60.
        QTest::newRow("reply a minute old") << replyName << reply << 60 << 0;
        QTest::newRow("reply half a minute old") << replyName << reply << 30 << 30;
        QTest::newRow("fresh reply") << replyName << reply << 0 << 60;
        QTest::newRow("request a minute old") << requestName << off << 61 << 0;
        // Nobody answers for :7 though its lock is held, so the request can only leave by age.
        QTest::newRow("fresh request for another copy") << requestName << offOnSeven << 0 << 60;
        QTest::newRow("request half a minute old for another copy") << requestName << offOnSeven << 30 << 30;
        QTest::newRow("token") << QStringLiteral("token") << QByteArray(secret) << 3600 << -1;
        QTest::newRow("lock") << QStringLiteral(".token.lock") << QByteArray() << 3600 << -1;
        QTest::newRow("a client's unfinished write") << QStringLiteral(".B.request.json") << off << 3600 << -1;
        // The ending has to close the name: ".request.json" in the middle does not make it a
        // request.
        QTest::newRow("another name") << QStringLiteral("B.request.json.txt") << off << 3600 << -1;
        QTest::newRow("a folder named like a reply") << replyName << QByteArray("/") << 3600 << -1;
    }

    void uncollectedFilesGoAfterAMinute()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, age);
        QFETCH(int, goneAfter);
        InboxRig rig;
        rig.inbox.setDisplay(QStringLiteral(":5"));
        // The copy of display :7 runs (it holds its lock) but does not answer.
        const std::optional<RuntimeFolder> folder = RuntimeFolder::open(rig.folder);
        QVERIFY(folder);
        RuntimeFolder::LockOutcome outcome;
        // The colon of ":7" is written as an underscore in the lock's name. Holding this lock
        // makes the inbox under test take :7 as served and leave its requests alone.
        const std::unique_ptr<RuntimeFolder::Lock> seven = folder->tryLock(QStringLiteral(".display-_7.lock"), &outcome);
        QVERIFY(seven);
        if (content == "/")
            QVERIFY(QDir(rig.folder).mkdir(name));
        else
            rig.writeFile(name, content, 0600);
        // Must come before start, whose first look at the folder already goes by these times.
        rig.age(name, age);

        rig.inbox.start();
        QVERIFY(rig.inbox.isWatching());
        // Checked with no time passing: files already a minute old must go during start itself.
        QCOMPARE(rig.exists(name), goneAfter != 0);
        if (goneAfter > 0) {
            // Looks on both sides of the limit: with goneAfter 30 the file is still there after 29
            // seconds and gone after 31.
            rig.scheduler.advance(std::chrono::seconds(goneAfter - 1));
            QVERIFY(rig.exists(name));
            rig.scheduler.advance(2s);
            QVERIFY(!rig.exists(name));
        } else {
            // Covers the two fixed cases: 0 must stay gone and -1 must stay, even long after the
            // minute.
            rig.scheduler.advance(10min);
            QCOMPARE(rig.exists(name), goneAfter != 0);
        }
        // The requests in the table would turn the effects off, so this shows that an old one was
        // dropped and not answered.
        QVERIFY(rig.state.isEnabled()); // no request was carried out
        QVERIFY(!rig.exists(QStringLiteral("B.response.json")));
        QVERIFY(rig.exists(QStringLiteral("token")));
    }

    // Files that come while the inbox runs (replies it writes, or the other copy writes and no
    // client takes) go a minute after each was written; one line tells of each removal.
    void repliesNoOneTakesGoAMinuteAfterTheyCame()
    {
        AutomationLog log;
        InboxRig rig;
        rig.inbox.start();
        rig.writeRequest(QStringLiteral("a.request.json"), InboxRig::request("status"));
        rig.inbox.processRequests(); // as the folder's watcher does
        QVERIFY(rig.exists(QStringLiteral("a.response.json")));
        rig.scheduler.advance(30s);
        rig.writeFile(QStringLiteral("b.response.json"), "{}", 0600);
        rig.writeFile(QStringLiteral("c.response.json"), "{}", 0600);
        // Writing stamps the real time, which lags behind the virtual clock by 30 seconds now;
        // without this the files would count as half a minute old.
        rig.age(QStringLiteral("b.response.json"), 0);
        rig.age(QStringLiteral("c.response.json"), 0);
        rig.inbox.processRequests();
        log.lines.clear();

        // 61 seconds after the start the first reply is past its minute, while b and c are 31
        // seconds old.
        rig.scheduler.advance(31s);
        QVERIFY(!rig.exists(QStringLiteral("a.response.json")));
        QVERIFY(rig.exists(QStringLiteral("b.response.json")));
        // Now b and c are 59 seconds old; the 2 seconds below take them to 61.
        rig.scheduler.advance(28s);
        QVERIFY(rig.exists(QStringLiteral("c.response.json")));
        rig.scheduler.advance(2s);
        QVERIFY(!rig.exists(QStringLiteral("b.response.json")));
        QVERIFY(!rig.exists(QStringLiteral("c.response.json")));
        // One line for each round of removal, not for each file: a went alone, b and c together.
        QCOMPARE(log.lines,
                 QStringList({QStringLiteral("Removed 1 request and reply file that no one took within a minute"),
                              QStringLiteral("Removed 2 request and reply files that no one took within a minute")}));
        // Nothing is left to look at: no timer runs.
        rig.scheduler.advance(10min);
        QCOMPARE(log.lines.size(), 2);

        // A reply that comes on its own, with no request beside it, goes a minute later too.
        rig.writeFile(QStringLiteral("d.response.json"), "{}", 0600);
        rig.age(QStringLiteral("d.response.json"), 0);
        // This pass only lets the inbox see the file and begin counting; there is no request to
        // answer.
        rig.inbox.processRequests();
        rig.scheduler.advance(59s);
        QVERIFY(rig.exists(QStringLiteral("d.response.json")));
        rig.scheduler.advance(2s);
        QVERIFY(!rig.exists(QStringLiteral("d.response.json")));
    }

    void accessSwitchIsPersisted()
    {
        InboxRig rig(false);
        QSignalSpy spy(&rig.inbox, &AutomationCommandInbox::isEnabledChanged);
        rig.inbox.setEnabled(true);
        // Setting the same value again must not signal, hence the count of 1 below.
        rig.inbox.setEnabled(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(rig.defaults.boolValue(QStringLiteral("automation.agentAccessEnabled")), std::optional(true));
        // A new inbox on the same settings stands for the next start of the program and has to
        // read the stored switch.
        AutomationCommandInbox again(&rig.service, rig.defaults, rig.folder, &rig.scheduler);
        QVERIFY(again.isEnabled());

        // A settings file read only after start: its switch is the one in use from then on.
        const QString path = rig.temporary.filePath(QStringLiteral("settings.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file on disk says that access is on, so a false read below can only come from
            // the file being unreadable.
            f.write(UserDefaults::encode({{QStringLiteral("automation.agentAccessEnabled"), true}}));
        }
        testing::UnreadableSettingsFile file;
        // Silences the critical message expected for the unreadable file; the empty rules further
        // down bring the category's messages back.
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults late(path, file.open());
        AutomationCommandInbox readLate(&rig.service, late, rig.folder, &rig.scheduler);
        QLoggingCategory::setFilterRules(QString());
        // As long as the stored choice is unknown, access counts as off.
        QVERIFY(!readLate.isEnabled());
        QSignalSpy lateSpy(&readLate, &AutomationCommandInbox::isEnabledChanged);
        file.closed = false;
        // Once the file can be read, a write to an unrelated key is enough to bring in its
        // content, and the inbox has to follow with one change signal.
        late.setBool(QStringLiteral("other"), true);
        QVERIFY(readLate.isEnabled());
        QCOMPARE(lateSpy.count(), 1);

        // Turned off as shown while the file could not be read: the user's choice wins over it.
        file.closed = true;
        QLoggingCategory::setFilterRules(QStringLiteral("ApplicationState.critical=false"));
        UserDefaults lateAgain(path, file.open());
        AutomationCommandInbox turnedOff(&rig.service, lateAgain, rig.folder, &rig.scheduler);
        // The switch already shows off, so the value does not change; it must still be kept as the
        // user's choice, or the file's true would win later.
        turnedOff.setEnabled(false);
        file.closed = false;
        lateAgain.setBool(QStringLiteral("other"), false);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!turnedOff.isEnabled());
        // Read through fresh settings from disk, so this checks what was saved and not what is
        // held in memory.
        QCOMPARE(UserDefaults(path).boolValue(QStringLiteral("automation.agentAccessEnabled")), std::optional(false));
    }

    void watchesTheFolder()
    {
        InboxRig rig;
        rig.inbox.start();
        rig.inbox.start(); // a second start changes nothing
        rig.writeRequest(QStringLiteral("w.request.json"), InboxRig::request("setEnabled", "\"enabled\":false"));
        // Answered from the folder's change notification alone.
        QTRY_VERIFY_WITH_TIMEOUT(rig.exists(QStringLiteral("w.response.json")), 5000);
        QVERIFY(!rig.state.isEnabled());
        QVERIFY(!rig.exists(QStringLiteral("w.request.json")));
    }
};

// Creates a core application without a GUI: it gives the folder watcher its event loop, and the
// display names in these tests are mere text, so no X server is needed.
QTEST_GUILESS_MAIN(TestAutomationCommandInbox)
#include "tst_AutomationCommandInbox.moc"
