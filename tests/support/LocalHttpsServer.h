#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;

namespace quenmira::testing {

// A certificate authority made for this test process with the openssl tool, and a server
// certificate it signed for 127.0.0.1 and localhost. Made once per process, on first use.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
    QString error;

    static const TestCertificates &shared();
};

// A small HTTPS/1.1 server on 127.0.0.1 for tests of network clients. Every request is answered
// by the handler and the connection is closed after the response. It runs on the test's thread,
// so the test's event loop drives both sides.
class LocalHttpsServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                   // the request target as sent, e.g. "/updates.json"
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };

    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // How the length is told: by Content-Length (this value, or the body's size when unset),
        // or not at all (the body ends when the connection closes).
        bool declaresLength = true;
        std::optional<qint64> declaredLength;
        // Sends the status line and headers, then nothing more, keeping the connection open.
        bool stallAfterHeaders = false;
        // Sends nothing at all, keeping the connection open.
        bool stallBeforeResponse = false;
    };

    using Handler = std::function<Response(const Request &)>;

    explicit LocalHttpsServer(QObject *parent = nullptr);
    ~LocalHttpsServer() override;

    // Listens on a free port of 127.0.0.1; false (see error()) when it cannot.
    bool start();
    QString error() const { return m_error; }
    quint16 port() const;
    // "https://127.0.0.1:<port>".
    QString origin() const;
    // The authority to trust for this server.
    QList<QSslCertificate> caCertificates() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every complete request received so far, in order.
    const QList<Request> &requests() const { return m_requests; }

private:
    void accept();
    void readFrom(QSslSocket *socket);
    void respond(QSslSocket *socket, const Request &request);

    std::unique_ptr<QSslServer> m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QMap<QSslSocket *, QByteArray> m_buffers;
    QString m_error;
};

} // namespace quenmira::testing
