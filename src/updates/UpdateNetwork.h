#pragma once

#include "updates/UpdateFeedClient.h"

#include <QNetworkRequest>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quenmira::updatenetwork {

// A GET request of the update clients: no cookies loaded or saved, never from or into a cache,
// no compression, manual redirects, the connection's authorities and inactivity time-out.
QNetworkRequest request(const QUrl &url, const UpdateServiceConnection &connection, const QByteArray &userAgent);

// The reply's HTTP status, or nothing when no HTTP response arrived.
std::optional<int> status(const QNetworkReply *reply);

// The length the response declares, or nothing.
std::optional<qint64> declaredLength(const QNetworkReply *reply);

} // namespace quenmira::updatenetwork
