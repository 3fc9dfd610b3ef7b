// quenmiractl: the command-line client of Quenmira's automation inbox. It reads the command line
// into one request, has AutomationInboxClient deliver it and wait for the reply, and prints the reply.
// Exit status: 0 done, 1 refused by Quenmira, 2 usage error, 3 no reply in time.

#include "automation/AutomationInboxClient.h"
#include "automation/QuenmiraAutomationError.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"
#include "foundation/CommandLineHelp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <chrono>
#include <cmath>

using namespace quenmira;

namespace {

enum ExitCode { done = 0, refused = 1, usageError = 2, noReply = 3 };

// A leading minus in a value ("adjust dimming -10") would be read as an option: it travels as
// U+2212 through the parser and back.
constexpr char16_t minusSign = u'\u2212';

void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

void printOut(const QString &text)
{
    QTextStream(stdout) << text << Qt::endl;
}

// The text with a leading U+2212 (see minusSign) as '-' again.
QString withAsciiMinus(QString text)
{
    if (text.startsWith(minusSign))
        text[0] = QLatin1Char('-');
    return text;
}

// A plain decimal number: at most one sign, then digits with an optional fraction ("35", "+10",
// "-5", "2.5", ".5", "5."), and where allowPercentSign says so one '%' at the end. Anything else
// (two signs, spaces, hexadecimal, exponents, group separators, "inf") is refused.
std::optional<double> number(const QString &argument, bool allowPercentSign)
{
    QString text = withAsciiMinus(argument);
    if (allowPercentSign && text.endsWith(QLatin1Char('%')))
        text.chop(1);
    static const QRegularExpression plainDecimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)")));
    if (!plainDecimal.match(text).hasMatch())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A whole number written as digits with at most one sign ("30", "+30", "-1").
std::optional<qint64> wholeNumber(const QString &argument)
{
    QString text = withAsciiMinus(argument);
    static const QRegularExpression plainWhole(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!plainWhole.match(text).hasMatch())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QuenmiraAutomationEffect> effectArgument(const QString &text)
{
    return automationEffectFromRawString(text);
}

struct Parsed {
    std::optional<QuenmiraAutomationRequest> request;
    QString usage; // why the command line is not understood
};

Parsed requestFrom(const QStringList &args)
{
    QuenmiraAutomationRequest r;
    r.id = QUuid::createUuid();
    const QString command = args.value(0);
    const auto arity = [&](int n) { return args.size() == n + 1; };
    const auto fail = [](const QString &text) { return Parsed{std::nullopt, text}; };

    if (command == QLatin1String("status") && arity(0)) {
        r.operation = QuenmiraAutomationOperation::status;
    } else if ((command == QLatin1String("on") || command == QLatin1String("off")) && arity(0)) {
        r.operation = QuenmiraAutomationOperation::setEnabled;
        r.enabled = command == QLatin1String("on");
    } else if (command == QLatin1String("mode") && arity(1)) {
        r.operation = QuenmiraAutomationOperation::setMode;
        r.mode = comfortModeFromRawString(args.at(1));
        if (!r.mode)
            return fail(QStringLiteral("The mode is \"manual\" or \"automatic\"."));
    } else if ((command == QLatin1String("set") || command == QLatin1String("adjust")) && arity(2)) {
        const bool set = command == QLatin1String("set");
        r.operation = set ? QuenmiraAutomationOperation::setLevel : QuenmiraAutomationOperation::adjustLevel;
        r.effect = effectArgument(args.at(1));
        if (!r.effect)
            return fail(QStringLiteral("The effect is \"warmth\" or \"dimming\"."));
        const std::optional<double> value = number(args.at(2), true);
        if (!value)
            return fail(set ? QStringLiteral("The level is a number of percent, for example 35.")
                            : QStringLiteral("The change is a number of percentage points, for example +10 or -5."));
        (set ? r.percent : r.percentagePoints) = *value;
    } else if (command == QLatin1String("pause") && arity(1)) {
        r.operation = QuenmiraAutomationOperation::pause;
        const std::optional<qint64> minutes = wholeNumber(args.at(1));
        // Checked here as well as by Quenmira, so that every bad argument is a usage error.
        if (!minutes || *minutes < 1 || *minutes > 1440)
            return fail(QStringLiteral("The pause is a whole number of minutes, from 1 to 1440."));
        r.minutes = *minutes;
    } else if (command == QLatin1String("resume") && arity(0)) {
        r.operation = QuenmiraAutomationOperation::resume;
    } else if (command.isEmpty()) {
        return fail(QStringLiteral("No command given."));
    } else {
        return fail(QStringLiteral("Unknown command or wrong number of arguments: %1").arg(args.join(QLatin1Char(' '))));
    }
    return {r, {}};
}

const char *commandSummary = "Commands:\n"
                             "  status                          Show what Quenmira is doing now.\n"
                             "  on | off                        Turn the effects on or off.\n"
                             "  mode manual|automatic           Switch the mode.\n"
                             "  set warmth|dimming PERCENT      Set an effect's level (Dimming goes up to 80).\n"
                             "  adjust warmth|dimming POINTS    Change an effect by percentage points (+10, -5).\n"
                             "  pause MINUTES                   Pause the effects for 1 to 1440 minutes.\n"
                             "  resume                          End a pause.\n"
                             "\n"
                             "Exit status: 0 done, 1 Quenmira refused the command, 2 usage error,\n"
                             "3 no reply in time (Quenmira is not running, or its automation inbox is off).\n";

QString hintFor(const QString &code, const QString &folder)
{
    if (code == automationrefusal::agentAccessDisabledCode())
        return QStringLiteral("Turn on local agent access in Quenmira's Advanced Settings window, on the Automation tab.");
    if (code == automationrefusal::invalidTokenCode())
        return QStringLiteral("The token in %1/token did not match the one Quenmira uses; it is read again when "
                              "Quenmira starts.").arg(folder);
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        if (i > 0 && arg.size() > 1 && arg.at(0) == QLatin1Char('-') && (arg.at(1).isDigit() || arg.at(1) == QLatin1Char('.')))
            arg[0] = QChar(minusSign);
        arguments << arg;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmiractl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENMIRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives a running Quenmira through its automation inbox.\n\n")
                                     + QString::fromLatin1(commandSummary));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print Quenmira's reply as JSON."));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Seconds to wait for the reply (default 5)."),
                                           QStringLiteral("seconds"), QStringLiteral("5"));
    parser.addOption(jsonOption);
    parser.addOption(timeoutOption);
    commandlinehelp::addOptions(parser);
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see Commands)."),
                                 QStringLiteral("command [arguments]"));

    if (!parser.parse(arguments)) {
        printErr(parser.errorText());
        printErr(QStringLiteral("Try quenmiractl --help."));
        return usageError;
    }
    if (commandlinehelp::isRequested(parser)) {
        QTextStream(stdout) << commandlinehelp::text(parser, QStringLiteral("quenmiractl"));
        return done;
    }
    if (parser.isSet(versionOption)) {
        printOut(QStringLiteral("quenmiractl %1").arg(QCoreApplication::applicationVersion()));
        return done;
    }

    // The wait is counted in whole milliseconds: a shorter timeout would be no wait at all.
    const std::optional<double> timeoutSeconds = number(parser.value(timeoutOption), false);
    if (!timeoutSeconds || *timeoutSeconds < 0.001 || *timeoutSeconds > 86400) {
        printErr(QStringLiteral("The timeout is a number of seconds, from 0.001 to 86400 (one day)."));
        return usageError;
    }
    const Parsed parsed = requestFrom(parser.positionalArguments());
    if (!parsed.request) {
        printErr(parsed.usage);
        printErr(QStringLiteral("Try quenmiractl --help."));
        return usageError;
    }
    // The Quenmira of this display is meant: another display of the user may run its own.
    QuenmiraAutomationRequest request = *parsed.request;
    if (const QString display = qEnvironmentVariable("DISPLAY"); !display.isEmpty())
        request.display = display;
    AutomationInboxClient client;
    QObject::connect(&client, &AutomationInboxClient::finished, &app, &QCoreApplication::quit);
    client.send(request, std::chrono::milliseconds(std::llround(*timeoutSeconds * 1000)));
    if (!client.isFinished())
        app.exec();

    const AutomationInboxClient::Outcome &outcome = client.outcome();
    if (!outcome.replyText) {
        printErr(outcome.failureText);
        return noReply;
    }
    const bool json = parser.isSet(jsonOption);
    if (json)
        printOut(QString::fromUtf8(outcome.replyText->trimmed()));
    if (!outcome.reply) {
        printErr(QStringLiteral("Quenmira's reply cannot be read."));
        return refused;
    }
    if (outcome.reply->success) {
        if (!json)
            printOut(outcome.reply->text());
        return done;
    }
    if (!json)
        printErr(outcome.reply->text());
    const QString hint = hintFor(outcome.reply->error.value_or(QString()), client.folder());
    if (!hint.isEmpty())
        printErr(hint);
    return refused;
}
