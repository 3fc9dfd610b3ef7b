#pragma once

#include "automation/QuenmiraAutomationRequest.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quenmira {

// One command of quenmiractl: the operation it asks for, how it is typed, what its help says, what
// the automation tab lists for it, and how its arguments fill the request. The command line, the
// help and the tab all read the one table, automationCommands().
struct AutomationCommand {
    QuenmiraAutomationOperation operation;
    // The words that start it ("on", "off"); each may fill the request its own way.
    QStringList names;
    // Its arguments as the help shows them ("warmth|dimming PERCENT"); the words that follow the
    // name are exactly as many as these.
    QString arguments;
    QString help;
    // The actions the automation tab lists for it; none where an earlier row's already cover it.
    QStringList actions;
    // Fills the request of the operation from the words typed (the name first, then the arguments,
    // their number already checked); returns why they cannot be used, empty when they can.
    QString (*fill)(const QStringList &words, QuenmiraAutomationRequest &request);

    int argumentCount() const;
};

const std::vector<AutomationCommand> &automationCommands();

// The request of a command line (its words after the options), or why it is not understood.
struct AutomationCommandLine {
    std::optional<QuenmiraAutomationRequest> request;
    QString usage;
};
AutomationCommandLine automationRequestFrom(const QStringList &words);

// The "Commands:" part of quenmiractl's help: one line per command.
QString automationCommandsHelp();
// The automation tab's list of actions: "Status · On / Off · …".
QString automationActionsLine();

// A leading minus in a value ("adjust dimming -10") would be read as an option: the command line
// carries it as U+2212 through the option parser, and the numbers below read it as '-' again.
inline constexpr char16_t commandLineMinusSign = u'\u2212';

// A plain decimal number: at most one sign, then digits with an optional fraction ("35", "+10",
// "-5", "2.5", ".5", "5."), and where allowPercentSign says so one '%' at the end. Anything else
// (two signs, spaces, hexadecimal, exponents, group separators, "inf") is refused.
std::optional<double> commandLineNumber(const QString &argument, bool allowPercentSign);

} // namespace quenmira
