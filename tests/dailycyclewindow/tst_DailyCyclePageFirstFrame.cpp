// The daily-cycle page in Qt WebEngine (offscreen) draws its first frame from the state it was
// handed before its scripts ran: no frame shows the placeholders.

#include "dailycyclewindow/DailyCycleWebView.h"
#include "dailycyclewindow/PageScripts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

// A state as Quenmira sends it: on, paused, Manual mode, no tray, no light sensor.
const char *firstState = R"JSON({"ambientLight":{"available":false,"enabled":true,"lux":null,"sourceName":null,"status":"inactive"},
"automatic":{"effects":{"dimming":{"level":30,"time":21},"warmth":{"level":60,"time":21}},"effectsOffBy":7,"schedule":{"bedtime":23,"evening":19,"wake":7}},
"current":{"dimming":14,"warmth":53},"enabled":true,
"learning":{"enabled":false,"onboardingCompleted":false,"pending":false,"recordingAvailable":false},
"manual":{"effects":{"dimming":{"level":25,"time":20.5},"warmth":{"level":50,"time":21}},"effectsOffBy":6,"schedule":{"bedtime":23,"evening":19,"wake":7}},
"mode":"manual","suppression":"Paused \u00b7 10 min left","trayAvailable":false})JSON";

// Records, at every animation frame until the page has loaded, what the page shows (the Now
// column with where the room-light switch's knob stands, the Tonight explanation) once it shows
// anything but its background: the frames the page paints. Runs before any of the page's scripts.
const char *frameRecorder = R"JS(
window.__frames = [];
(function record() {
  const text = (id) => { const e = document.getElementById(id); return e ? e.textContent : null; };
  const knob = (id) => { const e = document.querySelector('#' + id + ' .knob'); return e ? getComputedStyle(e).transform : null; };
  if (document.getElementById('current-dimming') && getComputedStyle(document.body).visibility !== 'hidden')
    window.__frames.push([text('enabled-state'), text('current-warmth'), text('current-dimming'),
                          text('enabled-hint'), text('ambient-status'), knob('ambient-switch'),
                          text('tonight-explanation')].join('|'));
  if (document.readyState !== 'complete' || window.__frames.length < 2) requestAnimationFrame(record);
})();
)JS";

} // namespace

class TestDailyCyclePageFirstFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstFrameCarriesTheState_data()
    {
        QTest::addColumn<bool>("handedFirstState");
        QTest::addColumn<QString>("expectedFrame");
        QTest::newRow("handed the first state")
            << true
            << QStringLiteral("Paused \u00B7 10 min left|53%|14%|"
                              "Switch Quenmira on or off with the On switch in Advanced Settings, at the right end of the row "
                              "with \u201CDaily\u00A0Cycle\u2026\u201D.|"
                              "This computer has no light sensor.|"
                              // the switch is on (the stored setting): its knob stands right, never sliding there
                              "matrix(1, 0, 0, 1, 16, 0)|"
                              "The effects are off for now (Paused \u00B7 10 min left). Corrections can be recorded "
                              "once they are back.");
        // Without it the page can only wait for the push, showing its placeholders.
        QTest::newRow("not handed one") << false << QStringLiteral("\u2014|\u2013|\u2013|||none|");
    }

    void firstFrameCarriesTheState()
    {
        QFETCH(bool, handedFirstState);
        QFETCH(QString, expectedFrame);

        DailyCycleWebView view([](const QUrl &) {});
        QSignalSpy loaded(&view, &DailyCycleWebView::pageLoaded);
        QWebEngineScript recorder;
        recorder.setName(QStringLiteral("frame-recorder"));
        recorder.setInjectionPoint(QWebEngineScript::DocumentCreation);
        recorder.setWorldId(QWebEngineScript::MainWorld);
        recorder.setSourceCode(QString::fromUtf8(frameRecorder));
        view.view()->page()->scripts().insert(recorder);
        if (handedFirstState)
            view.setFirstState(QString::fromUtf8(QJsonDocument::fromJson(firstState).toJson(QJsonDocument::Compact)));
        view.resize(1000, 418);
        view.show();

        QVERIFY(loaded.wait(pageTimeoutMs) || loaded.size() > 0);
        QVERIFY(QTest::qWaitFor([&] { return js(view, QStringLiteral("window.__frames.length >= 2")).toBool(); },
                                pageTimeoutMs));
        const QStringList frames = js(view, QStringLiteral("window.__frames")).toStringList();
        QVERIFY(!frames.isEmpty());
        // Every frame painted while loading shows the same: the state, from the very first.
        for (const QString &frame : frames)
            QCOMPARE(frame, expectedFrame);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    TestDailyCyclePageFirstFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DailyCyclePageFirstFrame.moc"
