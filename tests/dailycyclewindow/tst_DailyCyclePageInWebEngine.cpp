// The real daily-cycle page in Qt WebEngine (offscreen), with the real coordinator, the settings
// store on a temporary file and the daily cycle on a recording engine.

#include "settingswindows/PageBridgeRig.h"

#include "dailycyclewindow/DailyCycleWebView.h"
#include "dailycyclewindow/QuenmiraSettingsWindow.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace quenmira;
using namespace quenmira::test;
using namespace std::chrono_literals;

namespace {

constexpr int pageTimeoutMs = 20000;

// Runs a script in the page and waits for its result.
QVariant js(DailyCycleWebView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.view()->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, pageTimeoutMs))
        qWarning("script did not finish: %s", qPrintable(script.left(80)));
    return result;
}

QString text(DailyCycleWebView &view, const char *id)
{
    return js(view, QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id))).toString();
}

// The page open on the rig, with its first full state drawn.
struct OpenPage
{
    explicit OpenPage(PageBridgeRig &rig, const QUrl &url = DailyCycleWebView::defaultPageUrl())
        : view(rig.coordinator.get(), [this](const QUrl &u) { opened << u; }, url)
    {
        view.resize(1000, 418);
        view.show();
    }
    bool drawn()
    {
        return QTest::qWaitFor([this] {
            return js(view, QStringLiteral("!!document.getElementById('enabled-state') && "
                                           "!document.body.classList.contains('waiting')")).toBool();
        }, pageTimeoutMs);
    }

    QList<QUrl> opened;
    DailyCycleWebView view;
};

// Drags a chart handle by (dx, dy) pixels with pointer events; returns the handle's text after.
const char *dragScript = R"JS(
(() => {
  const handle = document.querySelector('[data-handle="%1"]');
  const r = handle.querySelector('circle.dot').getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const at = (cx, cy) => ({ bubbles: true, cancelable: true, pointerId: 7, button: 0, buttons: 1,
                            clientX: cx, clientY: cy, isPrimary: true, pointerType: 'mouse' });
  handle.dispatchEvent(new PointerEvent('pointerdown', at(x, y)));
  document.getElementById('chart').dispatchEvent(new PointerEvent('pointermove', at(x + %2 / 2, y + %3 / 2)));
  document.getElementById('chart').dispatchEvent(new PointerEvent('pointermove', at(x + %2, y + %3)));
  window.dispatchEvent(new PointerEvent('pointerup', at(x + %2, y + %3)));
  return document.querySelector('[data-handle="%1"]').getAttribute('aria-valuetext');
})())JS";

} // namespace

class TestDailyCyclePageInWebEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheStateItWasSent()
    {
        PageBridgeRig rig;
        OpenPage page(rig);
        QVERIFY(page.drawn());
        QVERIFY(rig.coordinator->isReady());
        QCOMPARE(text(page.view, "enabled-state"), QStringLiteral("On"));
        QCOMPARE(js(page.view, QStringLiteral("document.getElementById('mode-manual').getAttribute('aria-checked')")),
                 QVariant(QStringLiteral("true")));
        const ComfortLevel level = rig.cycle.snapshot().currentLevel;
        QTRY_COMPARE_WITH_TIMEOUT(text(page.view, "current-warmth"),
                                  QStringLiteral("%1%").arg(qRound(level.warmth * 100)), pageTimeoutMs);
        QCOMPARE(text(page.view, "current-dimming"), QStringLiteral("%1%").arg(qRound(level.strength * 100)));
        // The chart tells its schedule in words too.
        QVERIFY(text(page.view, "chart-summary").contains(QStringLiteral("the evening starts at 19:00")));
        // Tonight's corrections are not on offer in Manual mode.
        QCOMPARE(js(page.view, QStringLiteral("document.getElementById('tonight-active').hidden")), QVariant(true));
    }

    void draggingAManualHandleStoresTheProfileAndReachesTheDisplays()
    {
        PageBridgeRig rig;
        OpenPage page(rig);
        QVERIFY(page.drawn());
        const DailyCycleSettings before = rig.state->comfortSettings();
        const ComfortLevel shownBefore = rig.engine.currentLevel();

        const QString after = js(page.view, QString::fromLatin1(dragScript).arg(QStringLiteral("warmth")).arg(-60).arg(-40)).toString();
        QVERIFY2(after.startsWith(QStringLiteral("Warmth full at ")), qPrintable(after));
        QTRY_VERIFY_WITH_TIMEOUT(rig.state->comfortSettings() != before, pageTimeoutMs);

        // What the page shows is what was stored, and the displays took it at once.
        const DailyCycleSettings stored = rig.reloadedState()->comfortSettings();
        const int fullBy = stored.warmth.eveningStartMinutes + stored.warmth.rampUpDurationMinutes;
        const QString expected = QStringLiteral("Warmth full at %1:%2, %3%")
                                     .arg(fullBy / 60 % 24, 2, 10, QLatin1Char('0'))
                                     .arg(fullBy % 60, 2, 10, QLatin1Char('0'))
                                     .arg(qRound(stored.warmth.nightStrength * 100));
        QCOMPARE(after, expected);
        QVERIFY(stored.warmth.nightStrength > before.warmth.nightStrength);
        QVERIFY(stored.warmth.rampUpDurationMinutes < before.warmth.rampUpDurationMinutes);
        QCOMPARE(stored.dimming, before.dimming);
        QVERIFY(!rig.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.currentLevel(), rig.cycle.snapshot().targetLevel);
        QVERIFY(rig.engine.currentLevel().warmth > shownBefore.warmth);
    }

    void modeRoomLightAndLearningSwitchesAreStored()
    {
        PageBridgeRig rig;
        OpenPage page(rig);
        QVERIFY(page.drawn());

        js(page.view, QStringLiteral("document.getElementById('mode-automatic').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.reloadedState()->comfortSettings().mode, ComfortMode::automatic, pageTimeoutMs);

        js(page.view, QStringLiteral("document.getElementById('ambient-switch').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.reloadedState()->ambientLightSettings().isEnabled, pageTimeoutMs);

        // The first switch-on explains Learning before it starts.
        js(page.view, QStringLiteral("document.getElementById('learning-switch').click()"));
        QCOMPARE(js(page.view, QStringLiteral("document.getElementById('onboarding').hidden")), QVariant(false));
        QVERIFY(!rig.state->isLearningEnabled());
        js(page.view, QStringLiteral("document.getElementById('onboarding-start').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.reloadedState()->isLearningEnabled(), pageTimeoutMs);
        QVERIFY(rig.reloadedState()->hasCompletedLearningOnboarding());
        QVERIFY(rig.cycle.learningEnabled());
    }

    void aRefusedEditIsRedrawnFromTheStore()
    {
        PageBridgeRig rig;
        OpenPage page(rig);
        QVERIFY(page.drawn());
        // The page shows a wake time of 03:00 of its own and posts it; the store refuses the
        // 4-hour night and the next full state brings 07:00 back.
        js(page.view, QStringLiteral(R"JS(
            document.getElementById('chart-summary').textContent = 'edited';
            window.webkit.messageHandlers.quenmira.postMessage({ type: 'setManualProfile', profile: {
              schedule: { wake: 27, evening: 19, bedtime: 23 },
              effects: { warmth: { time: 21, level: 40 }, dimming: { time: 21, level: 40 } } } });
        )JS"));
        QTRY_VERIFY_WITH_TIMEOUT(text(page.view, "chart-summary").contains(QStringLiteral("wake time 07:00")), pageTimeoutMs);
        QCOMPARE(rig.state->comfortSettings().wakeTimeMinutes, 7 * 60);
    }

    void aLearningCorrectionPreviewsCommitsAndConfirms()
    {
        PageBridgeRig rig(ComfortMode::automatic, /*learning*/ true);
        rig.state->setLearningEnabled(true, true);
        OpenPage page(rig);
        QVERIFY(page.drawn());
        QCOMPARE(js(page.view, QStringLiteral("document.getElementById('tonight-active').hidden")), QVariant(false));

        js(page.view, QStringLiteral(R"JS(
            const s = document.getElementById('tonight-warmth');
            s.value = 90;
            s.dispatchEvent(new Event('input', { bubbles: true }));
            s.dispatchEvent(new Event('change', { bubbles: true }));
        )JS"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.pendingAdjustment().has_value(), pageTimeoutMs);
        QCOMPARE(rig.session.pendingAdjustment()->level.warmth, 0.9);
        QCOMPARE(rig.engine.currentLevel().warmth, 0.9); // previewed on the displays
        QTRY_COMPARE_WITH_TIMEOUT(js(page.view, QStringLiteral("document.getElementById('pending-badge').hidden")),
                                  QVariant(false), pageTimeoutMs);

        js(page.view, QStringLiteral("document.getElementById('save-now').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.reloadedState()->learningExamples().size(), 1, pageTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(js(page.view, QStringLiteral("document.getElementById('confirmation').hidden")),
                                  QVariant(false), pageTimeoutMs);
        QCOMPARE(text(page.view, "confirmation-title"), QStringLiteral("Learning quickly"));
        QVERIFY(!rig.cycle.previewLevel());
    }

    void webLinksLeaveAndOtherNavigationsAreRefused()
    {
        PageBridgeRig rig;
        OpenPage page(rig);
        QVERIFY(page.drawn());
        js(page.view, QStringLiteral("location.href = 'HTTPS://example.org/help'"));
        QTRY_COMPARE_WITH_TIMEOUT(page.opened.size(), 1, pageTimeoutMs);
        QCOMPARE(page.opened.first(), QUrl(QStringLiteral("https://example.org/help")));
        js(page.view, QStringLiteral("location.href = 'file:///etc/hostname'"));
        QTest::qWait(300);
        QCOMPARE(page.view.view()->url().path(), QStringLiteral("/web/index.html"));
        QCOMPARE(page.opened.size(), 1);
    }

    void aMissingPageShowsTheFallback()
    {
        PageBridgeRig rig;
        OpenPage page(rig, QUrl(QStringLiteral("qrc:/web/missing.html")));
        QVERIFY(page.view.showsFallback());
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isReady(), pageTimeoutMs);
        QCOMPARE(js(page.view, QStringLiteral("document.body.textContent")).toString(),
                 QStringLiteral("Daily Cycle resource is unavailable."));
        // The pushes find no bridge object and do no harm.
        rig.cycle.setPreviewLevel(ComfortLevel{0.2, 0.2});
        QTest::qWait(100);
        QCOMPARE(js(page.view, QStringLiteral("typeof window.QuenmiraNative")).toString(), QStringLiteral("undefined"));
    }

    void theWindowShowsThePageAtAFixedSizeAndSaysWhereItWasWhenItCloses()
    {
        PageBridgeRig rig;
        QuenmiraSettingsWindow window([](const QUrl &) {}, DailyCycleWebView::defaultPageUrl(), std::nullopt,
                                      rig.coordinator.get());
        QSignalSpy closing(&window, &QuenmiraSettingsWindow::closing);
        window.showOnTargetScreen();
        window.showOnTargetScreen(); // again while open: the same window, placed again
        QCOMPARE(window.windowTitle(), QStringLiteral("Quenmira Settings"));
        QVERIFY(window.width() <= 1000 && window.height() <= 418);
        QCOMPARE(window.minimumSize(), window.maximumSize()); // not resizable
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isReady(), pageTimeoutMs);
        QVERIFY(rig.coordinator->lastConfigurationSignature()); // the page got its state

        const QRect frame = window.frameGeometry();
        window.close();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(closing.first().first().toRect(), frame);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    TestDailyCyclePageInWebEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DailyCyclePageInWebEngine.moc"
