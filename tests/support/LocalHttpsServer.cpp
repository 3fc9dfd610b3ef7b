/*
 * Serves scripted HTTPS responses over loopback, using certificates that the openssl tool makes at
 * run time. start() loads the process-wide certificates into a QSslServer and listens; after that,
 * signals drive everything: accept() takes each connection, readFrom() gathers bytes until the
 * request headers are complete, and respond() writes what the handler returns. m_buffers links
 * these steps, with one entry per socket from acceptance to disconnection. A failure while making
 * certificates surfaces as start() returning false.
 */
#include "support/LocalHttpsServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

namespace quenmira::testing {

namespace {

// Runs openssl inside dir, so arguments can use bare file names. error is written only on failure,
// and merged channels put openssl's own messages into it.
bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error)
{
    ChildProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(kStepTimeoutMs)) {
        *error = QStringLiteral("openssl did not start");
        return false;
    }
    process.waitForFinished(kStepTimeoutMs);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2").arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// An unopenable file gives empty bytes, which parse to a null certificate or key;
// makeCertificates() catches that in one check.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestCertificates makeCertificates()
{
    TestCertificates result;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        result.error = QStringLiteral("no temporary folder");
        return result;
    }
    const QString d = dir.path();
    {
        // The enclosing block destroys the QFile, flushing and closing it, before openssl reads it
        // in the signing step.
        QFile ext(d + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) {
            result.error = QStringLiteral("cannot write the extensions file");
            return result;
        }
        // origin() names the host by address, so the certificate needs the IP entry; the DNS entry
        // covers only localhost.
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                  "basicConstraints=critical,CA:FALSE\n");
    }
    // Shared by both key-making steps. -nodes leaves the keys unencrypted, so openssl asks for no
    // passphrase and QSslKey needs none.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QString error;
    // The order matters: signing needs ca.pem, ca.key and server.csr from the first two steps. &&
    // stops at the first failure, so error describes that step.
    const bool ok =
        runOpenssl(d,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                       + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                     QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=Quenmira Test Authority"),
                                     QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                     QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   &error)
        && runOpenssl(d,
                      QStringList{QStringLiteral("req")} + ec
                          + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                        QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                      &error)
        && runOpenssl(d,
                      QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                                  QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                                  QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                                  QStringLiteral("server.ext")},
                      &error);
    if (!ok) {
        result.error = error;
        return result;
    }
    // Everything is loaded into memory here because the temporary folder is deleted on return.
    result.authority = QSslCertificate(readAll(d + QStringLiteral("/ca.pem")), QSsl::Pem);
    result.server = QSslCertificate(readAll(d + QStringLiteral("/server.pem")), QSsl::Pem);
    result.serverKey = QSslKey(readAll(d + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    if (result.authority.isNull() || result.server.isNull() || result.serverKey.isNull())
        result.error = QStringLiteral("the generated certificates could not be read");
    return result;
}

} // namespace

const TestCertificates &TestCertificates::shared()
{
    // A failed result is kept too, so every later start() in the process reports the same error.
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

LocalHttpsServer::LocalHttpsServer(QObject *parent) : QObject(parent) {}

LocalHttpsServer::~LocalHttpsServer()
{
    // Sockets are children of the server; closing it first keeps their callbacks away from us.
    if (m_server)
        m_server->close();
    // Members die in reverse order of declaration, so without this reset m_buffers would be gone
    // before the server deletes its sockets, and their disconnected handlers would use a dead map.
    m_server.reset();
}

bool LocalHttpsServer::start()
{
    const TestCertificates &certificates = TestCertificates::shared();
    if (!certificates.error.isEmpty()) {
        m_error = certificates.error;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.server);
    configuration.setPrivateKey(certificates.serverKey);
    // Clients are not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = std::make_unique<QSslServer>();
    m_server->setSslConfiguration(configuration);
    // QSslServer queues a connection only after its TLS handshake, so accept() gets sockets that
    // are already encrypted.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpsServer::accept);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 LocalHttpsServer::port() const
{
    // Stays 0 until start() succeeds, so origin() is usable only after that.
    return m_server ? m_server->serverPort() : 0;
}

QString LocalHttpsServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QList<QSslCertificate> LocalHttpsServer::caCertificates() const
{
    return {TestCertificates::shared().authority};
}

void LocalHttpsServer::accept()
{
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
        // The map is keyed by raw pointer, so the entry must go before the socket does.
        // deleteLater() is needed because the socket is still emitting this signal.
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpsServer::readFrom(QSslSocket *socket)
{
    // Without this check, operator[] would create a fresh entry for a socket already removed.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A request split over several reads waits in the buffer until the blank line arrives.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Also drops bytes past the blank line. Cleared before respond(), since a disconnection there
    // can remove the entry that buffer refers to.
    buffer.clear();
    Request request;
    // "GET /updates.json HTTP/1.1" gives method "GET" and target "/updates.json"; missing parts
    // become empty.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before the handler runs, so requests() includes stalled requests as well.
    m_requests.append(request);
    respond(socket, request);
}

void LocalHttpsServer::respond(QSslSocket *socket, const Request &request)
{
    const Response response = m_handler ? m_handler(request) : Response{404, {}, {}, true, {}, false, false};
    if (response.stallBeforeResponse)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // A declared length may differ from the body: 10 declared with a 5-byte body makes the client
    // see a transfer cut short.
    if (response.declaresLength)
        head += "Content-Length: " + QByteArray::number(response.declaredLength.value_or(response.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.stallAfterHeaders)
        return;
    socket->write(response.body);
    // Closes only after the pending bytes are written, which also marks the end of a body sent
    // without a length.
    socket->disconnectFromHost();
}

} // namespace quenmira::testing
