#pragma once

#include "settingswindows/dailycyclebridge/SettingsWindowFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenmira {

// The lines Quenmira and the daily-cycle window's own process exchange over that process's
// standard input and output: one compact JSON object per line (UTF-8, ended by "\n"), whose string
// "type" says what it is. Every line is checked on arrival; a line that fails the check is dropped
// with its error, and the lines after it are read as usual.
//
// A window's frame travels as it is saved (SettingsWindowFrame):
// {"x":…,"y":…,"width":…,"height":…,"screen":"…"}, its frame with the window manager's decorations
// and the name of its screen. At its start the window process gets where the window was last as
// the argument --frame=<that object>, checked as strictly as a line.
//
// Quenmira → window process:
//   {"type":"script","script":"window.QuenmiraNative?.applyState({…});"}  one of the page bridge's
//                                    three calls with a JSON object, run in the page as it is; the
//                                    first line Quenmira sends is an applyState call: the state the
//                                    page draws its first frame from, handed to it before its scripts run
//   {"type":"raise"}                 bring the open window up again on the screen under the pointer
// Window process → Quenmira:
//   {"type":"pageLoaded"}            the page finished loading
//   {"type":"pageMessage","body":…}  a message the page posted to its "quenmira" handler
//   {"type":"windowMoved","frame":{…}}  where the window is once a move came to rest
//   {"type":"windowClosed","frame":{…}} the window closed there; the process ends right after
//   {"type":"quit"}                  the user asked to quit Quenmira from the window (Ctrl+Q)
namespace DailyCycleWindowProtocol {

// A longer line is dropped (a full state with a long learning history stays far below).
inline constexpr qsizetype maximumLineLength = 16 * 1024 * 1024;

struct Command
{
    enum class Kind { script, raise };
    Kind kind = Kind::raise;
    QString script;
};

struct Event
{
    enum class Kind { pageLoaded, pageMessage, windowMoved, windowClosed, quit };
    Kind kind = Kind::pageLoaded;
    QJsonValue body;
    // Where the window is (windowMoved) or was (windowClosed).
    SettingsWindowFrame window;
};

// A line read: its value, or why it was refused.
template <typename T>
struct Parsed
{
    std::optional<T> value;
    QString error;
};

QByteArray scriptLine(const QString &script);
QByteArray raiseLine();
QByteArray pageLoadedLine();
QByteArray pageMessageLine(const QJsonValue &body);
QByteArray windowMovedLine(const SettingsWindowFrame &window);
QByteArray windowClosedLine(const SettingsWindowFrame &window);
QByteArray quitLine();

// The argument that hands the window process where the window was last, and its reading.
QString frameArgument(const SettingsWindowFrame &window);
// Nothing in value and no error: no such argument. A malformed one gives its error.
Parsed<SettingsWindowFrame> parseFrameArgument(const QStringList &arguments);

// Whether the script is exactly one of applyState, applyCurrent and showLearningConfirmation
// called with a JSON object, as the page bridge writes them.
bool isPageBridgeCall(const QString &script);
// The JSON object text an applyState call carries; nothing for any other script.
std::optional<QString> applyStateArgument(const QString &script);

// One line (without its "\n") from Quenmira, as the window process reads it.
Parsed<Command> parseCommand(const QByteArray &line);
// One line (without its "\n") from the window process, as Quenmira reads it.
Parsed<Event> parseEvent(const QByteArray &line);

} // namespace DailyCycleWindowProtocol

// Cuts a byte stream into lines. A line longer than the limit is reported once, as soon as it is
// too long, and its bytes are skipped up to its end, so a flood never grows the buffer.
class JsonLineSplitter
{
public:
    struct Piece
    {
        QByteArray line; // without "\n"
        bool tooLong = false;
    };

    explicit JsonLineSplitter(qsizetype maximumLineLength = DailyCycleWindowProtocol::maximumLineLength)
        : m_maximum(maximumLineLength)
    {
    }

    // Receives each line completed (without "\n"), or the first 80 bytes of a line that is too
    // long; the view lasts for the call only.
    using LineHandler = std::function<void(QByteArrayView line, bool tooLong)>;

    // Hands over the lines completed by these bytes, in order. A line that lies whole within the
    // bytes is handed over where it lies; only a line split across calls is gathered here.
    void append(QByteArrayView bytes, const LineHandler &onLine);
    // The lines completed by these bytes, in order.
    QList<Piece> append(const QByteArray &bytes);
    // At the end of the stream: an unfinished last line (reported as it is), or nothing.
    std::optional<Piece> finish();

private:
    qsizetype m_maximum;
    QByteArray m_pending;
    bool m_skipping = false;
};

} // namespace quenmira
