/*
 * Handles help requests in two stages: on raw arguments, before an application object exists, and
 * on a parser that has been through addOptions(). Arguments can first be stripped of the options
 * Qt's GUI classes consume, so that the parser does not meet them as unknown. The help text is
 * then taken from the parser and its usage line rewritten.
 */
#include "foundation/CommandLineHelp.h"

namespace quenmira::commandlinehelp {

namespace {
const QString kHelpAll = QStringLiteral("help-all");
}

void addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options.")));
    QCommandLineOption helpAll(kHelpAll);
    // The parser still accepts a hidden option; it is just left out of the help listing.
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(helpAll);
}

bool isHelpArgument(QStringView argument)
{
    return argument == u"-h" || argument == u"-?" || argument == u"--help" || argument == u"--help-all";
}

bool isRequested(const QCommandLineParser &parser)
{
    // Asking for "help" also covers -h, since both are names of one option. The parser must have
    // parsed its arguments before this.
    return parser.isSet(QStringLiteral("help")) || parser.isSet(kHelpAll);
}

// Walks the arguments once, copying those to keep: "app -platform xcb --sync --foo" becomes "app
// --foo".
QStringList withoutQtGuiOptions(const QStringList &arguments)
{
    // QGuiApplication's, QApplication's and the X11 platform's; each also written with two dashes.
    static const QStringList withValue{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),   QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowtitle"),
        QStringLiteral("qwindowicon"), QStringLiteral("geometry"),       QStringLiteral("title"),
        QStringLiteral("icon"),     QStringLiteral("session"),            QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("display"),         QStringLiteral("name"),
        QStringLiteral("visual")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("testability"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"),  QStringLiteral("dograb"),      QStringLiteral("sync")};
    // Options dropped when written as name=value. Others keep that form: -style=fusion goes,
    // --platform=xcb stays.
    static const QStringList joined{QStringLiteral("qmljsdebugger"), QStringLiteral("style"), QStringLiteral("stylesheet"),
                                    QStringLiteral("session")};
    QStringList kept;
    bool optionsEnded = false; // after "--" every argument is the program's
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Once set, this stays set, and the "--" itself is kept too. Index 0 is excluded because
        // it is the program.
        optionsEnded = optionsEnded || (i > 0 && argument == QLatin1String("--"));
        if (i == 0 || optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
            kept << argument;
            continue;
        }
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // For "style=fusion" the name before the sign is "style". With the sign at position 0
        // there is no name, and the argument ends up kept.
        if (equals > 0 ? joined.contains(name.left(equals)) : flags.contains(name))
            continue;
        // An option that lacks its value because it is the last argument is kept, so the program's
        // own parser can report it.
        if (equals < 0 && withValue.contains(name) && i + 1 < arguments.size()) {
            ++i; // and its value
            continue;
        }
        kept << argument;
    }
    return kept;
}

QString text(const QCommandLineParser &parser, const QString &programName)
{
    // Qt's first line is "Usage: <how the program was started> [options] ...": the part between
    // the two is replaced.
    QString help = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        lineEnd = help.size();
    // Searches backwards from the end of the first line, so the same text inside the program's
    // path is not mistaken for the real one.
    const qsizetype options = help.lastIndexOf(QStringLiteral(" [options]"), lineEnd);
    // For "Usage: ./build/foo [options]" the prefix is 7 long and the match is at 18, so 11
    // characters are replaced. A first line of another shape is left unchanged.
    if (help.startsWith(usage) && options >= usage.size())
        help.replace(usage.size(), options - usage.size(), programName);
    return help;
}

} // namespace quenmira::commandlinehelp
