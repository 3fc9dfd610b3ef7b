#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace quenmira {

// The update service: "https://" followed by its host and nothing else. Every link a feed may
// carry is this origin followed by one exact path; tests serve the feed from another origin.
QString productionUpdateOrigin();

// A dotted version of 1 to 4 non-negative whole numbers, ordered part by part with missing
// parts counting as 0 (so 1.2, 1.2.0 and 1.02.0.0 are equal and 1.10 is above 1.9).
class UpdateVersion
{
public:
    // Nothing unless the text is 1 to 4 pieces of ASCII digits separated by single dots, at most
    // 40 characters long, each piece fitting a signed 64-bit integer.
    static std::optional<UpdateVersion> parse(QStringView text);

    const std::vector<qint64> &parts() const { return m_parts; }

    friend bool operator<(const UpdateVersion &a, const UpdateVersion &b);
    friend bool operator==(const UpdateVersion &a, const UpdateVersion &b) { return !(a < b) && !(b < a); }

private:
    std::vector<qint64> m_parts;
};

// Why a check failed. A transport failure (no connection, time-out, TLS failure, cancelled
// load) is its own kind, shown to the user differently from a broken feed or server.
enum class UpdateCheckError { invalidFeed, serverUnavailable, connection };

// The text a failed check shows.
QString updateCheckErrorText(UpdateCheckError error);

// One release in the feed. Its URLs are kept exactly as the feed wrote them: the rules compare
// them as text.
struct UpdateRelease {
    QString version;
    qint64 build = 0;
    QString minimumGlibc;
    QStringList summary;
    QString releaseNotesURL;
    QString downloadURL;
    std::optional<QString> sha256;

    // version + "#" + build: identifies the release in the feed and in skipped/reminder settings.
    QString releaseKey() const;
    // Whether every rule holds for a release of the service at origin.
    bool isValid(const QString &origin = productionUpdateOrigin()) const;
    // Whether this release is newer than the installed version and build (false when either
    // version does not parse; equal versions compare builds).
    bool isNewer(const QString &installedVersion, qint64 installedBuild) const;
    // Whether it runs on a system whose C library has this version (both must parse).
    bool isCompatible(const QString &glibcVersion) const;

    // The file name of its image: "Quenmira-" + version + ".AppImage".
    static QString imageFileName(const QString &version);
    static QString releaseNotesPath(const QString &version);
    static QString downloadPath(const QString &version);
    // The only rule for links: url is exactly origin + path, so no user, port, query or fragment,
    // not even an empty one, and no other case or encoding of the host or path.
    static bool isAllowed(const QString &url, const QString &path, const QString &origin);

    friend bool operator==(const UpdateRelease &, const UpdateRelease &) = default;
};

// Text of exactly 64 lower-case hexadecimal digits.
bool isValidChecksum(const QString &text);

// The feed: one JSON document listing the available releases.
struct UpdateFeed {
    static constexpr qsizetype maximumSize = 65536;
    static constexpr int maximumReleases = 50;

    qint64 schemaVersion = 1;
    QString channel;
    std::vector<UpdateRelease> releases;

    // The feed in body, when it breaks no rule: at most 65,536 bytes, valid JSON of the right
    // types, schema 1, channel "stable", 1 to 50 releases with distinct release keys, every
    // release valid. Otherwise invalidFeed; nothing is accepted in part.
    static std::variant<UpdateFeed, UpdateCheckError> decode(const QByteArray &body,
                                                             const QString &origin = productionUpdateOrigin());
    // The same keys back; "sha256" only when present.
    QByteArray encode() const;

    // The newest release (highest version, then highest build; the earlier one on a tie).
    std::optional<UpdateRelease> latest() const;

    friend bool operator==(const UpdateFeed &, const UpdateFeed &) = default;
};

} // namespace quenmira
