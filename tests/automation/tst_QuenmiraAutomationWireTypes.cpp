/*
 * Checks how automation requests, replies, statuses and errors are turned into text and, for
 * requests and replies, read back. No service is running: the tests build values, convert them and
 * compare the results. Decoding gives an empty optional for text it rejects, so the tables can
 * hold good and bad input side by side. The request helpers share one id and one default
 * operation, and must be changed together.
 */
#include "automation/QuenmiraAutomationError.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace quenmira;

using Request = QuenmiraAutomationRequest;
using Status = QuenmiraAutomationStatus;
using Response = QuenmiraAutomationResponse;

namespace {

// The same UUID is written out in requestText and, in upper case, in several expected texts below,
// so changing it here alone breaks the comparisons.
const QUuid someId = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));

// A request with the given extra members after a valid id and operation.
QByteArray requestText(const QByteArray &members, const QByteArray &operation = "\"setLevel\"")
{
    // The operation is inserted as raw JSON, with its quotes supplied by the caller, so a row can
    // also pass null.
    QByteArray text = "{\"id\":\"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b\",\"operation\":" + operation;
    // The comma is added only when something follows, since JSON does not allow one before the
    // closing brace.
    if (!members.isEmpty())
        text += "," + members;
    return text + "}";
}

// The value that requestText({}) must decode to. It has neither effect nor percent: decoding
// accepts that, and a missing parameter is reported later, when the service executes the request.
Request baseRequest()
{
    Request r;
    r.id = someId;
    r.operation = QuenmiraAutomationOperation::setLevel;
    return r;
}

// Filled by position: after the two levels come Learning on, correction pending, effects
// suppressed and the reason. The levels are percentages such as 20.5, not fractions.
Status onStatus(double warmth, double dimming, bool pending = false)
{
    return Status{true, QStringLiteral("automatic"), QStringLiteral("night"), warmth, dimming, true, pending, false, {}};
}

} // namespace

// Most tests come in pairs: a function ending in _data fills the table, and QTest runs the
// function of the same name once for each row.
class TestQuenmiraAutomationWireTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestDecoding_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An empty optional means that the text must be rejected.
        QTest::addColumn<std::optional<Request>>("expected");

        // Applies the row's change to a copy of the base request, so a row states just what
        // differs from it.
        const auto with = [](auto change) {
            Request r = baseRequest();
            change(r);
            return std::optional(r);
        };
        const std::optional<Request> rejected;

        QTest::newRow("minimal") << requestText({}) << std::optional(baseRequest());
        // Reading ignores the case of the id, whereas writing produces upper case.
        QTest::newRow("upper-case id") << QByteArray("{\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\",\"operation\":\"setLevel\"}")
                                       << std::optional(baseRequest());
        // Null counts as absent for an optional member. The operation is required, so null is
        // rejected there further down.
        QTest::newRow("null token is absent") << requestText("\"token\":null") << std::optional(baseRequest());
        QTest::newRow("unknown keys ignored") << requestText("\"colour\":\"blue\",\"nested\":{\"a\":1}")
                                              << std::optional(baseRequest());
        // The doubled backslash puts a JSON escape into the text, which decodes to a real line
        // break. The token must keep it and not be trimmed.
        QTest::newRow("every field") << requestText(
            "\"token\":\"t\\n\",\"enabled\":false,\"mode\":\"automatic\",\"effect\":\"dimming\",\"percent\":50,\"percentagePoints\":-2.5,\"minutes\":30")
                                     << with([](Request &r) {
                                            r.token = QStringLiteral("t\n");
                                            r.enabled = false;
                                            r.mode = ComfortMode::automatic;
                                            r.effect = QuenmiraAutomationEffect::dimming;
                                            r.percent = 50;
                                            r.percentagePoints = -2.5;
                                            r.minutes = 30;
                                        });
        QTest::newRow("display") << requestText("\"display\":\":1.0\"")
                                 << with([](Request &r) { r.display = QStringLiteral(":1.0"); });
        // A display has to be a string; a number is not converted.
        QTest::newRow("display as number") << requestText("\"display\":1") << rejected;
        QTest::newRow("50.0 is 50") << requestText("\"percent\":50.0") << with([](Request &r) { r.percent = 50; });
        // The value counts, not its spelling: 30.0 is a whole number of minutes, while 30.5 below
        // is rejected and not rounded.
        QTest::newRow("whole minutes written with a fraction") << requestText("\"minutes\":30.0")
                                                               << with([](Request &r) { r.minutes = 30; });

        // Raw strings are matched with their case, for the operation as for the mode below.
        QTest::newRow("operation in another case") << requestText({}, "\"SetLevel\"") << rejected;
        QTest::newRow("unknown operation") << requestText({}, "\"toggle\"") << rejected;
        QTest::newRow("operation missing") << QByteArray("{\"id\":\"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b\"}") << rejected;
        QTest::newRow("operation null") << requestText({}, "null") << rejected;
        QTest::newRow("id missing") << QByteArray("{\"operation\":\"status\"}") << rejected;
        QTest::newRow("id not a UUID") << QByteArray("{\"id\":\"request-1\",\"operation\":\"status\"}") << rejected;
        // QUuid itself can read an id in braces, so decoding has to be stricter than a plain QUuid
        // conversion: the bare form with hyphens is required.
        QTest::newRow("id in braces") << QByteArray("{\"id\":\"{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}\",\"operation\":\"status\"}")
                                      << rejected;
        QTest::newRow("id without hyphens") << QByteArray("{\"id\":\"6f1c2a3b4d5e4f608a7b9c0d1e2f3a4b\",\"operation\":\"status\"}")
                                            << rejected;
        QTest::newRow("fractional minutes") << requestText("\"minutes\":30.5") << rejected;
        // Types are not converted: quoted numbers, a number for a switch and a number for a token
        // make the whole request invalid, not just that member.
        QTest::newRow("minutes as text") << requestText("\"minutes\":\"30\"") << rejected;
        QTest::newRow("percent as text") << requestText("\"percent\":\"50\"") << rejected;
        QTest::newRow("enabled as number") << requestText("\"enabled\":1") << rejected;
        QTest::newRow("token as number") << requestText("\"token\":12") << rejected;
        QTest::newRow("mode in another case") << requestText("\"mode\":\"Manual\"") << rejected;
        QTest::newRow("unknown effect") << requestText("\"effect\":\"brightness\"") << rejected;
        // Valid JSON whose top level is not an object is rejected in the same way as text that
        // does not parse and as empty input.
        QTest::newRow("not an object") << QByteArray("[1,2]") << rejected;
        QTest::newRow("not JSON") << QByteArray("status please") << rejected;
        QTest::newRow("empty") << QByteArray() << rejected;
    }

    void requestDecoding()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<Request>, expected);
        QCOMPARE(Request::fromJsonText(text), expected);
    }

    void requestRoundTripWritesUpperCaseIdAndLeavesAbsentOut()
    {
        Request r = baseRequest();
        r.effect = QuenmiraAutomationEffect::warmth;
        r.percent = 20.5;
        const QJsonObject o = r.toJson();
        QCOMPARE(o.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
        // QJsonObject returns its keys sorted, so this list is alphabetical whatever the order of
        // writing. Had unset fields been written as null, their keys would show up here.
        QCOMPARE(o.keys(), (QStringList{QStringLiteral("effect"), QStringLiteral("id"), QStringLiteral("operation"),
                                        QStringLiteral("percent")}));
        // Equality holds although the id was written in upper case, because a QUuid compares by
        // value.
        QCOMPARE(Request::fromJson(o), std::optional(r));
    }

    // What a client writes for each operation, Quenmira reads back as that operation: one without
    // its raw string, or sharing another's, would reach Quenmira as a request it cannot serve.
    void everyOperationRoundTrips()
    {
        QSet<QString> names;
        // Relies on the operations being numbered from 0 without gaps, with count last. An
        // operation added before count is then covered without touching the test.
        for (int i = 0; i < int(QuenmiraAutomationOperation::count); ++i) {
            Request r = baseRequest();
            r.operation = QuenmiraAutomationOperation(i);
            const QJsonObject o = r.toJson();
            const QString name = o.value(QStringLiteral("operation")).toString();
            QVERIFY2(!name.isEmpty(), qPrintable(QStringLiteral("operation %1 has no raw string").arg(i)));
            // A name seen before means that two operations share a raw string, and reading could
            // give back just one of them.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // Goes through actual text and not just the JSON object, as a request sent by a client
            // does.
            QCOMPARE(Request::fromJsonText(QJsonDocument(o).toJson(QJsonDocument::Compact)), std::optional(r));
        }
        // The end marker has no name of its own, which lets an empty string stand for "no raw
        // string" in the loop above.
        QCOMPARE(rawString(QuenmiraAutomationOperation::count), QString());
    }

    // Agents write requests from the agent document: its "operation" row names exactly the raw
    // strings Quenmira reads.
    void agentDocumentNamesEveryOperation()
    {
        // The environment variable has to be set by whoever runs the test. Without it the path
        // starts at /resources, the file does not open, and the failure prints the path that was
        // tried.
        QFile document(QString::fromLocal8Bit(qgetenv("QUENMIRA_SOURCE_DIR"))
                       + QStringLiteral("/resources/automation/Quenmira-Agent-SKILL.md"));
        QVERIFY2(document.open(QIODevice::ReadOnly), qPrintable(document.fileName()));
        const QString operationRow = QStringLiteral("| `operation` |");
        QSet<QString> documented;
        for (const QString &line : QString::fromUtf8(document.readAll()).split(QLatin1Char('\n'))) {
            // The row is found by its exact beginning, spaces included. If the table is laid out
            // differently nothing is collected, and the comparison at the end fails.
            if (!line.startsWith(operationRow))
                continue;
            // Captures what stands between a backtick with a quote and a quote with a backtick, so
            // `"status"` gives status. Excluding quotes from the capture keeps neighbouring names
            // apart.
            static const QRegularExpression quoted(QStringLiteral("`\"([^\"]*)\"`"));
            for (const QRegularExpressionMatch &match : quoted.globalMatch(line))
                documented.insert(match.captured(1));
        }
        QSet<QString> served;
        for (int i = 0; i < int(QuenmiraAutomationOperation::count); ++i)
            served.insert(rawString(QuenmiraAutomationOperation(i)));
        // Comparing whole sets works in both directions: a documented name that is not served
        // fails, and so does an operation missing from the document.
        QCOMPARE(documented, served);
    }

    void spokenSummary_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("summary");

        // Has levels and a pending correction on purpose, to show that the summary drops them once
        // the effects are off.
        Status off = onStatus(40, 30, true);
        off.enabled = false;
        QTest::newRow("off says nothing else") << off << QStringLiteral("Quenmira is off.");
        QTest::newRow("whole numbers") << onStatus(35, 0)
                                       << QStringLiteral("Quenmira is on in automatic mode. Warmth is 35 percent and "
                                                         "dimming is 0 percent.");
        // 20.5 keeps its decimal while 80 is written without one.
        Status manual = onStatus(20.5, 80);
        manual.mode = QStringLiteral("manual");
        QTest::newRow("one decimal, manual") << manual
                                             << QStringLiteral("Quenmira is on in manual mode. Warmth is 20.5 percent "
                                                               "and dimming is 80 percent.");
        QTest::newRow("pending correction") << onStatus(55.5, 10, true)
                                            << QStringLiteral("Quenmira is on in automatic mode. Warmth is 55.5 percent "
                                                              "and dimming is 10 percent. Learning will save this after "
                                                              "one minute.");
    }

    void spokenSummary()
    {
        QFETCH(Status, status);
        QFETCH(QString, summary);
        QCOMPARE(status.spokenSummary(), summary);
    }

    void summaryIgnoresTheUsersLocale()
    {
        // Remembers the current default locale. German writes a decimal comma, so a summary that
        // followed the locale would say 20,5.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German));
        const QString summary = onStatus(20.5, 12.5).spokenSummary();
        // Restored before the check, because a failing QVERIFY2 leaves the function at once and
        // later tests would then run with the German locale.
        QLocale::setDefault(before);
        QVERIFY2(summary.contains(QStringLiteral("20.5 percent")), qPrintable(summary));
    }

    void percentRounding_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("percent");
        QTest::newRow("full dimming") << 0.8 << 80.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        // 0.3333 is 33.33 percent, which is rounded to one decimal.
        QTest::newRow("one decimal") << 0.3333 << 33.3;
        QTest::newRow("half rounds away from zero") << 0.0025 << 0.3; // 2.5 tenths: not to even
        // 0.0125 is 12.5 tenths of a percent. Rounding away from zero gives 13 and so 1.3;
        // rounding to even would give 1.2.
        QTest::newRow("another half") << 0.0125 << 1.3;
        QTest::newRow("55 percent") << 0.55 << 55.0;
    }

    void percentRounding()
    {
        QFETCH(double, fraction);
        QFETCH(double, percent);
        QCOMPARE(Status::percentOf(fraction), percent);
    }

    void responseEncoding()
    {
        // The fields are the id, success, message, status and error, in that order. The empty
        // braces at the end stand for no error.
        Response offReply{someId, true, QStringLiteral("Quenmira is off."),
                          Status{false, QStringLiteral("manual"), QStringLiteral("off"), 0, 0, false, false, false, {}},
                          {}};
        const QByteArray text = offReply.toJsonText();
        // Compared byte for byte, which pins the sorted keys on both levels, the absence of white
        // space, and zero written as 0. The unset error and suppression reason must leave no key
        // behind.
        const QByteArray expected("{\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\",\"message\":\"Quenmira is off.\","
                                  "\"status\":{\"dimmingPercent\":0,\"effectsSuppressed\":false,\"enabled\":false,"
                                  "\"learningEnabled\":false,\"learningPending\":false,\"mode\":\"manual\",\"phase\":\"off\","
                                  "\"warmthPercent\":0},\"success\":true}");
        QCOMPARE(text, expected);
        QCOMPARE(Response::fromJsonText(text), std::optional(offReply));

        // Failure: sorted keys, the reason present, slashes and arrows written as they are.
        Status paused = onStatus(20.5, 10);
        paused.effectsSuppressed = true;
        paused.suppressionReason = QStringLiteral("Paused \u00b7 until app switch");
        // Here the error is a short code and the message is the readable text, unlike the
        // service's own failures, where both hold the same sentence.
        const Response refused{someId, false, automationrefusal::agentAccessDisabledMessage(), paused,
                               automationrefusal::agentAccessDisabledCode()};
        const QByteArray refusedText = refused.toJsonText();
        // "error" sorts before "id", so a reply with an error begins with it.
        const QByteArray start = "{\"error\":\"agent_access_disabled\",\"id\":";
        const QByteArray arrow = QStringLiteral("Advanced Settings \u2192 Automation.").toUtf8();
        const QByteArray reason = "\"suppressionReason\":\"Paused ";
        QVERIFY(refusedText.startsWith(start));
        QVERIFY(refusedText.contains(arrow));
        QVERIFY(refusedText.contains(reason));
        // The reply is a single line without a closing line break.
        QVERIFY(!refusedText.contains('\n'));
        QCOMPARE(Response::fromJsonText(refusedText), std::optional(refused));
        Response slash = refused;
        slash.message = QStringLiteral("a/b");
        // JSON also allows a slash to be written with a backslash before it, which would not match
        // here.
        const QByteArray unescaped = "\"message\":\"a/b\"";
        QVERIFY(slash.toJsonText().contains(unescaped));
    }

    // What quenmiractl prints: the summary alone would give the levels of a paused Quenmira as if
    // they were on the screens.
    void responseText_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("text");
        const QString summary = QStringLiteral("Quenmira is on in automatic mode. Warmth is 40 percent and dimming is 30 percent.");
        Status paused = onStatus(40, 30);
        paused.effectsSuppressed = true;
        paused.suppressionReason = QStringLiteral("Paused \u00b7 10 min left");
        QTest::newRow("not suppressed") << Response{someId, true, summary, onStatus(40, 30), {}} << summary;
        // The reason goes on a second line below the summary, and the summary itself is unchanged.
        QTest::newRow("paused") << Response{someId, true, summary, paused, {}}
                                << summary + QStringLiteral("\nPaused \u00b7 10 min left");
        // The reason is added even when the effects are off, so suppression is judged by its own
        // flag and not by the switch.
        Status offAndExcluded = paused;
        offAndExcluded.enabled = false;
        offAndExcluded.suppressionReason = QStringLiteral("Effects off \u00b7 Films");
        QTest::newRow("off, excluded application in front")
            << Response{someId, true, QStringLiteral("Quenmira is off."), offAndExcluded, {}}
            << QStringLiteral("Quenmira is off.\nEffects off \u00b7 Films");
        // Suppression without a reason is a valid status; the second line then falls back to a
        // plain "Paused".
        Status unlabelled = paused;
        unlabelled.suppressionReason.reset();
        QTest::newRow("suppressed without a label") << Response{someId, true, summary, unlabelled, {}}
                                                    << summary + QStringLiteral("\nPaused");
        // A refusal's message says all there is; it goes to standard error alone.
        const QString refusal = QStringLiteral("Quenmira effects are currently suppressed: Paused \u00b7 10 min left.");
        // The status is suppressed here too, but success is false, so nothing is added. Otherwise
        // the reason would appear twice, as the message already contains it.
        QTest::newRow("refused while paused") << Response{someId, false, refusal, paused, refusal} << refusal;
        // A reply may come without a status, so the text has to check for one before looking at
        // suppression.
        QTest::newRow("no status") << Response{someId, true, summary, std::nullopt, {}} << summary;
    }

    void responseText()
    {
        QFETCH(Response, response);
        QFETCH(QString, text);
        QCOMPARE(response.text(), text);
    }

    void errorTexts_data()
    {
        using E = QuenmiraAutomationError;
        QTest::addColumn<E>("error");
        QTest::addColumn<QString>("text");
        // The caller passes the bare label; the error puts the sentence around it and adds the
        // full stop.
        QTest::newRow("suppressed") << E::effectsSuppressed(QStringLiteral("Paused \u00b7 until app switch"))
                                    << QStringLiteral("Quenmira effects are currently suppressed: Paused \u00b7 until app switch.");
        QTest::newRow("missing") << E::missingParameter(QStringLiteral("percent"))
                                 << QStringLiteral("The command is missing percent.");
        // Unlike the two rows above, the text is passed through as it stands, so the caller has to
        // supply a complete sentence.
        QTest::newRow("invalid") << E::invalidValue(QStringLiteral("Pause duration must be between 1 and 1440 minutes."))
                                 << QStringLiteral("Pause duration must be between 1 and 1440 minutes.");
        QTest::newRow("unavailable") << E::unavailable() << QStringLiteral("Quenmira automation is not available yet.");
        // The service test expects this same sentence for a level command refused by day, so a new
        // wording has to be changed in both places.
        QTest::newRow("learning") << E::learningUnavailable()
                                  << QStringLiteral("Learning adjustments are available only in Automatic mode during "
                                                    "the evening while Learning is on.");
    }

    void errorTexts()
    {
        QFETCH(QuenmiraAutomationError, error);
        QFETCH(QString, text);
        QCOMPARE(error.description(), text);
    }
};

// These tests need no display, just the QCoreApplication that this macro creates. The moc file
// included below belongs to the class defined above.
QTEST_GUILESS_MAIN(TestQuenmiraAutomationWireTypes)
#include "tst_QuenmiraAutomationWireTypes.moc"
