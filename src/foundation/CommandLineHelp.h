#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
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
// The arguments without the options that a Qt GUI application takes for itself (-platform xcb,
// -style=fusion, --reverse, ...), so that a program can check the rest before its application
// object, which needs a display, exists. The first argument (the program) is kept.
QStringList withoutQtGuiOptions(const QStringList &arguments);
// The parser's help with the program's own name in "Usage:", whatever path it was started by and
// whether or not the application object exists yet.
QString text(const QCommandLineParser &parser, const QString &programName);

} // namespace commandlinehelp

} // namespace quenmira
