#pragma once

#include <QLoggingCategory>

// The application's four log categories. Levels used: info and error (qCInfo / qCCritical).
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle)  // "ApplicationLifecycle"
Q_DECLARE_LOGGING_CATEGORY(lcCommands)   // "ApplicationCommands"
Q_DECLARE_LOGGING_CATEGORY(lcState)      // "ApplicationState"
Q_DECLARE_LOGGING_CATEGORY(lcDimming)    // "UniformDisplayDimming"
