// The daily-cycle window's real program (offscreen) started by the real controller, with the
// coordinator, the settings store and the daily cycle here: the page's messages reach this process,
// and what is pushed from here is what the page shows. The page is read and clicked through
// Chromium's remote debugging, switched on in this test's environment only.

#include "settingswindows/dailycyclebridge/PageBridgeRig.h"

#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <csignal>

using namespace quenmira;
using namespace quenmira::test;

namespace {

constexpr int pageTimeoutMs = quenmira::testing::kStepTimeoutMs;

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The page of the window's process, through the debugging protocol: scripts evaluated there.
class RemotePage
{
public:
    // Finds the page among the debugging targets on the port and connects to it.
    bool open(quint16 port, QString *error)
    {
        QNetworkAccessManager network;
        QString socketUrl;
        // The list answers once the page's target exists.
        const bool found = QTest::qWaitFor([&] {
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
            if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, pageTimeoutMs))
                return false;
            const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
            reply->deleteLater();
            for (const QJsonValue &target : targets)
                if (target[QStringLiteral("url")].toString().contains(QStringLiteral("/web/index.html")))
                    socketUrl = target[QStringLiteral("webSocketDebuggerUrl")].toString();
            return !socketUrl.isEmpty();
        }, pageTimeoutMs);
        if (!found) {
            *error = QStringLiteral("no page among the debugging targets");
            return false;
        }
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
            if (reply.contains(QStringLiteral("id")))
                m_replies.insert(reply[QStringLiteral("id")].toInt(), reply);
        });
        m_socket.open(QUrl(socketUrl));
        if (!QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, pageTimeoutMs)) {
            *error = QStringLiteral("could not connect to %1: %2").arg(socketUrl, m_socket.errorString());
            return false;
        }
        return true;
    }

    // The value of the expression in the page.
    QVariant evaluate(const QString &expression)
    {
        const int id = ++m_lastId;
        const QJsonObject call{{QStringLiteral("id"), id},
                               {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
                               {QStringLiteral("params"), QJsonObject{{QStringLiteral("expression"), expression},
                                                                      {QStringLiteral("returnByValue"), true}}}};
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return m_replies.contains(id); }, pageTimeoutMs))
            return {};
        return m_replies.take(id)[QStringLiteral("result")][QStringLiteral("result")][QStringLiteral("value")].toVariant();
    }

private:
    QWebSocket m_socket;
    QHash<int, QJsonObject> m_replies;
    int m_lastId = 0;
};

} // namespace

class TestDailyCycleWindowProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePageInItsOwnProcessIsBridgedToTheCoordinatorHere()
    {
        PageBridgeRig rig;
        const quint16 port = freePort();
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(port));
        // As root the window's program turns Chromium's sandbox off itself.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        auto controller = std::make_unique<QuenmiraSettingsWindowController>(rig.state.get(), &rig.cycle, &rig.flow,
                                                                             nullptr, &rig.session);
        controller->program = testing::builtExecutable(QStringLiteral("quenmira-daily-cycle"));
        controller->show();
        QPointer<DailyCycleWebViewCoordinator> coordinator = controller->webCoordinator();
        const qint64 pid = controller->windowProcess()->processId();
        QVERIFY(pid > 0);

        // The page's "ready" comes to the coordinator here, which answers with the whole state.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator && coordinator->isReady(), pageTimeoutMs);
        RemotePage page;
        QString error;
        QVERIFY2(page.open(port, &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.getElementById('enabled-state').textContent")),
                                  QVariant(QStringLiteral("On")), pageTimeoutMs);
        QCOMPARE(page.evaluate(QStringLiteral("document.getElementById('mode-manual').getAttribute('aria-checked')")),
                 QVariant(QStringLiteral("true")));

        // A change of the store here is pushed through the process into the page.
        rig.state->setComfortMode(ComfortMode::automatic);
        QTRY_COMPARE_WITH_TIMEOUT(
            page.evaluate(QStringLiteral("document.getElementById('mode-automatic').getAttribute('aria-checked')")),
            QVariant(QStringLiteral("true")), pageTimeoutMs);

        // A click in the page is stored here.
        page.evaluate(QStringLiteral("document.getElementById('mode-manual').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.reloadedState()->comfortSettings().mode, ComfortMode::manual, pageTimeoutMs);

        // Quitting closes the process's input: it ends, and its window with it.
        controller.reset();
        QVERIFY(!coordinator);
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }
};

QTEST_MAIN(TestDailyCycleWindowProcess)
#include "tst_DailyCycleWindowProcess.moc"
