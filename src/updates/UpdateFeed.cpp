/*
 * Turns the bytes of an update feed into releases and picks or compares them by version and build.
 * Decoding runs in two passes: decodeRelease checks presence and JSON types, then isValid checks
 * the contents against the origin, and the first breach rejects the whole feed. Releases keep
 * their versions as text, which isNewer, isCompatible and latest parse again when comparing, so
 * each of them also handles text that does not parse. Links are judged by rebuilding the expected
 * text from origin and version, not by taking the URL apart.
 */
#include "updates/UpdateFeed.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace quenmira {

namespace {

constexpr qsizetype maximumVersionLength = 40;
constexpr int maximumSummaryLines = 8;
constexpr int maximumSummaryLineLength = 300;

// User-perceived characters: a letter with combining marks or an emoji sequence counts once.
int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns the end of the next character, then -1 once it is past
    // the last one, so each positive result is one character and empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Only a check of form: strict parsing must succeed and a scheme must be there, so
// "/releases/1.2/" fails here while a link to another host passes and is left to isAllowed.
bool isAbsoluteUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative();
}

std::optional<UpdateRelease> decodeRelease(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto version = json::string(o, u"version");
    const auto build = json::integer(o, u"build");
    const auto minimum = json::string(o, u"minimumGlibc");
    const auto summary = json::array(o, u"summary");
    const auto notes = json::string(o, u"releaseNotesURL");
    const auto download = json::string(o, u"downloadURL");
    const auto sha = json::string(o, u"sha256");
    // The checksum is the one optional key: a release without it is kept, but a sha256 that the
    // JSON helper calls invalid rejects the release just like a missing required key.
    if (!version.present() || !build.present() || !minimum.present() || !summary.present() || !notes.present()
        || !download.present() || sha.invalid())
        return std::nullopt;
    if (!isAbsoluteUrl(notes.value) || !isAbsoluteUrl(download.value))
        return std::nullopt;
    UpdateRelease release;
    release.version = version.value;
    release.build = build.value;
    release.minimumGlibc = minimum.value;
    // One entry that is not a string rejects the release instead of being dropped. An empty list
    // passes here and is refused later by isValid.
    for (const QJsonValue &line : summary.value) {
        if (!line.isString())
            return std::nullopt;
        release.summary << line.toString();
    }
    release.releaseNotesURL = notes.value;
    release.downloadURL = download.value;
    if (sha.present())
        release.sha256 = sha.value;
    return release;
}

} // namespace

QString productionUpdateOrigin()
{
    return QStringLiteral("https://quenmira.app");
}

std::optional<UpdateVersion> UpdateVersion::parse(QStringView text)
{
    const QList<QStringView> pieces = text.split(QLatin1Char('.'));
    // split keeps empty pieces, so "" gives one empty piece and "1..2" gives three with an empty
    // middle; the loop below refuses both. The length limit counts the dots as well.
    if (pieces.isEmpty() || pieces.size() > 4 || text.size() > maximumVersionLength)
        return std::nullopt;
    UpdateVersion version;
    for (QStringView piece : pieces) {
        if (piece.isEmpty())
            return std::nullopt;
        // Digits are checked by hand because toLongLong would also take a sign or surrounding
        // spaces, which would let "+1" or "-1" through.
        for (QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        // With only digits left, this can fail just on overflow, as for 9223372036854775808, one
        // above the largest qint64.
        if (!ok)
            return std::nullopt;
        version.m_parts.push_back(value);
    }
    return version;
}

bool operator<(const UpdateVersion &a, const UpdateVersion &b)
{
    // Runs to the longer of the two so that missing parts are read as 0: 1.2 against 1.2.1
    // compares 0 with 1 in the third place and is lower. Equality is built from this operator, so
    // a change here changes both.
    const size_t length = std::max(a.m_parts.size(), b.m_parts.size());
    for (size_t i = 0; i < length; ++i) {
        const qint64 left = i < a.m_parts.size() ? a.m_parts[i] : 0;
        const qint64 right = i < b.m_parts.size() ? b.m_parts[i] : 0;
        if (left != right)
            return left < right;
    }
    return false;
}

QString updateCheckErrorText(UpdateCheckError error)
{
    if (error == UpdateCheckError::connection)
        return QStringLiteral("Check your internet connection and try again.");
    return QStringLiteral("Update information is unavailable. Try again later.");
}

QString UpdateRelease::releaseKey() const
{
    // Uses the version text as written, so "1.2" and "1.2.0" with the same build have different
    // keys although they compare as equal versions.
    return version + QLatin1Char('#') + QString::number(build);
}

QString UpdateRelease::imageFileName(const QString &version)
{
    return QStringLiteral("Quenmira-") + version + QStringLiteral(".AppImage");
}

QString UpdateRelease::releaseNotesPath(const QString &version)
{
    return QStringLiteral("/releases/") + version + QLatin1Char('/');
}

QString UpdateRelease::downloadPath(const QString &version)
{
    return QStringLiteral("/downloads/") + imageFileName(version);
}

bool UpdateRelease::isAllowed(const QString &url, const QString &path, const QString &origin)
{
    return url == origin + path;
}

bool isValidChecksum(const QString &text)
{
    if (text.size() != 64)
        return false;
    // Upper-case A to F is refused, so a given checksum has a single accepted spelling.
    for (QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !hex)
            return false;
    }
    return true;
}

bool UpdateRelease::isValid(const QString &origin) const
{
    // Parsing also limits version to digits and dots, so the paths built from it below cannot gain
    // an extra slash, query or fragment.
    if (!UpdateVersion::parse(version) || !UpdateVersion::parse(minimumGlibc) || build < 1)
        return false;
    if (sha256 && !isValidChecksum(*sha256))
        return false;
    if (summary.isEmpty() || summary.size() > maximumSummaryLines)
        return false;
    for (const QString &line : summary) {
        // Trimming serves only the blank test; leading and trailing spaces still count towards the
        // 300 characters.
        if (line.trimmed().isEmpty() || perceivedLength(line) > maximumSummaryLineLength)
            return false;
    }
    return isAllowed(releaseNotesURL, releaseNotesPath(version), origin)
        && isAllowed(downloadURL, downloadPath(version), origin);
}

bool UpdateRelease::isNewer(const QString &installedVersion, qint64 installedBuild) const
{
    const auto mine = UpdateVersion::parse(version);
    const auto installed = UpdateVersion::parse(installedVersion);
    if (!mine || !installed)
        return false;
    // Version decides before build: 1.10 build 3 is newer than an installed 1.9 build 7. Builds
    // matter only when neither version is lower, as with 1.2.0 build 5 over 1.2 build 4.
    if (*installed < *mine)
        return true;
    if (*mine < *installed)
        return false;
    return installedBuild < build;
}

bool UpdateRelease::isCompatible(const QString &glibcVersion) const
{
    const auto minimum = UpdateVersion::parse(minimumGlibc);
    const auto running = UpdateVersion::parse(glibcVersion);
    // Written as "not lower" so that an equal version passes. Parts compare as numbers, so a
    // system with 2.35 meets a minimum of 2.4.
    return minimum && running && !(*running < *minimum);
}

std::variant<UpdateFeed, UpdateCheckError> UpdateFeed::decode(const QByteArray &body, const QString &origin)
{
    constexpr UpdateCheckError invalid = UpdateCheckError::invalidFeed;
    // Checked before parsing, so an oversized body costs no JSON work; a body of exactly
    // maximumSize is still accepted.
    if (body.size() > maximumSize)
        return invalid;
    const std::optional<QJsonObject> root = json::parseObject(body);
    if (!root)
        return invalid;
    const auto schema = json::integer(*root, u"schemaVersion");
    const auto channel = json::string(*root, u"channel");
    const auto releases = json::array(*root, u"releases");
    if (!schema.present() || !channel.present() || !releases.present())
        return invalid;
    UpdateFeed feed;
    feed.schemaVersion = schema.value;
    feed.channel = channel.value;
    for (const QJsonValue &value : releases.value) {
        std::optional<UpdateRelease> release = decodeRelease(value);
        if (!release)
            return invalid;
        feed.releases.push_back(std::move(*release));
    }
    if (feed.schemaVersion != 1 || feed.channel != QLatin1String("stable"))
        return invalid;
    if (feed.releases.empty() || feed.releases.size() > size_t(maximumReleases))
        return invalid;
    QSet<QString> keys;
    for (const UpdateRelease &release : feed.releases) {
        const QString key = release.releaseKey();
        // A repeated key rejects the feed instead of dropping the second entry, so a key found in
        // an accepted feed points to one release.
        if (keys.contains(key))
            return invalid;
        keys.insert(key);
    }
    // The caller's origin is passed on, so the links must lead to the same service as the feed
    // itself.
    for (const UpdateRelease &release : feed.releases) {
        if (!release.isValid(origin))
            return invalid;
    }
    return feed;
}

// Writes the fields without checking them, so a feed filled in by hand can encode to a body that
// decode refuses. QJsonObject sorts its keys, so their order can differ from that of a decoded
// body.
QByteArray UpdateFeed::encode() const
{
    QJsonArray list;
    for (const UpdateRelease &release : releases) {
        QJsonObject o{
            {QStringLiteral("version"), release.version},
            {QStringLiteral("build"), release.build},
            {QStringLiteral("minimumGlibc"), release.minimumGlibc},
            {QStringLiteral("summary"), QJsonArray::fromStringList(release.summary)},
            {QStringLiteral("releaseNotesURL"), release.releaseNotesURL},
            {QStringLiteral("downloadURL"), release.downloadURL},
        };
        if (release.sha256)
            o.insert(QStringLiteral("sha256"), *release.sha256);
        list.append(o);
    }
    const QJsonObject root{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("releases"), list},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<UpdateRelease> UpdateFeed::latest() const
{
    if (releases.empty())
        return std::nullopt;
    const UpdateRelease *pick = &releases.front();
    for (size_t i = 1; i < releases.size(); ++i) {
        const UpdateRelease &visited = releases[i];
        const auto pickVersion = UpdateVersion::parse(pick->version);
        const auto visitedVersion = UpdateVersion::parse(visited.version);
        if (!pickVersion || !visitedVersion)
            continue;
        // Strict comparisons keep the earlier release on a tie: from 1.9 build 4, 1.10 build 2 and
        // 1.10.0 build 2, the second is picked and the third does not replace it.
        if (*pickVersion < *visitedVersion || (*pickVersion == *visitedVersion && pick->build < visited.build))
            pick = &visited;
    }
    return *pick;
}

} // namespace quenmira
