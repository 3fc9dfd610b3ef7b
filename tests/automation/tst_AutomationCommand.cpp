/*
 * Checks the automation command line from both ends: the texts people read about the commands, and
 * the requests made from what they type. The texts are compared as whole strings. For the
 * requests, a data table feeds word lists to automationRequestFrom, and each row expects either a
 * request's JSON or a usage message, with the other column left empty.
 */
#include "automation/AutomationCommand.h"

#include <QJsonDocument>
#include <QTest>

using namespace quenmira;

// The command table: what each command line puts into the request, and why a line is refused.
class TestAutomationCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The help and the automation tab's list of actions, as people read them: both come from the
    // command table, in its order.
    void helpAndActionsReadTheTable()
    {
        // Compared character by character, so the column spacing and the final line feed are part
        // of the expectation; a new or reordered command has to be changed here as well.
        const QString help = QStringLiteral(
        "Commands:\n"
        "  status                          Show what Quenmira is doing now.\n"
        "  on | off                        Turn the effects on or off.\n"
        "  mode manual|automatic           Switch the mode.\n"
        "  set warmth|dimming PERCENT      Set an effect's level (Dimming goes up to 80).\n"
        "  adjust warmth|dimming POINTS    Change an effect by percentage points (+10, -5).\n"
        "  pause MINUTES                   Pause the effects for 1 to 1440 minutes.\n"
        "  resume                          End a pause.\n");
        QCOMPARE(automationCommandsHelp(), help);
        QCOMPARE(automationActionsLine(),
                 QStringLiteral("Status \u00b7 On / Off \u00b7 Mode \u00b7 Warmth \u00b7 Dimming \u00b7 Pause \u00b7 Resume"));
    }

    void commandLines_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("request"); // the request's JSON without its id; empty: refused
        QTest::addColumn<QString>("usage");

        // Splits the line at spaces into separate words. Skipping empty parts turns the empty line
        // into an empty list and not into a list with one empty word.
        const auto row = [](const char *name, const QString &line, const QByteArray &json, const QString &usage = {}) {
            QTest::newRow(name) << line.split(QLatin1Char(' '), Qt::SkipEmptyParts) << json << usage;
        };
        // The keys stand in alphabetical order because QJsonObject keeps them sorted; JSON written
        // here in another order would not compare equal.
        row("status", QStringLiteral("status"), R"({"operation":"status"})");
        row("on", QStringLiteral("on"), R"({"enabled":true,"operation":"setEnabled"})");
        row("off", QStringLiteral("off"), R"({"enabled":false,"operation":"setEnabled"})");
        row("mode", QStringLiteral("mode automatic"), R"({"mode":"automatic","operation":"setMode"})");
        // A percent sign attached to the number is accepted and dropped: "30%" becomes 30.
        row("set", QStringLiteral("set dimming 30%"), R"({"effect":"dimming","operation":"setLevel","percent":30})");
        // The sign here is U+2212, the typographic minus, not the ASCII hyphen; it has to give -5
        // all the same.
        row("adjust by a minus sign", QStringLiteral("adjust warmth \u2212" "5"),
            R"({"effect":"warmth","operation":"adjustLevel","percentagePoints":-5})");
        // 1440 and 1 are the two ends of the accepted range; the refused rows 1441 and 0 lie just
        // outside it.
        row("pause a day", QStringLiteral("pause 1440"), R"({"minutes":1440,"operation":"pause"})");
        row("pause a minute", QStringLiteral("pause 1"), R"({"minutes":1,"operation":"pause"})");
        row("resume", QStringLiteral("resume"), R"({"operation":"resume"})");

        row("nothing", QString(), {}, QStringLiteral("No command given."));
        row("unknown", QStringLiteral("brighter now"), {},
            QStringLiteral("Unknown command or wrong number of arguments: brighter now"));
        row("too many", QStringLiteral("status now"), {},
            QStringLiteral("Unknown command or wrong number of arguments: status now"));
        row("too few", QStringLiteral("set warmth"), {},
            QStringLiteral("Unknown command or wrong number of arguments: set warmth"));
        // The words are case-sensitive, so "Manual" is refused although "manual" is a mode.
        row("bad mode", QStringLiteral("mode Manual"), {}, QStringLiteral("The mode is \"manual\" or \"automatic\"."));
        row("bad effect", QStringLiteral("adjust red 5"), {}, QStringLiteral("The effect is \"warmth\" or \"dimming\"."));
        row("bad level", QStringLiteral("set warmth lots"), {},
            QStringLiteral("The level is a number of percent, for example 35."));
        // The space makes "%" a fourth word, so the line fails on its word count and the message
        // is not the one about a wrong value.
        row("bad change", QStringLiteral("adjust warmth 5 %"), {},
            QStringLiteral("Unknown command or wrong number of arguments: adjust warmth 5 %"));
        const QString pauseRange = QStringLiteral("The pause is a whole number of minutes, from 1 to 1440.");
        row("pause too long", QStringLiteral("pause 1441"), {}, pauseRange);
        row("pause none", QStringLiteral("pause 0"), {}, pauseRange);
    }

    void commandLines()
    {
        QFETCH(QStringList, words);
        QFETCH(QByteArray, request);
        QFETCH(QString, usage);
        const AutomationCommandLine line = automationRequestFrom(words);
        QCOMPARE(line.usage, usage);
        // A request and a refusal exclude each other: a row with an empty request column must
        // yield none. This comparison comes first, so the dereferences below are reached only with
        // a request present.
        QCOMPARE(line.request.has_value(), !request.isEmpty());
        if (!line.request)
            return;
        // The id is checked only for being set and then removed, since the expected JSON in the
        // table carries none.
        QVERIFY(!line.request->id.isNull());
        QJsonObject json = line.request->toJson();
        json.remove(QStringLiteral("id"));
        QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact), request);
    }
};

QTEST_GUILESS_MAIN(TestAutomationCommand)
#include "tst_AutomationCommand.moc"
