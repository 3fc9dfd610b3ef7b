/*
 * Exercises an automation inbox client against a real temporary folder, with time under the test's
 * control. A test sends a request, plays the answering side by writing or removing files itself,
 * then makes the client look again, either by calling checkForReply() or by moving the virtual
 * scheduler. Results are read from the finished signal count, the client's outcome and the files
 * left in the folder. The spy has to be connected before send(), because a refusal is reported
 * inside that call.
 */
#include "automation/AutomationInboxClient.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

const QByteArray secret = "0d9b7c3e-1111-4a2b-9c3d-5e6f7a8b9c0d";
// The last digit is an upper-case hex letter, and the file names below are compared exactly, so
// the client must keep that case when it names the request.
const QString id = QStringLiteral("00000000-0000-4000-8000-00000000000A");

// A private inbox folder with a token, as a running Quenmira leaves it, and a client on virtual
// time that talks to it.
struct ClientRig
{
    // Member order matters: folder is built from temporary, client takes folder and the scheduler,
    // and the spy needs the client. Destruction runs in reverse, so the client goes before its
    // scheduler and before the directory is deleted.
    QTemporaryDir temporary;
    QString folder = temporary.path() + QStringLiteral("/automation");
    VirtualScheduler scheduler;
    AutomationInboxClient client{folder, &scheduler};
    QSignalSpy finished{&client, &AutomationInboxClient::finished};

    // Runs after the client member is already constructed, so folder and token do not exist yet at
    // that point. The tests therefore depend on the client reading both in send() and not in its
    // constructor.
    ClientRig()
    {
        // mkpath leaves the mode to the umask, commonly giving 0755, which the "shared folder" row
        // expects to be refused; hence the explicit 0700 that follows.
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        // The spaces and newline around the token are deliberate:
        // writesTheRequestWithTheFoldersToken() expects the bare secret in the request.
        writeFile(QStringLiteral("token"), "  " + secret + "\n", 0600);
    }

    QString pathOf(const QString &name) const { return folder + QLatin1Char('/') + name; }

    // Sets the mode after closing, since the mode of a newly created file depends on the umask. An
    // existing file of that name is truncated and replaced in place.
    void writeFile(const QString &name, const QByteArray &data, int mode = 0600) const
    {
        QFile file(pathOf(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        ::chmod(QFile::encodeName(pathOf(name)).constData(), mode_t(mode));
    }

    // Uses lstat so that a link or FIFO at the name counts as present in its own right; a check
    // that follows links would miss a dangling one.
    bool exists(const QString &name) const
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(pathOf(name)).constData(), &st) == 0;
    }

    QStringList entries() const
    {
        // Hidden and System make dot files, FIFOs and broken links show up too, so a stray
        // temporary file would break an exact comparison. Sorting by name gives a fixed order:
        // names starting with a digit come before "token".
        return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QuenmiraAutomationRequest request()
    {
        QuenmiraAutomationRequest r;
        r.id = *uuidFromCanonicalText(id);
        // Differs from the folder's token on purpose, so a client that passed the caller's token
        // through would be noticed.
        r.token = QStringLiteral("whatever the caller had");
        r.operation = QuenmiraAutomationOperation::setLevel;
        r.effect = QuenmiraAutomationEffect::dimming;
        r.percent = 35;
        return r;
    }

    // The success flag lets a test tell two replies with the same id apart. replyId must be
    // canonical UUID text, because the parsed optional is dereferenced unchecked.
    static QByteArray reply(const QString &replyId, bool success = true)
    {
        QuenmiraAutomationResponse r;
        r.id = *uuidFromCanonicalText(replyId);
        r.success = success;
        r.message = QStringLiteral("Done.");
        return r.toJsonText();
    }
};

// Both names are built from id during static initialisation, so they must stay below it in this
// file.
const QString requestName = id + QStringLiteral(".request.json");
const QString replyName = id + QStringLiteral(".response.json");

} // namespace

// Each test builds its own fixture, so no state passes between them. refusesFolder() sets its
// folder up by hand because ClientRig would already have made a valid one.
class TestAutomationInboxClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A folder or token that is not Quenmira's private one ends the exchange at once, with
    // nothing written.
    void refusesFolder_data()
    {
        // The setup string selects the branch in refusesFolder() and is separate from the row's
        // title. In the text, %1 becomes the folder path and an ellipsis stands for a part that is
        // not compared.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<AutomationInboxClient::Failure>("failure");
        QTest::addColumn<QString>("text");
        using F = AutomationInboxClient::Failure;
        const QString off = QStringLiteral(" Quenmira is not running, or its automation inbox is off.");
        QTest::newRow("no runtime folder") << QStringLiteral("no runtime folder") << F::noRuntimeFolder
                                           << QStringLiteral("There is no runtime folder ($XDG_RUNTIME_DIR is not set).") + off;
        QTest::newRow("no folder") << QStringLiteral("no folder") << F::noFolder
                                   << QStringLiteral("Quenmira is not running, or has not started its automation inbox "
                                                     "(no folder %1).");
        QTest::newRow("shared folder") << QStringLiteral("0755") << F::notPrivate
                                       << QStringLiteral("%1 is not Quenmira's private automation folder.") + off;
        QTest::newRow("link to a private folder") << QStringLiteral("link") << F::notPrivate
                                                  << QStringLiteral("%1 is not Quenmira's private automation folder.") + off;
        QTest::newRow("a file") << QStringLiteral("file") << F::notPrivate
                                << QStringLiteral("%1 is not Quenmira's private automation folder.") + off;
        // The system's reason (strerror) in the two rows below is not compared: it follows the locale.
        QTest::newRow("no token") << QStringLiteral("no token") << F::tokenUnreadable
                                  << QStringLiteral("The token in %1 cannot be read (cannot open: \u2026).") + off;
        QTest::newRow("token readable by others")
            << QStringLiteral("token 0644") << F::tokenUnreadable
            << QStringLiteral("The token in %1 cannot be read (readable or writable by other users).") + off;
        QTest::newRow("token is a link") << QStringLiteral("token link") << F::tokenUnreadable
                                         << QStringLiteral("The token in %1 cannot be read (cannot open: \u2026).") + off;
    }

    void refusesFolder()
    {
        QFETCH(QString, setup);
        QFETCH(AutomationInboxClient::Failure, failure);
        QFETCH(QString, text);
        QTemporaryDir temporary;
        const QString elsewhere = temporary.path() + QStringLiteral("/elsewhere");
        QString folder = temporary.path() + QStringLiteral("/automation");
        const QByteArray native = QFile::encodeName(folder);
        if (setup == QLatin1String("no runtime folder")) {
            folder.clear();
        } else if (setup == QLatin1String("link")) {
            // The link's target is a fully valid inbox, mode 0700 with an owner-only token, so the
            // link itself is the one thing left to refuse.
            QVERIFY(QDir().mkpath(elsewhere));
            ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
            QFile token(elsewhere + QStringLiteral("/token"));
            QVERIFY(token.open(QIODevice::WriteOnly));
            token.write(secret);
            token.close();
            QVERIFY(token.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
        } else if (setup == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup != QLatin1String("no folder")) {
            // Serves four setups: "0755", "no token", "token 0644" and "token link". "no token"
            // matches neither inner branch and so keeps an empty private folder.
            QVERIFY(QDir().mkpath(folder));
            // The 0755 folder gets no token either, yet its row expects notPrivate. The folder
            // must therefore be judged before the token is read.
            QCOMPARE(::chmod(native.constData(), setup == QLatin1String("0755") ? 0755 : 0700), 0);
            const QByteArray token = QFile::encodeName(folder + QStringLiteral("/token"));
            if (setup == QLatin1String("token 0644")) {
                QFile file(folder + QStringLiteral("/token"));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(secret);
                file.close();
                QCOMPARE(::chmod(token.constData(), 0644), 0);
            } else if (setup == QLatin1String("token link")) {
                // The target can be opened and read by anyone, so the expected "cannot open" has
                // to come from refusing to follow the link.
                QCOMPARE(::symlink("/dev/null", token.constData()), 0);
            }
        }

        VirtualScheduler scheduler;
        AutomationInboxClient client(folder, &scheduler);
        QSignalSpy finished(&client, &AutomationInboxClient::finished);
        client.send(ClientRig::request(), 5s);
        // No virtual time has passed and no event loop has run, so the signal must have been
        // emitted within send() itself.
        QCOMPARE(finished.size(), 1);
        QVERIFY(client.isFinished());
        QCOMPARE(client.outcome().failure, std::optional(failure));
        // The text for an empty folder has no %1, and QString::arg() would log a warning about the
        // missing place marker.
        const QString expected = folder.isEmpty() ? text : text.arg(folder);
        const qsizetype elided = expected.indexOf(u'\u2026');
        if (elided < 0) {
            QCOMPARE(client.outcome().failureText, expected);
        } else {
            // Compares what lies on either side of the ellipsis: the text must start with
            // everything up to "cannot open: " and end with everything from ")." onwards.
            QVERIFY2(client.outcome().failureText.startsWith(expected.left(elided))
                         && client.outcome().failureText.endsWith(expected.mid(elided + 1)),
                     qPrintable(client.outcome().failureText));
        }
        QVERIFY(!client.outcome().replyText);
        // A refused exchange must leave no poll or deadline behind in the scheduler.
        QCOMPARE(scheduler.pendingCount(), 0);
        // Nothing was created or written, neither the folder nor a request in it or behind a link.
        if (!folder.isEmpty() && setup != QLatin1String("file")) {
            // For "no folder" this lists a directory that does not exist, which gives an empty
            // list; the existence check below then shows that it was not created.
            const QStringList left =
                QDir(setup == QLatin1String("link") ? elsewhere : folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            QVERIFY2(left.filter(QStringLiteral("request")).isEmpty(), qPrintable(left.join(u' ')));
            QCOMPARE(QFileInfo::exists(folder), setup != QLatin1String("no folder"));
        }
    }

    // The request goes in under its id, carries the folder's token (without the file's spaces) and
    // is otherwise the caller's; the client then waits.
    void writesTheRequestWithTheFoldersToken()
    {
        ClientRig rig;
        rig.client.send(ClientRig::request(), 5s);
        QVERIFY(!rig.client.isFinished());
        // The exact list also rules out a leftover temporary file beside the request.
        QCOMPARE(rig.entries(), (QStringList{requestName, QStringLiteral("token")}));

        QFile file(rig.pathOf(requestName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<QuenmiraAutomationRequest> written = QuenmiraAutomationRequest::fromJsonText(file.readAll());
        QVERIFY(written);
        // Only the token is replaced before comparing, so a change to the id, operation, effect or
        // percent would fail the test.
        QuenmiraAutomationRequest expected = ClientRig::request();
        expected.token = QString::fromLatin1(secret);
        QCOMPARE(*written, expected);
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // Stops one millisecond short of the 5 s limit, the last moment at which the client must
        // still be waiting.
        rig.scheduler.advance(4999ms);
        QVERIFY(!rig.client.isFinished());
        QCOMPARE(rig.finished.size(), 0);
    }

    // Only a regular file of this user under the request's own id is the reply; it is taken once
    // and removed, and the other files are left alone.
    void takesOnlyItsOwnReply()
    {
        ClientRig rig;
        rig.client.send(ClientRig::request(), 5s);
        const QString otherReply = QStringLiteral("00000000-0000-4000-8000-00000000000B.response.json");
        rig.writeFile(otherReply, ClientRig::reply(QStringLiteral("00000000-0000-4000-8000-00000000000B")));
        // A link at the reply's name is not followed, a FIFO is not waited on.
        const QString outside = rig.temporary.path() + QStringLiteral("/outside.json");
        {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content is a valid reply with the right id, so nothing but the link can keep the
            // client from accepting it.
            file.write(ClientRig::reply(id));
        }
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(rig.pathOf(replyName)).constData()), 0);
        // Runs the client's own scheduled look first, then a direct one, so both paths meet the
        // link.
        rig.scheduler.runDue();
        rig.client.checkForReply();
        QVERIFY(!rig.client.isFinished());
        // Removes the link, not its target; the target's survival is checked further down.
        QVERIFY(QFile::remove(rig.pathOf(replyName)));
        // Opening a FIFO for reading normally blocks until a writer appears, so a client that did
        // so would hang here instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(rig.pathOf(replyName)).constData(), 0600), 0);
        rig.client.checkForReply();
        QVERIFY(!rig.client.isFinished());
        QVERIFY(QFile::remove(rig.pathOf(replyName)));

        // Quenmira answers: it took the request away and wrote the reply.
        QVERIFY(QFile::remove(rig.pathOf(requestName)));
        // Sent with success false, so that the second reply written below, with success true,
        // would be recognisable if it were taken.
        rig.writeFile(replyName, ClientRig::reply(id, false));
        rig.client.checkForReply();
        QCOMPARE(rig.finished.size(), 1);
        const AutomationInboxClient::Outcome &outcome = rig.client.outcome();
        QVERIFY(!outcome.failure);
        // replyText holds the file's bytes unchanged, while reply holds the parsed form.
        QCOMPARE(outcome.replyText, std::optional(ClientRig::reply(id, false)));
        QVERIFY(outcome.reply);
        QCOMPARE(outcome.reply->id, *uuidFromCanonicalText(id));
        QCOMPARE(outcome.reply->success, false);
        QVERIFY(!rig.exists(replyName));
        QVERIFY(rig.exists(otherReply));
        QVERIFY(QFile::exists(outside));

        // Taken once: later looks and the deadline change nothing.
        rig.writeFile(replyName, ClientRig::reply(id));
        rig.client.checkForReply();
        // Goes well past the 5 s limit: a deadline still armed would emit finished again or set
        // timedOut.
        rig.scheduler.advance(10s);
        QCOMPARE(rig.finished.size(), 1);
        QVERIFY(!rig.client.outcome().failure);
        QCOMPARE(rig.client.outcome().reply->success, false);
    }

    // A reply that is there before the first look (Quenmira was quick) is taken on the first turn.
    void takesAReplyThatCameBeforeTheFirstLook()
    {
        ClientRig rig;
        rig.client.send(ClientRig::request(), 5s);
        rig.writeFile(replyName, ClientRig::reply(id));
        // send() does not look for a reply itself; the first look is queued and runs in runDue()
        // without any time passing.
        QCOMPARE(rig.finished.size(), 0);
        rig.scheduler.runDue();
        QCOMPARE(rig.finished.size(), 1);
        QVERIFY(rig.client.outcome().reply && rig.client.outcome().reply->success);
    }

    // A reply that is not a readable answer is still the reply: it is handed over as it came.
    void handsOverAnUnreadableReply()
    {
        ClientRig rig;
        rig.client.send(ClientRig::request(), 5s);
        // Well-formed JSON whose id cannot be parsed, so replyText is set while reply stays empty.
        // It is not counted as a failure, and the file is still removed.
        rig.writeFile(replyName, "{\"id\":\"not a uuid\"}");
        rig.client.checkForReply();
        QCOMPARE(rig.finished.size(), 1);
        QVERIFY(!rig.client.outcome().failure);
        QCOMPARE(rig.client.outcome().replyText, std::optional(QByteArray("{\"id\":\"not a uuid\"}")));
        QVERIFY(!rig.client.outcome().reply);
        QVERIFY(!rig.exists(replyName));
    }

    // Without a reply by the deadline the request is taken back, and a late reply is not taken.
    void takesTheRequestBackAtTheDeadline()
    {
        ClientRig rig;
        rig.client.send(ClientRig::request(), 300ms);
        // 299 ms and then 1 ms pin the deadline to exactly 300 ms, which the failure text shows as
        // 0.3 s.
        rig.scheduler.advance(299ms);
        QVERIFY(!rig.client.isFinished());
        QVERIFY(rig.exists(requestName));
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.client.outcome().failure, std::optional(AutomationInboxClient::Failure::timedOut));
        QCOMPARE(rig.client.outcome().failureText,
                 QStringLiteral("No reply came within 0.3 s. Quenmira is not running, or its automation inbox is off."));
        // Just the token remains, so the request was withdrawn and cannot be picked up after the
        // caller has been told of the timeout.
        QCOMPARE(rig.entries(), QStringList{QStringLiteral("token")});

        rig.writeFile(replyName, ClientRig::reply(id));
        rig.client.checkForReply();
        QCOMPARE(rig.finished.size(), 1);
        QVERIFY(!rig.client.outcome().replyText);
        // A finished client leaves the late file where it is, neither reading nor deleting it.
        QVERIFY(rig.exists(replyName));
    }
};

// Provides a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAutomationInboxClient)
#include "tst_AutomationInboxClient.moc"
