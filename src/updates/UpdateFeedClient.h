#pragma once

#include "updates/UpdateFeed.h"
#include "updates/UpdateTask.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <variant>

namespace quenmira {

using UpdateFeedResult = std::variant<UpdateFeed, UpdateCheckError>;

// How a client reaches the update service.
struct UpdateServiceConnection {
    // "https://" + host (and a port only in tests); every request and every allowed link uses it.
    QString origin = productionUpdateOrigin();
    // Authorities to trust instead of the system's (tests); empty means the system's.
    QList<QSslCertificate> caCertificates;
    // Ends the transfer when no data moves for this long.
    std::chrono::milliseconds inactivityTimeout{15000};
    // Ends the transfer when it has not finished after this long.
    std::chrono::milliseconds totalTimeout{20000};
};

// Fetches the feed at origin + "/updates.json": one GET without cookies, credentials or cache,
// following no redirect, accepting only status 200 and never holding more than 65,536 bytes.
namespace UpdateFeedClient {

// The feed's path on the service.
QString feedPath();

// Starts a fetch. The completion runs once on the calling thread with the validated feed or:
// connection (transport failure, TLS failure, time-out), serverUnavailable (an HTTP status other
// than 200, redirects included) or invalidFeed (declared or received body above the cap, or a body
// that breaks a feed rule). Cancelling the returned task drops the result.
UpdateTask *fetch(const UpdateServiceConnection &connection, std::function<void(UpdateFeedResult)> completion);

} // namespace UpdateFeedClient

} // namespace quenmira
