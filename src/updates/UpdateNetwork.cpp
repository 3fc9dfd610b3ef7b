/*
 * Builds the requests of the update clients and reads the status and length from their replies.
 * Both readers return nothing when the value is absent, so callers can tell "not known" from a
 * real number.
 */
#include "updates/UpdateNetwork.h"

#include <QNetworkReply>
#include <QSslConfiguration>

namespace quenmira::updatenetwork {

QNetworkRequest request(const QUrl &url, const UpdateServiceConnection &connection, const QByteArray &userAgent)
{
    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // A redirect is handed back with its own status, such as 302, which the feed fetch then treats
    // as a server failure.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setRawHeader("User-Agent", userAgent);
    // Asking for identity keeps the size caps on the bytes that arrive and turns off Qt's own
    // decompression.
    r.setRawHeader("Accept-Encoding", "identity");
    r.setRawHeader("Cache-Control", "no-cache");
    r.setTransferTimeout(int(connection.inactivityTimeout.count()));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    if (!connection.caCertificates.isEmpty())
        ssl.setCaCertificates(connection.caCertificates);
    // The request takes a copy of the configuration, so this must follow the changes to ssl.
    r.setSslConfiguration(ssl);
    return r;
}

std::optional<int> status(const QNetworkReply *reply)
{
    // Stays invalid until a response head has arrived, and for good when the connection fails
    // before that.
    const QVariant value = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!value.isValid())
        return std::nullopt;
    return value.toInt();
}

std::optional<qint64> declaredLength(const QNetworkReply *reply)
{
    const QVariant value = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 length = value.toLongLong(&ok);
    // A length that does not convert to a number counts as not declared.
    return ok ? std::optional<qint64>(length) : std::nullopt;
}

} // namespace quenmira::updatenetwork
