/*
 * Defines the categories with info as the default threshold, which leaves debug messages off.
 */
#include "foundation/Logging.h"

Q_LOGGING_CATEGORY(lcLifecycle, "ApplicationLifecycle", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCommands, "ApplicationCommands", QtInfoMsg)
Q_LOGGING_CATEGORY(lcState, "ApplicationState", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDimming, "UniformDisplayDimming", QtInfoMsg)
