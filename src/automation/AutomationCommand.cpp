/*
 * Turns typed words into a QuenmiraAutomationRequest, and builds the help text and the list of
 * actions from the same table. automationRequestFrom looks for the row whose name and argument
 * count match, gives the request a new id and the row's operation, then lets the row's fill
 * function read the arguments. The fill functions index the words without checking bounds, so they
 * rely on that count. An empty string from them means success; other text is returned as the usage
 * message in place of a request.
 */
#include "automation/AutomationCommand.h"

#include "core/ComfortLevel.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

namespace quenmira {

namespace {

// The help's commands are indented by two spaces, their help lines start in this column after it.
constexpr qsizetype helpColumn = 32;

// The text with a leading U+2212 (see commandLineMinusSign) as '-' again.
QString withAsciiMinus(QString text)
{
    // Only the first character is converted: U+2212 before "5" gives "-5", while one further in
    // stays and fails the callers' patterns.
    if (text.startsWith(commandLineMinusSign))
        text[0] = QLatin1Char('-');
    return text;
}

// A whole number written as digits with at most one sign ("30", "+30", "-1").
std::optional<qint64> wholeNumber(const QString &argument)
{
    QString text = withAsciiMinus(argument);
    // Anchored at both ends, so "30m" and "3.5" are refused rather than read as far as they go.
    static const QRegularExpression plainWhole(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!plainWhole.match(text).hasMatch())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits that fit the pattern can still overflow qint64, as 9223372036854775808 does.
    if (!ok)
        return std::nullopt;
    return value;
}

QString fillNothing(const QStringList &, QuenmiraAutomationRequest &)
{
    return {};
}

QString fillOnOff(const QStringList &words, QuenmiraAutomationRequest &r)
{
    // This row's only names are "on" and "off", so whatever is not "on" here is "off".
    r.enabled = words.at(0) == QLatin1String("on");
    return {};
}

QString fillMode(const QStringList &words, QuenmiraAutomationRequest &r)
{
    r.mode = comfortModeFromRawString(words.at(1));
    return r.mode ? QString() : QStringLiteral("The mode is \"manual\" or \"automatic\".");
}

// set and adjust: an effect, then a number into the given field of the request.
QString fillLevel(const QStringList &words, QuenmiraAutomationRequest &r,
                  std::optional<double> QuenmiraAutomationRequest::*number, const QString &numberUsage)
{
    r.effect = automationEffectFromRawString(words.at(1));
    if (!r.effect)
        return QStringLiteral("The effect is \"warmth\" or \"dimming\".");
    // Only the form is tested, not the range: "35" and "35%" both give 35, and 250 passes too.
    r.*number = commandLineNumber(words.at(2), true);
    return r.*number ? QString() : numberUsage;
}

QString fillSet(const QStringList &words, QuenmiraAutomationRequest &r)
{
    // The member pointer picks the field to fill, so percentagePoints stays untouched here, as
    // percent does in fillAdjust.
    return fillLevel(words, r, &QuenmiraAutomationRequest::percent,
                     QStringLiteral("The level is a number of percent, for example 35."));
}

QString fillAdjust(const QStringList &words, QuenmiraAutomationRequest &r)
{
    return fillLevel(words, r, &QuenmiraAutomationRequest::percentagePoints,
                     QStringLiteral("The change is a number of percentage points, for example +10 or -5."));
}

QString fillPause(const QStringList &words, QuenmiraAutomationRequest &r)
{
    // Checked here as well as by Quenmira, so that every bad argument is a usage error.
    const std::optional<qint64> minutes = wholeNumber(words.at(1));
    // The test for a missing number comes first because the comparisons dereference it. Both
    // limits are themselves accepted.
    if (!minutes || *minutes < minimumPauseMinutes || *minutes > maximumPauseMinutes)
        return QStringLiteral("The pause is a whole number of minutes, from %1 to %2.")
            .arg(minimumPauseMinutes)
            .arg(maximumPauseMinutes);
    r.minutes = *minutes;
    return {};
}

} // namespace

int AutomationCommand::argumentCount() const
{
    // Counts by spaces alone: "warmth|dimming PERCENT" is 2 and "manual|automatic" is 1. Without
    // SkipEmptyParts an empty string would count as 1, and "status" would demand an argument.
    return int(arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

const std::vector<AutomationCommand> &automationCommands()
{
    using Op = QuenmiraAutomationOperation;
    // Built at the first call and kept, so references to its rows stay valid. The order of the
    // rows is the order in the help and in the list of actions.
    static const std::vector<AutomationCommand> commands{
        {Op::status, {QStringLiteral("status")}, {}, QStringLiteral("Show what Quenmira is doing now."),
         {QStringLiteral("Status")}, fillNothing},
        {Op::setEnabled, {QStringLiteral("on"), QStringLiteral("off")}, {}, QStringLiteral("Turn the effects on or off."),
         {QStringLiteral("On / Off")}, fillOnOff},
        {Op::setMode, {QStringLiteral("mode")}, QStringLiteral("manual|automatic"), QStringLiteral("Switch the mode."),
         {QStringLiteral("Mode")}, fillMode},
        {Op::setLevel, {QStringLiteral("set")}, QStringLiteral("warmth|dimming PERCENT"),
         QStringLiteral("Set an effect's level (Dimming goes up to %1).").arg(ComfortLevel::maximumStrength * 100),
         {QStringLiteral("Warmth"), QStringLiteral("Dimming")}, fillSet},
        {Op::adjustLevel, {QStringLiteral("adjust")}, QStringLiteral("warmth|dimming POINTS"),
         QStringLiteral("Change an effect by percentage points (+10, -5)."), {}, fillAdjust},
        {Op::pause, {QStringLiteral("pause")}, QStringLiteral("MINUTES"),
         QStringLiteral("Pause the effects for %1 to %2 minutes.").arg(minimumPauseMinutes).arg(maximumPauseMinutes),
         {QStringLiteral("Pause")}, fillPause},
        {Op::resume, {QStringLiteral("resume")}, {}, QStringLiteral("End a pause."), {QStringLiteral("Resume")},
         fillNothing},
    };
    return commands;
}

AutomationCommandLine automationRequestFrom(const QStringList &words)
{
    // For an empty list value(0) gives an empty string, which matches no row and ends in "No
    // command given."
    const QString name = words.value(0);
    for (const AutomationCommand &command : automationCommands()) {
        // The name counts as a word too: "set warmth 35" has 3 words for 2 arguments. "status now"
        // matches no row and gets the message at the end.
        if (!command.names.contains(name) || words.size() != command.argumentCount() + 1)
            continue;
        QuenmiraAutomationRequest r;
        r.id = QUuid::createUuid();
        r.operation = command.operation;
        if (QString usage = command.fill(words, r); !usage.isEmpty())
            return {std::nullopt, usage};
        return {r, {}};
    }
    if (name.isEmpty())
        return {std::nullopt, QStringLiteral("No command given.")};
    return {std::nullopt,
            QStringLiteral("Unknown command or wrong number of arguments: %1").arg(words.join(QLatin1Char(' ')))};
}

QString automationCommandsHelp()
{
    QString text = QStringLiteral("Commands:\n");
    for (const AutomationCommand &command : automationCommands()) {
        QString usage = command.names.join(QStringLiteral(" | "));
        if (!command.arguments.isEmpty())
            usage += QLatin1Char(' ') + command.arguments;
        // leftJustified pads but does not cut. The longest usage, "adjust warmth|dimming POINTS",
        // has 28 characters and leaves four spaces; one of 32 or more would run into its help
        // text.
        text += QStringLiteral("  ") + usage.leftJustified(helpColumn) + command.help + QLatin1Char('\n');
    }
    return text;
}

QString automationActionsLine()
{
    QStringList actions;
    for (const AutomationCommand &command : automationCommands())
        actions += command.actions;
    return actions.join(QStringLiteral(" \u00b7 "));
}

std::optional<double> commandLineNumber(const QString &argument, bool allowPercentSign)
{
    QString text = withAsciiMinus(argument);
    // Removes a single sign before matching, so "35%%" becomes "35%" and is refused.
    if (allowPercentSign && text.endsWith(QLatin1Char('%')))
        text.chop(1);
    // The second alternative requires a digit after the point, so a lone "." is refused, as is a
    // sign by itself.
    static const QRegularExpression plainDecimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)")));
    if (!plainDecimal.match(text).hasMatch())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    bool ok = false;
    // The C locale keeps '.' as the decimal point whatever the user's locale is.
    const double value = QLocale::c().toDouble(text, &ok);
    // Hundreds of digits fit the pattern yet exceed the range of a double; they are refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace quenmira
