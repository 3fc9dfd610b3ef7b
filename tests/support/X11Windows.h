#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace quenmira::testing {

// Asks the window on the X display to close, as a window manager's close button does
// (WM_DELETE_WINDOW). False when the display cannot be opened or the event not sent.
bool requestClose(const QString &display, unsigned long window);

// openbox on the X display that env's DISPLAY names, stopped with the object (and with the test
// process). It counts as ready
// once it manages a probe window of its own: it says it is the window manager before it handles
// maps, and a window mapped in between can stay unmanaged for good.
class Openbox
{
public:
    explicit Openbox(const QProcessEnvironment &env, int timeoutMs = kStepTimeoutMs);
    ~Openbox();
    Openbox(const Openbox &) = delete;
    Openbox &operator=(const Openbox &) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    ChildProcess m_process;
    QString m_error;
};

} // namespace quenmira::testing
