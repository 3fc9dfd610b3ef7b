#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringView>

namespace quenmira {

// The help options that quenmira and quenmiractl share, and their help text.
//
// -h and --help are listed; --help-all, the name Qt programs usually take for a longer help, prints
// the same help and is not listed: Qt's own options (-platform, ...) can only be listed by a running
// GUI application, which needs a display, and help never does.
namespace commandlinehelp {

// Adds the help options to parser.
void addOptions(QCommandLineParser &parser);
// Whether one argument asks for help, for a program that answers before its parser can run:
// -h, -?, --help or --help-all.
bool isHelpArgument(QStringView argument);
// Whether the parsed command line asks for help.
bool isRequested(const QCommandLineParser &parser);
// The parser's help with the program's own name in "Usage:", whatever path it was started by and
// whether or not the application object exists yet.
QString text(const QCommandLineParser &parser, const QString &programName);

} // namespace commandlinehelp

} // namespace quenmira
