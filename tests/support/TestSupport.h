#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quenmira::testing {

// A private Xvfb server for one test: started with -displayfd (so it picks a free display) and
// -noreset (so gamma ramps survive clients disconnecting); killed when the object goes away.
class XvfbServer
{
public:
    // screens: one "WxHxD" entry per screen, e.g. {"800x600x24", "1024x768x24"}.
    explicit XvfbServer(const QStringList &screens = {QStringLiteral("800x600x24"), QStringLiteral("1024x768x24")});
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Ends the server and starts a new one on the same display number (as when an X server dies
    // and the next one starts); false, with the reason in error(), when that could not be done.
    bool restart();

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N", or empty when the server did not start.
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    void start(const QString &display);

    QStringList m_screens;
    QProcess m_process;
    QString m_display;
    QString m_error;
};

// The environment of a quenmira process under test: this process's environment with the X display
// and a home of its own (settings under home/config, runtime files in home).
QProcessEnvironment applicationEnvironment(const QString &display, const QTemporaryDir &home);

// The preloaded library of the faketime package, or empty when it is not installed.
QString fakeTimeLibrary();

// Absolute path of a built executable (from QUENMIRA_BINARY_DIR, set by ctest).
QString builtExecutable(const QString &name);

} // namespace quenmira::testing
