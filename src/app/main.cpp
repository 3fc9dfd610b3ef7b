#include "app/QuenmiraApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{if-critical}error: %{endif}%{message}"));
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(quenmira);
    QApplication::setApplicationName(QStringLiteral("Quenmira"));
    QApplication::setApplicationVersion(QStringLiteral(QUENMIRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quenmira"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quenmira.svg")));

    quenmira::QuenmiraApp app;
    return app.run();
}
