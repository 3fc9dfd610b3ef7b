// quenmiractl: the command-line client of Quenmira's automation inbox. It reads the command line
// into one request, has AutomationInboxClient deliver it and wait for the reply, and prints the reply.
// Exit status: 0 done, 1 refused by Quenmira, 2 usage error, 3 no reply in time.

#include "automation/AutomationCommand.h"
#include "automation/AutomationInboxClient.h"
#include "automation/QuenmiraAutomationError.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"
#include "foundation/CommandLineHelp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <chrono>
#include <cmath>

using namespace quenmira;

namespace {

// The numbers are what calling scripts see, and exitStatusSummary repeats them in words, so change
// both together. The enum is unscoped so that main can return its values as int.
enum ExitCode { done = 0, refused = 1, usageError = 2, noReply = 3 };

void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

// Standard output carries results only, while errors and hints go through printErr, so a script
// can capture the reply by itself.
void printOut(const QString &text)
{
    QTextStream(stdout) << text << Qt::endl;
}

const char *exitStatusSummary = "Exit status: 0 done, 1 Quenmira refused the command, 2 usage error,\n"
                                "3 no reply in time (Quenmira is not running, or its automation inbox is off).\n";

// Advice for the two refusals the user can cure. Every other code gives an empty string, for which
// main prints nothing.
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
        // The parser would take a negative number for an option, so its leading hyphen becomes
        // commandLineMinusSign: "-5" and "-.5" are changed, while "--json", "-h" and a lone "-"
        // stay as typed. The program name at index 0 is left alone.
        if (i > 0 && arg.size() > 1 && arg.at(0) == QLatin1Char('-') && (arg.at(1).isDigit() || arg.at(1) == QLatin1Char('.')))
            arg[0] = QChar(commandLineMinusSign);
        arguments << arg;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmiractl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENMIRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives a running Quenmira through its automation inbox.\n\n")
                                     + automationCommandsHelp() + QLatin1Char('\n')
                                     + QString::fromLatin1(exitStatusSummary));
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

    // parse() only reports a failure, whereas process() would exit by itself with status 1, which
    // here means refused. It is given the rewritten list, not the application's own arguments,
    // which still hold the plain hyphens.
    if (!parser.parse(arguments)) {
        printErr(parser.errorText());
        printErr(QStringLiteral("Try quenmiractl --help."));
        return usageError;
    }
    // Help and then version are answered before the timeout and the command are checked, so both
    // work without a command.
    if (commandlinehelp::isRequested(parser)) {
        QTextStream(stdout) << commandlinehelp::text(parser, QStringLiteral("quenmiractl"));
        return done;
    }
    if (parser.isSet(versionOption)) {
        printOut(QStringLiteral("quenmiractl %1").arg(QCoreApplication::applicationVersion()));
        return done;
    }

    // The wait is counted in whole milliseconds: a shorter timeout would be no wait at all.
    const std::optional<double> timeoutSeconds = commandLineNumber(parser.value(timeoutOption), false);
    // The default of "5" passes through this check too. The upper bound gives at most 86400000 ms.
    if (!timeoutSeconds || *timeoutSeconds < 0.001 || *timeoutSeconds > 86400) {
        printErr(QStringLiteral("The timeout is a number of seconds, from 0.001 to 86400 (one day)."));
        return usageError;
    }
    const AutomationCommandLine parsed = automationRequestFrom(parser.positionalArguments());
    // Without a request, usage holds the text to show, and nothing has been sent yet.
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
    // Rounded rather than cut off: 0.0016 s is 1.6 ms and becomes 2 ms, not 1.
    client.send(request, std::chrono::milliseconds(std::llround(*timeoutSeconds * 1000)));
    // send() may finish before the event loop runs. The quit() connected above would then have no
    // effect, and exec() would wait for a signal that has already passed.
    if (!client.isFinished())
        app.exec();

    const AutomationInboxClient::Outcome &outcome = client.outcome();
    // Three outcomes are told apart from here on: no reply text at all, text that could not be
    // read as a reply, and a reply that reports success or refusal.
    if (!outcome.replyText) {
        printErr(outcome.failureText);
        return noReply;
    }
    const bool json = parser.isSet(jsonOption);
    // The text is printed as received, before it is known to be readable, so a refusal or an
    // unreadable reply also reaches standard output. It is trimmed because printOut adds its own
    // line end.
    if (json)
        printOut(QString::fromUtf8(outcome.replyText->trimmed()));
    // An unreadable reply shares status 1 with a refusal, since status 3 is kept for no reply at
    // all.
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
    // The hint is given with --json as well. It goes to standard error, so the JSON stays intact.
    const QString hint = hintFor(outcome.reply->error.value_or(QString()), client.folder());
    if (!hint.isEmpty())
        printErr(hint);
    return refused;
}
