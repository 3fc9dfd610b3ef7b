// The lines between Quenmira and the daily-cycle window's process: what each side accepts, what it
// refuses, and how a byte stream is cut into lines.

#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"
#include "settingswindows/dailycyclebridge/DailyCycleWindowProtocol.h"

#include <QJsonObject>
#include <QTest>

using namespace quenmira;
using namespace quenmira::DailyCycleWindowProtocol;

// The cases pair each writer with the reader of the other side, then feed the readers hand-written
// lines that no writer here would produce. Readers return a Parsed, holding either a value or the
// reason for refusal. The splitter is tested by itself, as it knows bytes and line ends but no
// JSON.
class TestDailyCycleWindowProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Writers end their line with a newline and the parsers expect it gone, as the splitter
    // delivers it. That is why chopped(1) stands between the two throughout.
    void whatTheWindowSendsIsReadBack()
    {
        const QJsonObject body{{QStringLiteral("type"), QStringLiteral("setMode")}, {QStringLiteral("mode"), QStringLiteral("automatic")}};
        const QByteArray message = pageMessageLine(body);
        // A newline inside the JSON would make the splitter cut one message into two broken ones,
        // so the only one allowed is the last byte.
        QVERIFY(message.endsWith('\n') && message.count('\n') == 1);
        Parsed<Event> parsed = parseEvent(message.chopped(1));
        QVERIFY2(parsed.value, qPrintable(parsed.error));
        QCOMPARE(parsed.value->kind, Event::Kind::pageMessage);
        QCOMPARE(parsed.value->body, QJsonValue(body));

        // The negative x matters: a window on a screen left of the main one has such a position,
        // and it must survive the trip.
        const SettingsWindowFrame window{QRect(-40, 12, 1000, 418), QStringLiteral("HDMI-1")};
        parsed = parseEvent(windowClosedLine(window).chopped(1));
        QVERIFY(parsed.value);
        QCOMPARE(parsed.value->kind, Event::Kind::windowClosed);
        QCOMPARE(parsed.value->window, window);
        parsed = parseEvent(windowMovedLine(window).chopped(1));
        QVERIFY(parsed.value);
        QCOMPARE(parsed.value->kind, Event::Kind::windowMoved);
        QCOMPARE(parsed.value->window, window);
        // A screen without a name (or a null one) is an unknown screen.
        parsed = parseEvent("{\"type\":\"windowMoved\",\"frame\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4,\"screen\":null}}");
        QVERIFY(parsed.value);
        QCOMPARE(parsed.value->window, (SettingsWindowFrame{QRect(1, 2, 3, 4), QString()}));

        parsed = parseEvent(quitLine().chopped(1));
        QVERIFY(parsed.value && parsed.value->kind == Event::Kind::quit);

        parsed = parseEvent(pageLoadedLine().chopped(1));
        QVERIFY(parsed.value && parsed.value->kind == Event::Kind::pageLoaded);
        // A page message may carry any value; the coordinator decides what it takes.
        parsed = parseEvent("{\"type\":\"pageMessage\",\"body\":\"ready\",\"extra\":1}");
        // The unknown key "extra" is ignored, and a body that is plain text instead of an object
        // is passed on unchanged.
        QVERIFY(parsed.value && parsed.value->body == QJsonValue(QStringLiteral("ready")));
    }

    // Each reason is a fragment looked for in the error, so the wording around it may change while
    // the named key or cause has to stay.
    void badLinesFromTheWindowAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("hello") << "not JSON";
        QTest::newRow("cut off") << QByteArray("{\"type\":\"pageLoaded\"") << "not JSON";
        QTest::newRow("an array") << QByteArray("[1,2]") << "not a JSON object";
        QTest::newRow("no type") << QByteArray("{\"body\":{}}") << "no string \"type\"";
        QTest::newRow("type not a string") << QByteArray("{\"type\":3}") << "no string \"type\"";
        // "script" is a valid type in the other direction. The two directions have separate sets
        // of types, and a command is not accepted as an event.
        QTest::newRow("unknown type") << QByteArray("{\"type\":\"script\",\"script\":\"x\"}") << "unknown type \"script\"";
        QTest::newRow("message without body") << QByteArray("{\"type\":\"pageMessage\"}") << "without a \"body\"";
        QTest::newRow("frame missing") << QByteArray("{\"type\":\"windowClosed\"}") << "close without a frame";
        // A null frame counts as a missing one, whereas a null screen is allowed and means an
        // unknown screen.
        QTest::newRow("moved without frame") << QByteArray("{\"type\":\"windowMoved\",\"frame\":null}") << "move without a frame";
        // Text is not converted to a number, even when it would read as one.
        QTest::newRow("frame of text") << QByteArray("{\"type\":\"windowClosed\",\"frame\":{\"x\":\"1\",\"y\":0,\"width\":9,\"height\":9}}") << "whole number \"x\"";
        QTest::newRow("frame not an object") << QByteArray("{\"type\":\"windowMoved\",\"frame\":[1,2,3,4]}") << "not a JSON object";
        QTest::newRow("fractional frame") << QByteArray("{\"type\":\"windowClosed\",\"frame\":{\"x\":0.5,\"y\":0,\"width\":9,\"height\":9}}") << "whole number \"x\"";
        QTest::newRow("height missing") << QByteArray("{\"type\":\"windowMoved\",\"frame\":{\"x\":0,\"y\":0,\"width\":9}}") << "whole number \"height\"";
        // One side of zero is enough for refusal. Position has no such rule, as x and y may be
        // zero or negative.
        QTest::newRow("empty frame") << QByteArray("{\"type\":\"windowClosed\",\"frame\":{\"x\":0,\"y\":0,\"width\":0,\"height\":9}}") << "positive size";
        // The range has to be checked while the number is still a double, because converting one
        // this large to int is undefined in C++.
        QTest::newRow("huge frame") << QByteArray("{\"type\":\"windowClosed\",\"frame\":{\"x\":1e300,\"y\":0,\"width\":9,\"height\":9}}") << "whole number \"x\"";
        // Twenty million would fit an int, so the accepted range is narrower than the type's.
        QTest::newRow("far away") << QByteArray("{\"type\":\"windowMoved\",\"frame\":{\"x\":20000000,\"y\":0,\"width\":9,\"height\":9}}") << "whole number \"x\"";
        QTest::newRow("screen a number") << QByteArray("{\"type\":\"windowMoved\",\"frame\":{\"x\":0,\"y\":0,\"width\":9,\"height\":9,\"screen\":1}}") << "\"screen\" is not a string";
    }
    void badLinesFromTheWindowAreRefusedWithTheirReason()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        const Parsed<Event> parsed = parseEvent(line);
        QVERIFY(!parsed.value);
        QVERIFY2(parsed.error.contains(reason), qPrintable(parsed.error));
    }

    void onlyThePageBridgesOwnCallsAreSentAndRun_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("accepted");
        // The scripts come from the coordinator's own builders, so a change of their format that
        // the check does not follow shows up here.
        const QString state = DailyCycleWebViewCoordinator::applyStateScript(QStringLiteral("{\"mode\":\"manual\"}"));
        QTest::newRow("applyState") << state << true;
        QTest::newRow("applyCurrent") << DailyCycleWebViewCoordinator::applyCurrentScript(QStringLiteral("{}")) << true;
        // An escaped quote inside a string is part of valid JSON and must not be taken for the end
        // of the argument.
        QTest::newRow("showLearningConfirmation")
            << DailyCycleWebViewCoordinator::showLearningConfirmationScript(QStringLiteral("{\"id\":\"a\\\"b\"}")) << true;
        // This becomes applyCurrent({}); fetch('x'); f({}); and so begins and ends just like a
        // proper call. Only parsing what lies between, which is not one JSON object, tells them
        // apart.
        QTest::newRow("a second statement")
            << DailyCycleWebViewCoordinator::applyCurrentScript(QStringLiteral("{}); fetch('x'); f({}")) << false;
        QTest::newRow("a number, not an object") << DailyCycleWebViewCoordinator::applyCurrentScript(QStringLiteral("1")) << false;
        QTest::newRow("no argument") << DailyCycleWebViewCoordinator::applyCurrentScript(QString()) << false;
        QTest::newRow("another function") << QStringLiteral("window.QuenmiraNative?.attach({});") << false;
        QTest::newRow("anything else") << QStringLiteral("document.body.innerHTML = ''") << false;
        // Without its last character the script ends in ")" instead of ");".
        QTest::newRow("suffix missing") << state.chopped(1) << false;
        // The start matches but there is neither argument nor ending, so nothing can be cut out
        // from between them.
        QTest::newRow("prefix alone") << QStringLiteral("window.QuenmiraNative?.applyState(") << false;
    }
    void onlyThePageBridgesOwnCallsAreSentAndRun()
    {
        QFETCH(QString, script);
        QFETCH(bool, accepted);
        // One table serves three readers, the check itself, applyStateArgument() and
        // parseCommand(), so that they cannot come to disagree about a script.
        QCOMPARE(isPageBridgeCall(script), accepted);
        // Only an accepted applyState hands over its object, as the page's first state.
        const bool applyState = accepted && QTest::currentDataTag() == QByteArray("applyState");
        // The argument comes back as the exact text that was put in. The two other calls are
        // accepted too, yet give no value here.
        QCOMPARE(applyStateArgument(script), applyState ? std::optional<QString>(QStringLiteral("{\"mode\":\"manual\"}"))
                                                         : std::nullopt);
        // scriptLine() wraps a bad script all the same, and the refusal comes when the line is
        // read.
        const Parsed<Command> parsed = parseCommand(scriptLine(script).chopped(1));
        QCOMPARE(bool(parsed.value), accepted);
        if (accepted)
            QCOMPARE(parsed.value->script, script);
        else
            QVERIFY(parsed.error.contains(QStringLiteral("not one of the page's three calls")));
    }

    // Raise needs nothing but its type, while a script command without its text is refused.
    // "pageLoaded" is an event and therefore unknown as a command.
    void commandsOtherThanScriptAndRaiseAreRefused()
    {
        const Parsed<Command> raise = parseCommand(raiseLine().chopped(1));
        QVERIFY(raise.value && raise.value->kind == Command::Kind::raise);
        QVERIFY(parseCommand("{\"type\":\"script\"}").error.contains(QStringLiteral("without a string \"script\"")));
        QVERIFY(parseCommand("{\"type\":\"pageLoaded\"}").error.contains(QStringLiteral("unknown type")));
        QVERIFY(parseCommand("{").error.contains(QStringLiteral("not JSON")));
    }

    // Where the window was reaches the window's process as one argument, read as strictly as a line.
    void theLastFrameTravelsAsAnArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<SettingsWindowFrame>>("frame");
        QTest::addColumn<QString>("error");
        // The quotes in the screen's name have to be escaped in the JSON and come back unchanged.
        const SettingsWindowFrame window{QRect(-1920, 40, 1000, 418), QStringLiteral("DP-2 \"left\"")};
        QTest::newRow("written and read back") << QStringList{QStringLiteral("--x"), frameArgument(window)}
                                               << std::optional(window) << QString();
        // Having no frame argument is not an error: value and error are both empty, which sets it
        // apart from an argument that cannot be read.
        QTest::newRow("none") << QStringList{QStringLiteral("--x")} << std::optional<SettingsWindowFrame>() << QString();
        QTest::newRow("not JSON") << QStringList{QStringLiteral("--frame=5,6,700,380")}
                                  << std::optional<SettingsWindowFrame>() << QStringLiteral("not JSON");
        QTest::newRow("an array") << QStringList{QStringLiteral("--frame=[5,6,700,380]")}
                                  << std::optional<SettingsWindowFrame>() << QStringLiteral("not a JSON object");
        // Position alone is not enough. x and y are present, so the first key missed is "width".
        QTest::newRow("no size") << QStringList{QStringLiteral("--frame={\"x\":5,\"y\":6}")}
                                 << std::optional<SettingsWindowFrame>() << QStringLiteral("\"width\"");
    }
    void theLastFrameTravelsAsAnArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<SettingsWindowFrame>, frame);
        QFETCH(QString, error);
        const Parsed<SettingsWindowFrame> parsed = parseFrameArgument(arguments);
        QCOMPARE(parsed.value, frame);
        // The empty case needs its own test, because every string contains the empty string and an
        // unexpected error would pass unnoticed.
        QVERIFY2(error.isEmpty() ? parsed.error.isEmpty() : parsed.error.contains(error), qPrintable(parsed.error));
    }

    void aStreamIsCutIntoLinesWhereverItsChunksEnd()
    {
        JsonLineSplitter splitter(16);
        QList<JsonLineSplitter::Piece> pieces = splitter.append("ab");
        QVERIFY(pieces.isEmpty());
        // The "c" completes the "ab" kept from before, the two newlines in a row give an empty
        // line of its own, and the "f" waits for the next chunk.
        pieces = splitter.append("c\n\nde\nf");
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0].line, QByteArray("abc"));
        QCOMPARE(pieces[1].line, QByteArray());
        QCOMPARE(pieces[2].line, QByteArray("de"));
        pieces = splitter.append("g\n");
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(pieces[0].line, QByteArray("fg"));
        // Nothing is left over once the last byte received was a newline.
        QVERIFY(!splitter.finish());
    }

    void anOverlongLineIsReportedOnceAndSkippedToItsEnd()
    {
        JsonLineSplitter splitter(8);
        // Ten bytes against a limit of eight, with no newline yet. Waiting for one would mean
        // storing a line of unknown length.
        QList<JsonLineSplitter::Piece> pieces = splitter.append("0123456789");
        QCOMPARE(pieces.size(), 1); // reported before its end arrives
        QVERIFY(pieces[0].tooLong);
        QVERIFY(splitter.append(QByteArray(100000, 'x')).isEmpty()); // the rest is skipped, not kept
        // The "yy" still belongs to the overlong line. Its newline ends the skipping, and "ok" is
        // read normally.
        pieces = splitter.append("yy\nok\n");
        QCOMPARE(pieces.size(), 1);
        QVERIFY(!pieces[0].tooLong);
        QCOMPARE(pieces[0].line, QByteArray("ok"));
        // A line of exactly the limit is taken.
        pieces = splitter.append("12345678\n");
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(pieces[0].line, QByteArray("12345678"));
    }

    void aLastLineWithoutItsEndIsHandedOverAtTheEnd()
    {
        JsonLineSplitter splitter;
        QVERIFY(splitter.append("{\"type\":\"pageLo").isEmpty());
        const std::optional<JsonLineSplitter::Piece> rest = splitter.finish();
        QVERIFY(rest);
        // The remainder is handed over as it stands, without being judged. parseEvent() would
        // refuse such a line as not JSON, as in the "cut off" row above.
        QCOMPARE(rest->line, QByteArray("{\"type\":\"pageLo"));
        // The first finish() took the remainder out, so a second call must not deliver it again.
        QVERIFY(!splitter.finish());
    }
};

// Neither a window nor a process is started, since the lines are built and read in memory.
QTEST_GUILESS_MAIN(TestDailyCycleWindowProtocol)
#include "tst_DailyCycleWindowProtocol.moc"
