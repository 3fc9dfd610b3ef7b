/*
 * Checks how update feeds are decoded, validated, ordered and compared with what is installed.
 * Small builders make a valid release and wrap it in a feed, and edit functions then alter a key
 * of that release before it is turned into bytes, so a rejected row can be traced to the altered
 * part. Those bytes go through UpdateFeed::decode with a fixed origin, and the tests look at
 * whether a feed came back. Version parsing, ordering, the choice of the latest release and
 * compatibility are tested directly on hand-filled objects, without JSON. The link rows write the
 * host out in full, so they must stay in step with the shared origin string.
 */
#include "updates/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using namespace quenmira;

namespace {

// Has no final slash because the paths appended to it begin with one. It is also the origin handed
// to decode, so the built links and the check agree.
const QString origin = QStringLiteral("https://quenmira.app");

// Builds a release that passes every rule with the default arguments. Both links are derived from
// the version, so release("1.5") gets /releases/1.5/ and Quenmira-1.5.AppImage. Changing only the
// "version" key afterwards would leave the links pointing at the old version and make the release
// invalid for a second reason.
QJsonObject release(const QString &version = QStringLiteral("1.4"), qint64 build = 12)
{
    // The checksum is 64 lower-case hex digits, the form the checksum rows below depart from.
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("build"), build},
        {QStringLiteral("minimumGlibc"), QStringLiteral("2.31")},
        {QStringLiteral("summary"), QJsonArray{QStringLiteral("Gentler evenings.")}},
        {QStringLiteral("releaseNotesURL"), origin + QStringLiteral("/releases/") + version + QStringLiteral("/")},
        {QStringLiteral("downloadURL"), origin + QStringLiteral("/downloads/Quenmira-") + version + QStringLiteral(".AppImage")},
        {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))},
    };
}

// Adds the schema number and channel that a valid document needs. The releases are passed through
// unchecked, so callers can put broken ones in.
QJsonObject feed(const QJsonArray &releases)
{
    return QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("channel"), QStringLiteral("stable")},
                       {QStringLiteral("releases"), releases}};
}

QByteArray bytes(const QJsonObject &o)
{
    // Compact output adds no white space, which leaves the padding in the size test as the only
    // filler.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

using Edit = std::function<void(QJsonObject &)>;

// Applies an edit to the one release of a valid feed.
QByteArray withRelease(const Edit &edit)
{
    // Starts from a fresh release every time, so an edit in one row can't leak into another.
    QJsonObject r = release();
    edit(r);
    return bytes(feed(QJsonArray{r}));
}

// Returns an edit that replaces the key, or adds it if it is absent. The key and value are
// captured by copy, so the closure stays usable after this call's arguments are gone.
Edit set(const char *key, const QJsonValue &value)
{
    return [key = QString::fromLatin1(key), value](QJsonObject &o) { o.insert(key, value); };
}

// Removes the key altogether, which differs from setting it to null; the checksum rows test both
// forms.
Edit drop(const char *key)
{
    return [key = QString::fromLatin1(key)](QJsonObject &o) { o.remove(key); };
}

// Changes only the notes link. The release stays at version 1.4, so a link must still match 1.4 to
// be accepted.
Edit notes(const QString &url)
{
    return set("releaseNotesURL", url);
}

// Changes only the image link, again with the version left at 1.4.
Edit image(const QString &url)
{
    return set("downloadURL", url);
}

// Replaces the whole list of lines; an empty list gives an empty array rather than a missing key.
Edit summary(const QStringList &lines)
{
    return set("summary", QJsonArray::fromStringList(lines));
}

// Makes count releases with versions 1.0, 1.1, 1.2 and so on, all with build 1. The versions have
// to differ because a feed with duplicate releases is rejected, which would hide the limit on the
// count. A count of 0 gives an empty array.
QJsonArray releases(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(release(QStringLiteral("1.%1").arg(i), 1));
    return list;
}

// True only when decode's variant holds a feed. Any other alternative counts as a rejection, so
// the rows using this don't tell one reason for failure from another.
bool decodes(const QByteArray &body)
{
    return std::holds_alternative<UpdateFeed>(UpdateFeed::decode(body, origin));
}

// Fills just the fields needed for comparing releases. Summary and links are not set, so the
// result needs more before it can pass isValid.
UpdateRelease plain(const QString &version, qint64 build)
{
    UpdateRelease r;
    r.version = version;
    r.build = build;
    r.minimumGlibc = QStringLiteral("2.31");
    return r;
}

} // namespace

// Qt Test runs a slot named X_data first and then calls X once for each row it added. QFETCH finds
// a column by name and type, so the names and types in each pair of slots must match.
class TestUpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("one piece") << "1" << true;
        QTest::newRow("two pieces") << "1.2" << true;
        QTest::newRow("four pieces") << "1.2.3.4" << true;
        QTest::newRow("leading zeros") << "01.002" << true;
        // This is 2^63 - 1, the largest signed 64-bit value. The "part beyond 64 bits" row is one
        // higher and must fail.
        QTest::newRow("largest part") << "9223372036854775807" << true;
        // Six characters plus 34 zeros make exactly 40, the longest text accepted. The last piece
        // is far longer than 19 digits but its value is 0, so a piece must be judged by value and
        // not by its digit count.
        QTest::newRow("40 characters") << QString(QStringLiteral("1.1.1.") + QString(34, QLatin1Char('0'))) << true;
        QTest::newRow("41 characters") << QString(QStringLiteral("1.1.1.") + QString(35, QLatin1Char('0'))) << false;
        QTest::newRow("part beyond 64 bits") << "9223372036854775808" << false;
        // Too large for a signed 64-bit number but small enough for an unsigned one, so it catches
        // a parser that reads pieces as unsigned.
        QTest::newRow("twenty digits") << "12345678901234567890" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("five pieces") << "1.2.3.4.5" << false;
        QTest::newRow("empty piece") << "1..2" << false;
        QTest::newRow("leading dot") << ".1" << false;
        QTest::newRow("trailing dot") << "1." << false;
        QTest::newRow("leading v") << "v1.2" << false;
        QTest::newRow("suffix") << "1.2-beta" << false;
        QTest::newRow("leading space") << " 1.2" << false;
        // Common number parsers accept a sign, so the signs need rows of their own.
        QTest::newRow("plus") << "+1" << false;
        QTest::newRow("minus") << "-1" << false;
        // U+0662 is a digit in Unicode but not in ASCII. A check built on Unicode's digit class
        // would let it through.
        QTest::newRow("other numerals") << QStringLiteral("1.\u0662") << false;
    }

    void versionParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        // Looks only at whether parsing succeeds; the ordering tests cover the values of the
        // pieces.
        QCOMPARE(UpdateVersion::parse(text).has_value(), parses);
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        // As text "1.10" sorts before "1.9", so this row fails if pieces are compared as strings.
        QTest::newRow("tenth above ninth") << "1.9" << "1.10";
        QTest::newRow("major beats the rest") << "1.99.99.99" << "2";
        QTest::newRow("patch") << "1.2" << "1.2.0.1";
        QTest::newRow("leading zeros read as numbers") << "1.02" << "1.3";
    }

    void versionOrder()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        // The optionals are dereferenced unchecked, so every version in the data table must parse.
        const auto a = *UpdateVersion::parse(lower);
        const auto b = *UpdateVersion::parse(higher);
        QVERIFY(a < b);
        // Checking the reverse and equality as well catches an operator that answers true in both
        // directions or disagrees with ==.
        QVERIFY(!(b < a));
        QVERIFY(!(a == b));
    }

    void versionsEqualAcrossTrailingZeros()
    {
        const auto a = *UpdateVersion::parse(u"1.2");
        QVERIFY(a == *UpdateVersion::parse(u"1.2.0"));
        QVERIFY(a == *UpdateVersion::parse(u"1.02.0.0"));
        QVERIFY(!(a < *UpdateVersion::parse(u"1.2.0")));
    }

    void feedRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");

        // Holds 299 characters, so that appending one more visible character reaches the limit of
        // 300.
        const QString plus300 = QString(299, QLatin1Char('x'));
        // "e" + combining acute is one character; so is a family emoji sequence.
        const QString combined = QStringLiteral("e\u0301");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

        // The empty edit shows that the unaltered release is accepted. Without this row, the
        // rejections below could all come from a broken fixture.
        QTest::newRow("one valid release") << withRelease([](QJsonObject &) {}) << true;
        QTest::newRow("unknown keys ignored") << withRelease(set("extra", 5)) << true;

        // The document.
        QTest::newRow("schema 2") << [] { auto f = feed({release()}); f[QStringLiteral("schemaVersion")] = 2; return bytes(f); }() << false;
        QTest::newRow("schema as text") << [] { auto f = feed({release()}); f[QStringLiteral("schemaVersion")] = QStringLiteral("1"); return bytes(f); }() << false;
        QTest::newRow("channel Stable") << [] { auto f = feed({release()}); f[QStringLiteral("channel")] = QStringLiteral("Stable"); return bytes(f); }() << false;
        QTest::newRow("channel beta") << [] { auto f = feed({release()}); f[QStringLiteral("channel")] = QStringLiteral("beta"); return bytes(f); }() << false;
        QTest::newRow("no channel") << [] { auto f = feed({release()}); f.remove(QStringLiteral("channel")); return bytes(f); }() << false;
        QTest::newRow("0 releases") << bytes(feed(releases(0))) << false;
        // The limit is inclusive: 50 passes and 51 fails.
        QTest::newRow("50 releases") << bytes(feed(releases(50))) << true;
        QTest::newRow("51 releases") << bytes(feed(releases(51))) << false;
        QTest::newRow("releases not an array") << [] { auto f = feed({}); f[QStringLiteral("releases")] = release(); return bytes(f); }() << false;
        QTest::newRow("release not an object") << bytes(feed(QJsonArray{QStringLiteral("1.4")})) << false;
        // Both entries have the key 1.4#12. The next row changes only the build, to 1.4#13, and is
        // accepted.
        QTest::newRow("duplicate release keys") << bytes(feed(QJsonArray{release(), release()})) << false;
        QTest::newRow("same version, other build") << bytes(feed(QJsonArray{release(), release(QStringLiteral("1.4"), 13)})) << true;
        // Duplicates are judged by the version as written: 1.2 and 1.2.0 compare as equal, yet
        // 1.2#5 and 1.2.0#5 are different keys.
        QTest::newRow("equal versions written differently") << bytes(feed(QJsonArray{release(QStringLiteral("1.2"), 5), release(QStringLiteral("1.2.0"), 5)})) << true;
        // Build 0 makes the second release invalid, and the good first one does not rescue the
        // feed.
        QTest::newRow("one bad release spoils the feed") << bytes(feed(QJsonArray{release(), release(QStringLiteral("1.5"), 0)})) << false;
        QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\": 1,") << false;
        QTest::newRow("top level array") << QByteArray("[]") << false;

        // Fields and their types.
        QTest::newRow("no version") << withRelease(drop("version")) << false;
        QTest::newRow("version as number") << withRelease(set("version", 1.4)) << false;
        // Rebuilds the whole release so the links carry the same suffix. The version's form is
        // then the only thing wrong.
        QTest::newRow("version with suffix") << withRelease([](QJsonObject &o) { o = release(QStringLiteral("1.4-beta")); }) << false;
        QTest::newRow("build 0") << withRelease(set("build", 0)) << false;
        QTest::newRow("build 1") << withRelease(set("build", 1)) << true;
        QTest::newRow("build fractional") << withRelease(set("build", 1.5)) << false;
        QTest::newRow("build as text") << withRelease(set("build", QStringLiteral("12"))) << false;
        QTest::newRow("minimum glibc not a version") << withRelease(set("minimumGlibc", QStringLiteral("2.31a"))) << false;
        QTest::newRow("no minimum glibc") << withRelease(drop("minimumGlibc")) << false;

        // Checksum.
        QTest::newRow("no checksum") << withRelease(drop("sha256")) << true;
        // Null is treated like a missing checksum, while a value of another type, such as the
        // number 5 below, is rejected.
        QTest::newRow("null checksum") << withRelease(set("sha256", QJsonValue::Null)) << true;
        // The same hex value in capitals is refused, so only one spelling of a checksum is
        // accepted.
        QTest::newRow("checksum upper case") << withRelease(set("sha256", QString(64, QLatin1Char('A')))) << false;
        QTest::newRow("checksum 63") << withRelease(set("sha256", QString(63, QLatin1Char('a')))) << false;
        QTest::newRow("checksum 65") << withRelease(set("sha256", QString(65, QLatin1Char('a')))) << false;
        QTest::newRow("checksum with g") << withRelease(set("sha256", QString(63, QLatin1Char('a')) + QLatin1Char('g'))) << false;
        QTest::newRow("checksum as number") << withRelease(set("sha256", 5)) << false;

        // Summary.
        QTest::newRow("0 lines") << withRelease(summary({})) << false;
        QTest::newRow("8 lines") << withRelease(summary(QStringList(8, QStringLiteral("line")))) << true;
        QTest::newRow("9 lines") << withRelease(summary(QStringList(9, QStringLiteral("line")))) << false;
        QTest::newRow("line of spaces") << withRelease(summary({QStringLiteral("ok"), QStringLiteral("  \t ")})) << false;
        QTest::newRow("line of line breaks") << withRelease(summary({QStringLiteral("\n\r\n")})) << false;
        QTest::newRow("line of 300") << withRelease(summary({QString(300, QLatin1Char('x'))})) << true;
        QTest::newRow("line of 301") << withRelease(summary({QString(301, QLatin1Char('x'))})) << false;
        // The line has 301 characters as sent and 299 once trimmed. Rejecting it shows that the
        // length is taken before trimming.
        QTest::newRow("300 counted untrimmed") << withRelease(summary({QString(299, QLatin1Char('x')) + QStringLiteral("  ")})) << false;
        // 299 + 2 gives 301 UTF-16 units but only 300 visible characters, so counting with
        // QString::size() would wrongly reject this line.
        QTest::newRow("300 with combining marks") << withRelease(summary({plus300 + combined})) << true;
        // The emoji sequence takes 8 UTF-16 units (three surrogate pairs and two joiners) but
        // counts as one character, giving 300. Two of them in the next row give 301.
        QTest::newRow("300 with an emoji sequence") << withRelease(summary({plus300 + family})) << true;
        QTest::newRow("301 with an emoji sequence") << withRelease(summary({plus300 + family + family})) << false;
        QTest::newRow("line not text") << withRelease(set("summary", QJsonArray{1})) << false;

        // Release-notes link.
        QTest::newRow("notes over http") << withRelease(notes(QStringLiteral("http://quenmira.app/releases/1.4/"))) << false;
        QTest::newRow("notes other host") << withRelease(notes(QStringLiteral("https://example.org/releases/1.4/"))) << false;
        // Host names ignore case in general use, but the link must match the origin exactly as
        // written.
        QTest::newRow("notes host in capitals") << withRelease(notes(QStringLiteral("https://Quenmira.app/releases/1.4/"))) << false;
        QTest::newRow("notes subdomain") << withRelease(notes(QStringLiteral("https://www.quenmira.app/releases/1.4/"))) << false;
        // Port 443 is the default for https, so this address leads to the same place as the
        // accepted one and is still refused.
        QTest::newRow("notes port") << withRelease(notes(QStringLiteral("https://quenmira.app:443/releases/1.4/"))) << false;
        // Empty parts such as a bare ":", "@", "?" or "#" are easily lost when a URL is parsed and
        // compared piece by piece, hence the separate rows for them.
        QTest::newRow("notes empty port") << withRelease(notes(QStringLiteral("https://quenmira.app:/releases/1.4/"))) << false;
        QTest::newRow("notes user") << withRelease(notes(QStringLiteral("https://me@quenmira.app/releases/1.4/"))) << false;
        QTest::newRow("notes empty user") << withRelease(notes(QStringLiteral("https://@quenmira.app/releases/1.4/"))) << false;
        QTest::newRow("notes query") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4/?a=1"))) << false;
        QTest::newRow("notes empty query") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4/?"))) << false;
        QTest::newRow("notes fragment") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4/#top"))) << false;
        QTest::newRow("notes empty fragment") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4/#"))) << false;
        QTest::newRow("notes no final slash") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4"))) << false;
        // 1.4.0 equals 1.4 as a version, but the link has to repeat the release's version text.
        QTest::newRow("notes other version") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4.0/"))) << false;
        // %2E decodes to a dot, so this would match if the path were decoded before comparing.
        QTest::newRow("notes encoded dot") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1%2E4/"))) << false;
        // Resolving the ".." would yield the accepted path, so the link must be judged before any
        // such clean-up.
        QTest::newRow("notes dot segment") << withRelease(notes(QStringLiteral("https://quenmira.app/x/../releases/1.4/"))) << false;
        QTest::newRow("notes relative") << withRelease(notes(QStringLiteral("/releases/1.4/"))) << false;
        QTest::newRow("notes not a URL") << withRelease(notes(QStringLiteral("https://quenmira.app/releases/1.4/ x"))) << false;

        // Image link.
        QTest::newRow("image other name") << withRelease(image(QStringLiteral("https://quenmira.app/downloads/quenmira-1.4.AppImage"))) << false;
        QTest::newRow("image other extension") << withRelease(image(QStringLiteral("https://quenmira.app/downloads/Quenmira-1.4.appimage"))) << false;
        QTest::newRow("image other version") << withRelease(image(QStringLiteral("https://quenmira.app/downloads/Quenmira-1.5.AppImage"))) << false;
        QTest::newRow("image other folder") << withRelease(image(QStringLiteral("https://quenmira.app/releases/Quenmira-1.4.AppImage"))) << false;
        QTest::newRow("image over http") << withRelease(image(QStringLiteral("http://quenmira.app/downloads/Quenmira-1.4.AppImage"))) << false;
        QTest::newRow("image with port") << withRelease(image(QStringLiteral("https://quenmira.app:8443/downloads/Quenmira-1.4.AppImage"))) << false;
        QTest::newRow("image with user and password") << withRelease(image(QStringLiteral("https://a:b@quenmira.app/downloads/Quenmira-1.4.AppImage"))) << false;
        QTest::newRow("image with query") << withRelease(image(QStringLiteral("https://quenmira.app/downloads/Quenmira-1.4.AppImage?x"))) << false;
        // URL schemes ignore case too, yet only the lower-case spelling is accepted.
        QTest::newRow("image scheme in capitals") << withRelease(image(QStringLiteral("HTTPS://quenmira.app/downloads/Quenmira-1.4.AppImage"))) << false;
    }

    void feedRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QCOMPARE(decodes(body), valid);
    }

    void sizeCapComesBeforeParsing()
    {
        // A valid feed padded with white space to exactly the cap passes; one more byte fails.
        QByteArray body = bytes(feed({release()}));
        // JSON allows white space after the document, so the padding changes the size and nothing
        // else. The unpadded body must be smaller than the cap for this length to be positive.
        body.append(QByteArray(UpdateFeed::maximumSize - body.size(), ' '));
        // Pins the cap at 64 * 1024 bytes, so changing maximumSize makes this test fail.
        QCOMPARE(body.size(), 65536);
        QVERIFY(decodes(body));
        body.append(' ');
        QVERIFY(!decodes(body));
    }

    void decodedFeedKeepsDocumentOrderAndEncodesBack()
    {
        QJsonObject second = release(QStringLiteral("1.3"), 7);
        // One release with a checksum and one without lets the round trip cover both states of the
        // optional field.
        second.remove(QStringLiteral("sha256"));
        const auto decoded = UpdateFeed::decode(bytes(feed({release(), second})), origin);
        QVERIFY(std::holds_alternative<UpdateFeed>(decoded));
        // Refers into decoded, which therefore has to stay alive and unchanged until the end of
        // the test. QVERIFY returns from the slot on failure, so std::get is reached only when a
        // feed is present.
        const UpdateFeed &f = std::get<UpdateFeed>(decoded);
        QCOMPARE(f.releases.size(), size_t(2));
        QCOMPARE(f.releases[0].version, QStringLiteral("1.4"));
        QCOMPARE(f.releases[1].sha256, std::nullopt);
        QCOMPARE(f.releases[0].downloadURL, QStringLiteral("https://quenmira.app/downloads/Quenmira-1.4.AppImage"));

        const QByteArray encoded = f.encode();
        // A missing checksum must be left out rather than written as null. Searching the raw bytes
        // works because none of the fixture's own text contains "null".
        QVERIFY(!encoded.contains("null"));
        const auto again = UpdateFeed::decode(encoded, origin);
        QVERIFY(std::holds_alternative<UpdateFeed>(again));
        // Compares the whole feed, so a field that encode dropped or altered would show up here if
        // operator== covers it.
        QVERIFY(std::get<UpdateFeed>(again) == f);
    }

    void linksAreCheckedAgainstTheGivenOrigin()
    {
        // The same release is valid for the service it names and for no other.
        UpdateRelease r = plain(QStringLiteral("1.4"), 12);
        // plain() leaves the summary and links unset, and isValid requires them. The checksum can
        // stay unset because it is optional.
        r.summary = {QStringLiteral("x")};
        r.releaseNotesURL = QStringLiteral("https://127.0.0.1:8443/releases/1.4/");
        r.downloadURL = QStringLiteral("https://127.0.0.1:8443/downloads/Quenmira-1.4.AppImage");
        QVERIFY(r.isValid(QStringLiteral("https://127.0.0.1:8443")));
        // Without an argument, isValid uses its default origin, which these links do not match.
        QVERIFY(!r.isValid());
    }

    void latestPicksHighestVersionThenBuild_data()
    {
        QTest::addColumn<QStringList>("releases"); // "version#build", in document order
        QTest::addColumn<QString>("latest");
        QTest::newRow("one") << QStringList{"1.4#12"} << "1.4#12";
        QTest::newRow("higher version later") << QStringList{"1.4#12", "1.10#1", "1.9#50"} << "1.10#1";
        QTest::newRow("higher build of same version") << QStringList{"1.4#12", "1.4#13", "1.3#99"} << "1.4#13";
        // On a full tie the earlier release is kept, so a later one has to be strictly higher to
        // replace it. The key shows which one won, because it keeps the version as written.
        QTest::newRow("equal versions, first stays") << QStringList{"1.2#5", "1.2.0#5"} << "1.2#5";
        QTest::newRow("equal versions, higher build wins") << QStringList{"1.2#5", "1.2.0#6"} << "1.2.0#6";
    }

    void latestPicksHighestVersionThenBuild()
    {
        QFETCH(QStringList, releases);
        QFETCH(QString, latest);
        // The feed is filled by hand and skips decode, so its releases need only a version and a
        // build, not valid links.
        UpdateFeed f;
        f.channel = QStringLiteral("stable");
        for (const QString &key : releases) {
            // "1.10#1" splits into version "1.10" and build 1. Both parts are indexed unchecked,
            // so every row needs the "#".
            const QStringList parts = key.split(QLatin1Char('#'));
            f.releases.push_back(plain(parts[0], parts[1].toLongLong()));
        }
        // Dereferences the result directly, which relies on every row listing at least one
        // release.
        QCOMPARE(f.latest()->releaseKey(), latest);
        // A feed without releases has no latest one and must return an empty optional.
        QCOMPARE(UpdateFeed().latest(), std::nullopt);
    }

    void newerThanInstalled_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same version, higher build") << "1.4" << qint64(13) << "1.4" << true;
        QTest::newRow("same version, same build") << "1.4" << qint64(12) << "1.4" << false;
        QTest::newRow("same version written longer, same build") << "1.4.0" << qint64(12) << "1.4" << false;
        // The version is compared first, so build 99 of 1.3.9 does not beat build 12 of 1.4. The
        // build counts only when the versions are equal.
        QTest::newRow("older version, higher build") << "1.3.9" << qint64(99) << "1.4" << false;
        QTest::newRow("newer version, lower build") << "1.5" << qint64(1) << "1.4" << true;
        // If the installed version can't be parsed, no update is reported, even though 1.5 would
        // be higher than 1.4.
        QTest::newRow("installed not a version") << "1.5" << qint64(1) << "1.4 beta" << false;
    }

    void newerThanInstalled()
    {
        QFETCH(QString, version);
        QFETCH(qint64, build);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        // The installed build is fixed at 12, so the builds in the table are to be read against
        // that number.
        QCOMPARE(plain(version, build).isNewer(installed, 12), newer);
    }

    void compatibility_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("compatible");
        // A running version equal to the minimum is enough, and trailing zeros don't matter.
        QTest::newRow("equal with trailing zeros") << "2" << "2.0.0" << true;
        QTest::newRow("running newer") << "2.31" << "2.36" << true;
        QTest::newRow("running older") << "2.37" << "2.36" << false;
        // The running version is read as 2.36.0, which is below 2.36.1.
        QTest::newRow("minor above running patch") << "2.36.1" << "2.36" << false;
        // Text that can't be parsed on either side gives "not compatible" rather than letting the
        // release through.
        QTest::newRow("running not a version") << "2.31" << "unknown" << false;
        QTest::newRow("minimum not a version") << "2.x" << "2.36" << false;
    }

    void compatibility()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, running);
        QFETCH(bool, compatible);
        // Version and build play no part in the expected results; only the minimum set on the next
        // line varies.
        UpdateRelease r = plain(QStringLiteral("1.5"), 1);
        r.minimumGlibc = minimum;
        QCOMPARE(r.isCompatible(running), compatible);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file instead of a header.
QTEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_UpdateFeed.moc"
