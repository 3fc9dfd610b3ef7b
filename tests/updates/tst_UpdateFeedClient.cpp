/*
 * Fetches an update feed from a local HTTPS server and checks which feed or error code reaches the
 * callback. A test installs a handler that shapes the reply, then hands the settings from
 * connection() to run(), which turns the event loop until a result arrives or the wait expires.
 * errorOf() turns that result into one code to compare. The server also records the requests it
 * receives, so tests can tell a single plain request from a retry, a followed redirect or a sent
 * cookie. The handler has to be in place before the fetch starts.
 */
#include "support/LocalHttpsServer.h"
#include "support/TestSupport.h"
#include "updates/UpdateFeedClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;
using testing::LocalHttpsServer;

namespace {

// Both links are built from the server's own origin, which is known only once it is listening.
// Version 1 is the schema the client accepts; passing 2 spoils that one field and leaves the rest
// of the feed valid.
QByteArray feedBody(const QString &origin, int schemaVersion = 1)
{
    const QJsonObject release{
        {QStringLiteral("version"), QStringLiteral("1.5")},
        {QStringLiteral("build"), 20},
        {QStringLiteral("minimumGlibc"), QStringLiteral("2.31")},
        {QStringLiteral("summary"), QJsonArray{QStringLiteral("Smoother fades.")}},
        {QStringLiteral("releaseNotesURL"), origin + QStringLiteral("/releases/1.5/")},
        {QStringLiteral("downloadURL"), origin + QStringLiteral("/downloads/Quenmira-1.5.AppImage")},
    };
    const QJsonObject feed{{QStringLiteral("schemaVersion"), schemaVersion},
                           {QStringLiteral("channel"), QStringLiteral("stable")},
                           {QStringLiteral("releases"), QJsonArray{release}}};
    return QJsonDocument(feed).toJson(QJsonDocument::Compact);
}

// Leaves the status and the length and stall switches at their defaults. Callers change the
// returned copy when they need a different reply.
LocalHttpsServer::Response ok(const QByteArray &body)
{
    LocalHttpsServer::Response r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body;
    return r;
}

} // namespace

class TestUpdateFeedClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> server;

    // Needs a started server, as the origin comes from it. The test certificate has to be passed
    // along because the system's authorities do not know it. Tests about time limits overwrite the
    // two timeouts in their own copy.
    UpdateServiceConnection connection() const
    {
        UpdateServiceConnection c;
        c.origin = server->origin();
        c.caCertificates = server->caCertificates();
        c.inactivityTimeout = 2s;
        c.totalTimeout = 5s;
        return c;
    }

    // An empty optional means that no callback came within the step limit, which is different from
    // a fetch that reported an error.
    static std::optional<UpdateFeedResult> run(const UpdateServiceConnection &c)
    {
        std::optional<UpdateFeedResult> result;
        // The callback writes to a local by reference. The handle is declared after that local and
        // so is destroyed before it, which cancels a fetch still running when the wait gives up.
        UpdateTaskHandle task(UpdateFeedClient::fetch(c, [&](UpdateFeedResult r) { result = std::move(r); }));
        if (!QTest::qWaitFor([&] { return result.has_value(); }, quenmira::testing::kStepTimeoutMs))
            return std::nullopt;
        return result;
    }

    // The value -1 covers both a missing result and a feed that arrived when an error was
    // expected, so callers can compare in one step without unpacking the variant first.
    static UpdateCheckError errorOf(const std::optional<UpdateFeedResult> &result)
    {
        if (!result || !std::holds_alternative<UpdateCheckError>(*result))
            return UpdateCheckError(-1);
        return std::get<UpdateCheckError>(*result);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so the request list starts
    // empty and counts such as 1 or 2 are exact.
    void init()
    {
        server = std::make_unique<LocalHttpsServer>();
        QVERIFY2(server->start(), qPrintable(server->error()));
    }

    // Runs after the test function has returned, when the locals its handler captured by reference
    // are already gone.
    void cleanup() { server.reset(); }

    void validFeedIsReturnedFromOnePlainRequest()
    {
        const QByteArray body = feedBody(server->origin());
        server->setHandler([&](const LocalHttpsServer::Request &) { return ok(body); });
        const auto result = run(connection());
        QVERIFY(result && std::holds_alternative<UpdateFeed>(*result));
        const UpdateFeed &feed = std::get<UpdateFeed>(*result);
        QCOMPARE(feed.releases.size(), size_t(1));
        // The key joins version and build: "1.5" and 20 give "1.5#20".
        QCOMPARE(feed.releases.front().releaseKey(), QStringLiteral("1.5#20"));

        QCOMPARE(server->requests().size(), 1);
        const auto &request = server->requests().front();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/updates.json"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Quenmira Update Check"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        // With identity the body travels uncompressed, so the bytes received are the bytes of the
        // JSON.
        QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
        QVERIFY(!request.headers.contains("cookie"));
        QVERIFY(!request.headers.contains("authorization"));
    }

    void anyStatusButOkIsServerUnavailable_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        // 206 lies in the success range, so this row fails if the client accepts any 2xx status.
        QTest::newRow("206") << 206;
        QTest::newRow("304") << 304;
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    void anyStatusButOkIsServerUnavailable()
    {
        QFETCH(int, status);
        // The body is a valid feed in every row, which leaves the status as the sole reason for an
        // error.
        const QByteArray body = feedBody(server->origin());
        server->setHandler([&](const LocalHttpsServer::Request &request) {
            if (request.target != "/updates.json")
                return ok(body); // a followed redirect would land here and succeed
            LocalHttpsServer::Response r = ok(body);
            r.status = status;
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere.json")));
            // Gives the 401 row a proper challenge. A client that answered it would send a second
            // request and break the count below.
            r.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"x\"")));
            return r;
        });
        QCOMPARE(errorOf(run(connection())), UpdateCheckError::serverUnavailable);
        QCOMPARE(server->requests().size(), 1);
    }

    // The limit is inclusive: 65,536 bytes pass and 65,537 fail, whether or not the length is
    // announced.
    void sizeCapOnDeclaredAndReceivedBytes_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("65,536 declared") << 65536 << true << true;
        QTest::newRow("65,536 undeclared") << 65536 << false << true;
        QTest::newRow("65,537 undeclared") << 65537 << false << false;
        QTest::newRow("65,537 declared") << 65537 << true << false;
    }

    void sizeCapOnDeclaredAndReceivedBytes()
    {
        QFETCH(int, bodySize);
        QFETCH(bool, declared);
        QFETCH(bool, accepted);
        // A valid feed padded with spaces to the size under test.
        QByteArray body = feedBody(server->origin());
        // Trailing spaces are legal JSON whitespace, so size alone decides the outcome. A feed of
        // 300 bytes, for example, would get 65,236 spaces to reach 65,536.
        body.append(QByteArray(bodySize - body.size(), ' '));
        server->setHandler([&](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r = ok(body);
            // Without an announced length the client can find the excess only by counting what
            // arrives.
            r.declaresLength = declared;
            return r;
        });
        const auto result = run(connection());
        QVERIFY(result);
        if (accepted)
            QVERIFY(std::holds_alternative<UpdateFeed>(*result));
        else
            QCOMPARE(errorOf(result), UpdateCheckError::invalidFeed);
    }

    void oversizedDeclarationEndsBeforeAnyBodyByte()
    {
        // The server announces 65,537 bytes and then sends nothing: waiting for the body would
        // end in the time-out instead.
        server->setHandler([](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            r.declaredLength = 65537;
            r.stallAfterHeaders = true;
            return r;
        });
        UpdateServiceConnection c = connection();
        // Both limits lie well above the 5 s bound checked below, so a quick end has to come from
        // the announced length.
        c.inactivityTimeout = 10s;
        c.totalTimeout = 10s;
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(errorOf(run(c)), UpdateCheckError::invalidFeed);
        QVERIFY(elapsed.elapsed() < 5000);
    }

    void brokenFeedIsInvalid()
    {
        const QByteArray body = feedBody(server->origin(), 2);
        server->setHandler([&](const LocalHttpsServer::Request &) { return ok(body); });
        QCOMPARE(errorOf(run(connection())), UpdateCheckError::invalidFeed);
    }

    void cookiesAreNeitherStoredNorSent()
    {
        const QByteArray body = feedBody(server->origin());
        server->setHandler([&](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r = ok(body);
            // The path covers /updates.json and the lifetime is an hour, so a cookie store shared
            // by both fetches would send this back with the second request.
            r.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/; Max-Age=3600")));
            return r;
        });
        QVERIFY(run(connection()));
        QVERIFY(run(connection()));
        QCOMPARE(server->requests().size(), 2);
        QVERIFY(!server->requests().at(1).headers.contains("cookie"));
    }

    void transportFailuresAreConnectionErrors_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("silent server") << "silent";
        QTest::newRow("stalled body") << "stalled body";
        QTest::newRow("untrusted certificate") << "untrusted";
        QTest::newRow("nothing listening") << "closed";
    }

    void transportFailuresAreConnectionErrors()
    {
        QFETCH(QString, situation);
        server->setHandler([&](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            // No body is set, so the stalled row promises 100 bytes and delivers none.
            r.declaredLength = 100;
            r.stallBeforeResponse = situation == QLatin1String("silent");
            r.stallAfterHeaders = situation == QLatin1String("stalled body");
            return r;
        });
        UpdateServiceConnection c = connection();
        // Inactivity is the shorter limit, so it is the first to expire when the server goes
        // quiet.
        c.inactivityTimeout = 300ms;
        c.totalTimeout = 600ms;
        if (situation == QLatin1String("untrusted"))
            c.caCertificates.clear(); // the system's authorities do not know the test one
        if (situation == QLatin1String("closed")) {
            // Port 0 lets the system pick a free port. The number is read before closing, since a
            // closed server reports 0, and afterwards nothing listens there.
            QTcpServer unused;
            QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
            c.origin = QStringLiteral("https://127.0.0.1:%1").arg(unused.serverPort());
            unused.close();
        }
        QCOMPARE(errorOf(run(c)), UpdateCheckError::connection);
    }

    void overallDeadlineEndsTheFetch()
    {
        // The inactivity limit is far away; the overall one ends the fetch.
        server->setHandler([](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            r.stallBeforeResponse = true;
            return r;
        });
        UpdateServiceConnection c = connection();
        c.inactivityTimeout = 10s;
        c.totalTimeout = 300ms;
        QCOMPARE(errorOf(run(c)), UpdateCheckError::connection);
    }

    void cancelledFetchNeverReports()
    {
        server->setHandler([](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            r.stallBeforeResponse = true;
            return r;
        });
        // Declared outside the inner block because the callback refers to it and it is read after
        // the handle is gone.
        bool reported = false;
        {
            UpdateTaskHandle task(UpdateFeedClient::fetch(connection(), [&](UpdateFeedResult) { reported = true; }));
            // Waits until the request has reached the server, so that leaving the block cancels a
            // fetch in progress and not one that has yet to start.
            QTRY_COMPARE(server->requests().size(), 1);
        }
        // Turns the event loop for a moment so that a late callback would have its chance to run.
        QTest::qWait(50);
        QVERIFY(!reported);
    }
};

QTEST_GUILESS_MAIN(TestUpdateFeedClient)
#include "tst_UpdateFeedClient.moc"
