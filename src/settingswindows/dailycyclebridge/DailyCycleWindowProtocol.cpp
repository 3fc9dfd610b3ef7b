/*
 * Defines the line protocol between Quenmira and the window's process: one compact JSON object per
 * line, told apart by its "type". The line builders write what parseCommand() and parseEvent()
 * read back, and both parsers answer with either a value or an error text to log. Scripts pass
 * only if isPageBridgeCall() recognises them, a test used by the sender and the parser alike.
 * JsonLineSplitter sits before the parsers and cuts the byte stream into lines, holding an
 * unfinished one between calls and limiting its length.
 */
#include "settingswindows/dailycyclebridge/DailyCycleWindowProtocol.h"

#include "settingswindows/dailycyclebridge/DailyCycleWebViewCoordinator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace quenmira {

namespace DailyCycleWindowProtocol {

namespace {

QByteArray line(const QJsonObject &object)
{
    // JSON escapes a line break inside a string and the compact form adds none, so the only '\n'
    // is the one that ends the line. The splitter depends on that.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString typeName(const QJsonObject &object)
{
    // Gives an empty string if "type" is missing or no string; the parsers call it after
    // objectOf() has ruled that out.
    return object.value(QStringLiteral("type")).toString();
}

// The line as a JSON object with a string "type"; otherwise the error.
std::optional<QJsonObject> objectOf(const QByteArray &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // Checked here once for both parsers, so an "unknown type" error always names a type that was
    // really sent.
    if (!object.value(QStringLiteral("type")).isString()) {
        *error = QStringLiteral("no string \"type\"");
        return std::nullopt;
    }
    return object;
}

QString frameArgumentPrefix()
{
    // Shared by the writer and the parser of the argument, so the two cannot drift apart.
    return QStringLiteral("--frame=");
}

} // namespace

// Does not check the script itself; evaluateScript() does so before calling.
QByteArray scriptLine(const QString &script)
{
    return line({{QStringLiteral("type"), QStringLiteral("script")}, {QStringLiteral("script"), script}});
}

QByteArray raiseLine()
{
    return line({{QStringLiteral("type"), QStringLiteral("raise")}});
}

QByteArray pageLoadedLine()
{
    return line({{QStringLiteral("type"), QStringLiteral("pageLoaded")}});
}

QByteArray pageMessageLine(const QJsonValue &body)
{
    // The body may be any JSON value, null included. An undefined one would leave the key out, and
    // parseEvent() refuses a line without it.
    return line({{QStringLiteral("type"), QStringLiteral("pageMessage")}, {QStringLiteral("body"), body}});
}

QByteArray windowMovedLine(const SettingsWindowFrame &window)
{
    return line({{QStringLiteral("type"), QStringLiteral("windowMoved")}, {QStringLiteral("frame"), window.toJson()}});
}

QByteArray windowClosedLine(const SettingsWindowFrame &window)
{
    return line({{QStringLiteral("type"), QStringLiteral("windowClosed")}, {QStringLiteral("frame"), window.toJson()}});
}

QByteArray quitLine()
{
    return line({{QStringLiteral("type"), QStringLiteral("quit")}});
}

QString frameArgument(const SettingsWindowFrame &window)
{
    return frameArgumentPrefix() + QString::fromUtf8(QJsonDocument(window.toJson()).toJson(QJsonDocument::Compact));
}

// The first argument with the prefix decides and later ones are ignored. If there is none, neither
// value nor error is set, which lets the caller tell "no frame given" from a frame that could not
// be read.
Parsed<SettingsWindowFrame> parseFrameArgument(const QStringList &arguments)
{
    Parsed<SettingsWindowFrame> result;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(frameArgumentPrefix()))
            continue;
        QJsonParseError parseError;
        const QJsonDocument document =
            QJsonDocument::fromJson(argument.mid(frameArgumentPrefix().size()).toUtf8(), &parseError);
        // The offset in the message counts from the end of the prefix, not from the start of the
        // argument. Valid JSON that is no object, such as an array, is handed on as null for
        // fromJson() to judge.
        if (parseError.error != QJsonParseError::NoError)
            result.error = QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        else
            result.value = SettingsWindowFrame::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(),
                                                         &result.error);
        break;
    }
    return result;
}

bool isPageBridgeCall(const QString &script)
{
    const QString suffix = QStringLiteral(");");
    // Each prefix is the real call built with an empty argument, less its closing ");": a builder
    // that gives "f();" yields "f(". The check thus follows the coordinator's scripts if they
    // change.
    const std::array<QString, 3> prefixes{DailyCycleWebViewCoordinator::applyStateScript(QString()).chopped(2),
                                          DailyCycleWebViewCoordinator::applyCurrentScript(QString()).chopped(2),
                                          DailyCycleWebViewCoordinator::showLearningConfirmationScript(QString()).chopped(2)};
    for (const QString &prefix : prefixes) {
        // The size test keeps the length passed to mid() from going negative.
        if (!script.startsWith(prefix) || !script.endsWith(suffix) || script.size() < prefix.size() + suffix.size())
            continue;
        // The argument must be one JSON object and nothing else: no second statement can ride along.
        const QString argument = script.mid(prefix.size(), script.size() - prefix.size() - suffix.size());
        QJsonParseError error;
        // For "f({}); g({});" the argument would be "{}); g({}", which is not a JSON document, so
        // the script is refused. The first prefix that fits decides, and the others are not tried.
        const QJsonDocument document = QJsonDocument::fromJson(argument.toUtf8(), &error);
        return error.error == QJsonParseError::NoError && document.isObject();
    }
    return false;
}

std::optional<QString> applyStateArgument(const QString &script)
{
    const QString prefix = DailyCycleWebViewCoordinator::applyStateScript(QString()).chopped(2);
    // The prefix is tested as well because isPageBridgeCall() also accepts the other two calls.
    if (!script.startsWith(prefix) || !isPageBridgeCall(script))
        return std::nullopt;
    // The 2 is the length of the closing ");", which isPageBridgeCall() has confirmed.
    return script.mid(prefix.size(), script.size() - prefix.size() - 2);
}

// Reads what scriptLine() and raiseLine() write. A refused line leaves value empty and the reason
// in error.
Parsed<Command> parseCommand(const QByteArray &text)
{
    Parsed<Command> result;
    const std::optional<QJsonObject> object = objectOf(text, &result.error);
    if (!object)
        return result;
    const QString type = typeName(*object);
    if (type == QLatin1String("raise")) {
        result.value = Command{Command::Kind::raise, QString()};
    } else if (type == QLatin1String("script")) {
        const QJsonValue script = object->value(QStringLiteral("script"));
        if (!script.isString())
            result.error = QStringLiteral("a script line without a string \"script\"");
        else if (!isPageBridgeCall(script.toString()))
            result.error = QStringLiteral("a script that is not one of the page's three calls with a JSON object");
        else
            result.value = Command{Command::Kind::script, script.toString()};
    } else {
        result.error = QStringLiteral("unknown type \"%1\"").arg(type);
    }
    return result;
}

// Reads the five kinds of line the window's side writes. Each event fills only the fields of its
// kind: a body for a page message, a frame for a move or a close.
Parsed<Event> parseEvent(const QByteArray &text)
{
    Parsed<Event> result;
    const std::optional<QJsonObject> object = objectOf(text, &result.error);
    if (!object)
        return result;
    const QString type = typeName(*object);
    if (type == QLatin1String("pageLoaded")) {
        result.value = Event{Event::Kind::pageLoaded, QJsonValue(), {}};
    } else if (type == QLatin1String("pageMessage")) {
        // Tests for the key rather than the value, so a page message whose body is null still
        // passes.
        if (!object->contains(QStringLiteral("body")))
            result.error = QStringLiteral("a page message without a \"body\"");
        else
            result.value = Event{Event::Kind::pageMessage, object->value(QStringLiteral("body")), {}};
    } else if (type == QLatin1String("windowMoved") || type == QLatin1String("windowClosed")) {
        // A separate text, so that the reason from fromJson() can be placed inside the message
        // that says which event lacked its frame.
        QString error;
        const std::optional<SettingsWindowFrame> window =
            SettingsWindowFrame::fromJson(object->value(QStringLiteral("frame")), &error);
        if (!window)
            result.error = QStringLiteral("a window's %1 without a frame: %2")
                               .arg(type == QLatin1String("windowMoved") ? QStringLiteral("move") : QStringLiteral("close"), error);
        else
            result.value = Event{type == QLatin1String("windowMoved") ? Event::Kind::windowMoved : Event::Kind::windowClosed,
                                 QJsonValue(), *window};
    } else if (type == QLatin1String("quit")) {
        result.value = Event{Event::Kind::quit, QJsonValue(), {}};
    } else {
        result.error = QStringLiteral("unknown type \"%1\"").arg(type);
    }
    return result;
}

} // namespace DailyCycleWindowProtocol

// Bytes may be cut anywhere. With "abc" and then "de\nfg", the first call keeps "abc", the second
// delivers "abcde" and keeps "fg". The views passed to onLine are valid only during that call.
void JsonLineSplitter::append(QByteArrayView bytes, const LineHandler &onLine)
{
    const char *const data = bytes.data();
    qsizetype start = 0;
    while (start < bytes.size()) {
        const auto *newline = static_cast<const char *>(std::memchr(data + start, '\n', size_t(bytes.size() - start)));
        const qsizetype stop = newline ? newline - data : bytes.size();
        const QByteArrayView piece(data + start, stop - start);
        // Steps over the newline. Without one, start ends up past the size and the loop stops.
        start = stop + 1;
        // The rest of a line already reported as too long is thrown away up to its newline, so it
        // is neither stored nor reported again.
        if (m_skipping) {
            if (newline)
                m_skipping = false;
            continue;
        }
        // A line that lies whole in this chunk is passed on without a copy. With something pending
        // the piece is only the end of a line and has to be joined first.
        if (newline && m_pending.isEmpty() && piece.size() <= m_maximum) {
            onLine(piece, false);
            continue;
        }
        m_pending.append(piece);
        if (m_pending.size() > m_maximum) {
            // Reported now, so the error shows even when the line never ends.
            onLine(QByteArrayView(m_pending).first(std::min<qsizetype>(80, m_pending.size())), true);
            m_pending = QByteArray();
            // If the newline was in this piece, the long line is over and the next one starts
            // clean. If not, the skipping goes on into later chunks.
            m_skipping = !newline;
            continue;
        }
        if (newline) {
            // The buffer is cleared after the call, because the handler is given a view into it.
            onLine(m_pending, false);
            m_pending = QByteArray();
        }
    }
}

// Collects the lines as copies, so the result can outlive both the input and the splitter's
// buffer.
QList<JsonLineSplitter::Piece> JsonLineSplitter::append(const QByteArray &bytes)
{
    QList<Piece> pieces;
    append(QByteArrayView(bytes), [&pieces](QByteArrayView line, bool tooLong) {
        pieces.append(Piece{line.toByteArray(), tooLong});
    });
    return pieces;
}

// Gives back the unfinished last line, if there is one, and leaves the splitter ready for a new
// stream. A line being skipped leaves nothing pending and was already reported.
std::optional<JsonLineSplitter::Piece> JsonLineSplitter::finish()
{
    m_skipping = false;
    if (m_pending.isEmpty())
        return std::nullopt;
    // Never marked too long, since append() keeps nothing pending beyond the maximum. The exchange
    // empties the buffer, so a second call returns nothing.
    return Piece{std::exchange(m_pending, QByteArray()), false};
}

} // namespace quenmira
