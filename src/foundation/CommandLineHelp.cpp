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
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(helpAll);
}

bool isHelpArgument(QStringView argument)
{
    return argument == u"-h" || argument == u"-?" || argument == u"--help" || argument == u"--help-all";
}

bool isRequested(const QCommandLineParser &parser)
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(kHelpAll);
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
    const qsizetype options = help.lastIndexOf(QStringLiteral(" [options]"), lineEnd);
    if (help.startsWith(usage) && options >= usage.size())
        help.replace(usage.size(), options - usage.size(), programName);
    return help;
}

} // namespace quenmira::commandlinehelp
