#include "support/LocalHttpsServer.h"
#include "support/TestSupport.h"
#include "updates/UpdateDownloadClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenmira;
using namespace std::chrono_literals;
using testing::LocalHttpsServer;

namespace {

QString sha256Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A limit small enough to download quickly, yet several chunks and TLS records long.
constexpr qint64 smallLimit = 300 * 1024;

} // namespace

class TestUpdateDownloadClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> server;
    std::unique_ptr<QTemporaryDir> downloads;
    QByteArray image = QByteArray("an image, not run by anyone\n").repeated(5000);

    UpdateRelease release(const QString &sha) const
    {
        UpdateRelease r;
        r.version = QStringLiteral("1.5");
        r.build = 3;
        r.minimumGlibc = QStringLiteral("2.31");
        r.summary = {QStringLiteral("Smoother fades.")};
        r.releaseNotesURL = server->origin() + UpdateRelease::releaseNotesPath(r.version);
        r.downloadURL = server->origin() + UpdateRelease::downloadPath(r.version);
        if (!sha.isEmpty())
            r.sha256 = sha;
        return r;
    }

    // Without a sizeLimit the download keeps its own.
    std::optional<UpdateDownloadResult> run(const UpdateRelease &r, std::optional<qint64> sizeLimit = std::nullopt)
    {
        UpdateServiceConnection c;
        c.origin = server->origin();
        c.caCertificates = server->caCertificates();
        // Generous: no time-out is under test.
        c.inactivityTimeout = 60s;
        c.totalTimeout = 120s;
        std::optional<UpdateDownloadResult> result;
        const auto completion = [&](UpdateDownloadResult x) { result = x; };
        UpdateTaskHandle task(sizeLimit ? UpdateDownloadClient::download(r, downloads->path(), c, completion, *sizeLimit)
                                        : UpdateDownloadClient::download(r, downloads->path(), c, completion));
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 150000))
            return std::nullopt;
        return result;
    }

    static UpdateDownloadError errorOf(const std::optional<UpdateDownloadResult> &result)
    {
        if (!result || !std::holds_alternative<UpdateDownloadError>(*result))
            return UpdateDownloadError(-1);
        return std::get<UpdateDownloadError>(*result);
    }

    QStringList leftBehind() const
    {
        return QDir(downloads->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    void serve(const QByteArray &body, bool declared = true)
    {
        server->setHandler([body, declared](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            r.body = body;
            r.declaresLength = declared;
            return r;
        });
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<LocalHttpsServer>();
        QVERIFY2(server->start(), qPrintable(server->error()));
        downloads = std::make_unique<QTemporaryDir>();
        QVERIFY(downloads->isValid());
    }

    void cleanup()
    {
        server.reset();
        downloads.reset();
    }

    void verifiedImageLandsInAPrivateFolder()
    {
        serve(image);
        const auto result = run(release(sha256Of(image)));
        QVERIFY(result && std::holds_alternative<QString>(*result));
        const QFileInfo file(std::get<QString>(*result));
        QCOMPARE(file.fileName(), QStringLiteral("Quenmira-1.5.AppImage"));
        const QFileInfo folder(file.path());
        QCOMPARE(folder.path(), QFileInfo(downloads->path()).canonicalFilePath());
        QVERIFY(QRegularExpression(QStringLiteral("^Quenmira Update [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(folder.fileName())
                    .hasMatch());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder.filePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
        QVERIFY(st.st_mode & S_IXUSR);
        QVERIFY(!(st.st_mode & (S_IWGRP | S_IWOTH)));
        QFile f(file.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), image);
        QCOMPARE(leftBehind(), QStringList{folder.fileName()}); // no partial file either

        QCOMPARE(server->requests().size(), 1);
        const auto &request = server->requests().front();
        QCOMPARE(request.target, QByteArray("/downloads/Quenmira-1.5.AppImage"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Quenmira Update Download"));
        QVERIFY(!request.headers.contains("cookie"));

        // A second download of the same release gets a folder of its own.
        const auto again = run(release(sha256Of(image)));
        QVERIFY(again && std::holds_alternative<QString>(*again));
        QVERIFY(QFileInfo(std::get<QString>(*again)).path() != file.path());
        QCOMPARE(leftBehind().size(), 2);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("injected"); // 0: the download's own limit
        QTest::addColumn<qint64>("extra");
        QTest::addColumn<bool>("declared");
        QTest::newRow("the limit declared") << smallLimit << qint64(0) << true;
        QTest::newRow("the limit undeclared") << smallLimit << qint64(0) << false;
        QTest::newRow("one byte more declared") << smallLimit << qint64(1) << true;
        QTest::newRow("one byte more undeclared") << smallLimit << qint64(1) << false;
        // The production limit, passed by its declaration alone, so nothing large is sent.
        QTest::newRow("64 MiB and one byte declared, own limit") << qint64(0) << qint64(1) << true;
    }

    void sizeLimit()
    {
        QFETCH(qint64, injected);
        QFETCH(qint64, extra);
        QFETCH(bool, declared);
        static_assert(UpdateDownloadClient::maximumSize == qint64(64) * 1024 * 1024);
        const qint64 limit = injected ? injected : UpdateDownloadClient::maximumSize;
        QByteArray body;
        if (declared && extra > 0) {
            // The declaration alone must end it: nothing of the body is ever sent.
            server->setHandler([limit](const LocalHttpsServer::Request &) {
                LocalHttpsServer::Response r;
                r.declaredLength = limit + 1;
                r.stallAfterHeaders = true;
                return r;
            });
        } else {
            body = QByteArray(limit + extra, 'q');
            serve(body, declared);
        }
        // The digest given is the one of the body sent, so only the size can refuse it.
        const auto result = injected ? run(release(sha256Of(body)), injected) : run(release(sha256Of(body)));
        QVERIFY(result);
        if (extra == 0) {
            QVERIFY(std::holds_alternative<QString>(*result));
            QCOMPARE(QFileInfo(std::get<QString>(*result)).size(), limit);
        } else {
            QCOMPARE(errorOf(result), UpdateDownloadError::tooLarge);
            QCOMPARE(leftBehind(), QStringList());
        }
    }

    void redirects_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("location"); // %1 is the origin
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("back to itself five times") << 5 << "%1/downloads/Quenmira-1.5.AppImage" << true;
        QTest::newRow("back to itself as a path") << 1 << "/downloads/Quenmira-1.5.AppImage" << true;
        QTest::newRow("the sixth refused") << 6 << "%1/downloads/Quenmira-1.5.AppImage" << false;
        QTest::newRow("with a query") << 1 << "%1/downloads/Quenmira-1.5.AppImage?mirror=1" << false;
        QTest::newRow("with an empty query") << 1 << "%1/downloads/Quenmira-1.5.AppImage?" << false;
        QTest::newRow("another path") << 1 << "%1/downloads/Quenmira-1.6.AppImage" << false;
        QTest::newRow("plain http") << 1 << "http://127.0.0.1/downloads/Quenmira-1.5.AppImage" << false;
        QTest::newRow("another host") << 1 << "https://localhost:%2/downloads/Quenmira-1.5.AppImage" << false;
        QTest::newRow("with a user") << 1 << "https://me@127.0.0.1:%2/downloads/Quenmira-1.5.AppImage" << false;
    }

    void redirects()
    {
        QFETCH(int, hops);
        QFETCH(QString, location);
        QFETCH(bool, succeeds);
        const QByteArray target = QString(location)
                                      .replace(QStringLiteral("%1"), server->origin())
                                      .replace(QStringLiteral("%2"), QString::number(server->port()))
                                      .toUtf8();
        int served = 0;
        const QByteArray body = image;
        server->setHandler([&served, hops, target, body](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            if (served++ < hops) {
                r.status = 302;
                r.headers.append(qMakePair(QByteArray("Location"), target));
            } else {
                r.body = body;
            }
            return r;
        });
        const auto result = run(release(sha256Of(image)));
        QVERIFY(result);
        if (succeeds) {
            QVERIFY(std::holds_alternative<QString>(*result));
            QCOMPARE(server->requests().size(), hops + 1);
        } else {
            QCOMPARE(errorOf(result), UpdateDownloadError::invalidResponse);
            QCOMPARE(server->requests().size(), std::min(hops, 6));
            QCOMPARE(leftBehind(), QStringList());
        }
    }

    void refusedResponses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("rightDigest");
        QTest::addColumn<int>("error");
        QTest::newRow("206") << 206 << QByteArray("part") << true << int(UpdateDownloadError::invalidResponse);
        QTest::newRow("304") << 304 << QByteArray() << true << int(UpdateDownloadError::invalidResponse);
        QTest::newRow("404") << 404 << QByteArray("missing") << true << int(UpdateDownloadError::invalidResponse);
        QTest::newRow("wrong digest") << 200 << QByteArray("tampered") << false << int(UpdateDownloadError::checksumMismatch);
        QTest::newRow("empty body") << 200 << QByteArray() << true << int(UpdateDownloadError::checksumMismatch);
    }

    void refusedResponses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, rightDigest);
        QFETCH(int, error);
        server->setHandler([status, body](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            r.status = status;
            r.body = body;
            return r;
        });
        QString digest = sha256Of(body);
        if (!rightDigest)
            digest[0] = digest[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(errorOf(run(release(digest))), UpdateDownloadError(error));
        QCOMPARE(leftBehind(), QStringList());
    }

    void releaseWithoutChecksumMakesNoRequest()
    {
        serve(image);
        QCOMPARE(errorOf(run(release(QString()))), UpdateDownloadError::missingChecksum);
        UpdateRelease broken = release(sha256Of(image));
        broken.downloadURL += QStringLiteral("?x");
        QCOMPARE(errorOf(run(broken)), UpdateDownloadError::invalidRelease);
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(leftBehind(), QStringList());
    }

    void unwritableTargetLeavesNothing()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        serve(image);
        QVERIFY(QFile::setPermissions(downloads->path(), QFile::ReadOwner | QFile::ExeOwner));
        QCOMPARE(errorOf(run(release(sha256Of(image)))), UpdateDownloadError::fileSystem);
        QVERIFY(QFile::setPermissions(downloads->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(leftBehind(), QStringList());
    }

    void missingTargetFolderIsNotCreated()
    {
        serve(image);
        const QString missing = QDir(downloads->path()).filePath(QStringLiteral("Downloads"));
        UpdateServiceConnection c;
        c.origin = server->origin();
        c.caCertificates = server->caCertificates();
        std::optional<UpdateDownloadResult> result;
        UpdateTaskHandle task(UpdateDownloadClient::download(release(sha256Of(image)), missing, c,
                                                             [&](UpdateDownloadResult x) { result = x; }));
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, quenmira::testing::kStepTimeoutMs));
        QCOMPARE(errorOf(result), UpdateDownloadError::fileSystem);
        QCOMPARE(leftBehind(), QStringList());
    }

    void verifyChecksAFileOnDisk()
    {
        const QString path = QDir(downloads->path()).filePath(QStringLiteral("image"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        const QString digest = sha256Of(image);
        QCOMPARE(UpdateDownloadClient::verify(path, digest), std::nullopt);
        QCOMPARE(UpdateDownloadClient::verify(path, digest.toUpper()), UpdateDownloadError::missingChecksum);
        QCOMPARE(UpdateDownloadClient::verify(path, sha256Of("other")), UpdateDownloadError::checksumMismatch);
        QCOMPARE(UpdateDownloadClient::verify(path + QStringLiteral(".gone"), digest), UpdateDownloadError::fileSystem);
        QCOMPARE(UpdateDownloadClient::verify(path, digest, nullptr, image.size()), std::nullopt);
        QCOMPARE(UpdateDownloadClient::verify(path, digest, nullptr, image.size() - 1), UpdateDownloadError::tooLarge);

        std::optional<std::optional<UpdateDownloadError>> background;
        UpdateTaskHandle task(UpdateDownloadClient::verifyInBackground(path, digest, [&](std::optional<UpdateDownloadError> e) { background = e; }));
        QVERIFY(QTest::qWaitFor([&] { return background.has_value(); }, quenmira::testing::kStepTimeoutMs));
        QCOMPARE(*background, std::nullopt);
    }

    void cancelledDownloadLeavesNothing()
    {
        server->setHandler([](const LocalHttpsServer::Request &) {
            LocalHttpsServer::Response r;
            r.declaredLength = 1000;
            r.stallAfterHeaders = true;
            return r;
        });
        UpdateServiceConnection c;
        c.origin = server->origin();
        c.caCertificates = server->caCertificates();
        bool reported = false;
        {
            UpdateTaskHandle task(UpdateDownloadClient::download(release(sha256Of(image)), downloads->path(), c,
                                                                 [&](UpdateDownloadResult) { reported = true; }));
            QVERIFY(QTest::qWaitFor([&] { return !server->requests().isEmpty(); }, quenmira::testing::kStepTimeoutMs));
        }
        QVERIFY(QTest::qWaitFor([&] { return leftBehind().isEmpty(); }, quenmira::testing::kStepTimeoutMs));
        QVERIFY(!reported);
    }
};

QTEST_GUILESS_MAIN(TestUpdateDownloadClient)
#include "tst_UpdateDownloadClient.moc"
