// The real daily-cycle page in Qt WebEngine (offscreen), with the real coordinator, the settings
// store on a temporary file and the daily cycle on a recording engine.

#include "settingswindows/dailycyclebridge/PageBridgeRig.h"

#include "dailycyclewindow/DailyCycleWebView.h"
#include "dailycyclewindow/PageScripts.h"
#include "dailycyclewindow/QuenmiraSettingsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonValue>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

using namespace quenmira;
using namespace quenmira::testing;
using namespace quenmira::test;
using namespace std::chrono_literals;

namespace {

QString text(DailyCycleWebView &view, const char *id)
{
    return js(view, QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id))).toString();
}

// Whether the element takes up room on screen and is not invisible.
bool visible(DailyCycleWebView &view, const char *id)
{
    return js(view, QStringLiteral("(e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden')"
                                   "(document.getElementById('%1'))")
                        .arg(QLatin1String(id)))
        .toBool();
}

// The Tonight sliders' values, "warmth dimming".
QString sliders(DailyCycleWebView &view)
{
    return js(view, QStringLiteral("document.getElementById('tonight-warmth').value + ' ' + "
                                   "document.getElementById('tonight-dimming').value"))
        .toString();
}

// One WebEngine view for every case that needs only the page: its profile and renderer start once
// instead of once a case. Each case binds it to its own rig and loads the page anew (see OpenPage).
struct SharedView
{
    SharedView() : view([this](const QUrl &u) { opened << u; })
    {
        view.resize(1000, 418);
        view.show();
    }

    DailyCycleWebView view;
    QList<QUrl> opened; // the links the page asked to open
};

// The shared view bound to the rig's coordinator the way the bridged view is (its loading and
// messages go to the coordinator, the coordinator's pushes run in it), with the page loaded anew:
// nothing of an earlier case is left in the document, the page's scripts or the links it opened.
// The binding ends with this object.
struct OpenPage
{
    OpenPage(SharedView &shared, PageBridgeRig &rig)
        : view(shared.view), opened(shared.opened), m_coordinator(rig.coordinator.get())
    {
        opened.clear();
        view.view()->page()->scripts().clear();
        m_connections << QObject::connect(&view, &DailyCycleWebView::pageLoaded, m_coordinator,
                                          &DailyCycleWebViewCoordinator::pageDidFinishLoading);
        m_connections << QObject::connect(&view, &DailyCycleWebView::messagePosted, m_coordinator, [this](const QJsonValue &body) {
            m_coordinator->receiveScriptMessage(DailyCycleWebViewCoordinator::messageHandlerName(), body);
        });
        m_coordinator->setScriptSink(&view);
        // The same address, so the same theme, as the view loaded first.
        view.view()->reload();
    }
    ~OpenPage()
    {
        for (const QMetaObject::Connection &c : std::as_const(m_connections))
            QObject::disconnect(c);
        if (m_coordinator)
            m_coordinator->setScriptSink(nullptr);
    }
    OpenPage(const OpenPage &) = delete;
    OpenPage &operator=(const OpenPage &) = delete;

    // The new document has loaded and drawn its first full state.
    bool drawn()
    {
        return QTest::qWaitFor([this] {
            return m_loaded.size() > 0
                && js(view, QStringLiteral("!!document.getElementById('enabled-state') && "
                                           "!document.body.classList.contains('waiting')")).toBool();
        }, pageTimeoutMs);
    }
    // Loads the page again with a script that runs before any of its own, and waits for it drawn.
    bool reloadedWith(const QString &source)
    {
        QWebEngineScript script;
        script.setName(QStringLiteral("test"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(source + QStringLiteral("\nwindow.__testScript = true;"));
        view.view()->page()->scripts().insert(script);
        view.view()->reload();
        return QTest::qWaitFor([this] {
            return js(view, QStringLiteral("!!window.__testScript && !!document.getElementById('enabled-state') && "
                                           "!document.body.classList.contains('waiting')")).toBool();
        }, pageTimeoutMs);
    }

    DailyCycleWebView &view;
    QList<QUrl> &opened;

private:
    QPointer<DailyCycleWebViewCoordinator> m_coordinator;
    // Before the reload, so the finish of the earlier document's load is never taken for this one.
    QSignalSpy m_loaded{&view, &DailyCycleWebView::pageLoaded};
    QList<QMetaObject::Connection> m_connections;
};

// The application's palette for one test, restored after.
struct PaletteScope
{
    explicit PaletteScope(const QPalette &palette) : saved(QApplication::palette()) { QApplication::setPalette(palette); }
    ~PaletteScope() { QApplication::setPalette(saved); }
    QPalette saved;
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

// The texts of the day column that are on screen: the title, the legend's items and the chart's
// labels (hour, level and marker labels), each with its box; and what of them is cut off by the
// column's edges or overprints another. Empty when every text stands whole and apart.
const char *dayLabelsScript = R"JS(
(() => {
  const column = document.querySelector('.column.day');
  const inner = column.getBoundingClientRect();
  const texts = [];
  const add = (text, r) => {
    if (r.width > 0 && r.height > 0) texts.push({ text, left: r.left, right: r.right, top: r.top, bottom: r.bottom });
  };
  // HTML text by its words' boxes, SVG text by its elements'.
  const walker = document.createTreeWalker(column.querySelector('.day-header'), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const words = node.textContent.trim();
    if (!words) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    add(words, range.getBoundingClientRect());
  }
  for (const e of column.querySelectorAll('#chart text')) add(e.textContent, e.getBoundingClientRect());
  const box = (t) => `"${t.text}" [${Math.round(t.left)}..${Math.round(t.right)} x ${Math.round(t.top)}..${Math.round(t.bottom)}]`;
  const faults = [];
  const slack = 0.5;
  for (const t of texts)
    if (t.left < inner.left - slack || t.right > inner.right + slack || t.top < inner.top - slack || t.bottom > inner.bottom + slack)
      faults.push(`${box(t)} is cut off by the column [${Math.round(inner.left)}..${Math.round(inner.right)}]`);
  for (let i = 0; i < texts.length; ++i)
    for (let j = i + 1; j < texts.length; ++j) {
      const a = texts[i], b = texts[j];
      if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > slack && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > slack)
        faults.push(`${box(a)} overprints ${box(b)}`);
    }
  const hours = [...column.querySelectorAll('#chart text.tick')].map((e) => e.textContent).filter((t) => t.includes(':'));
  const markers = [...column.querySelectorAll('#chart text.marker-label')].map((e) => e.textContent);
  const viewBox = document.getElementById('chart').viewBox.baseVal;
  const chartBox = document.getElementById('chart-box').getBoundingClientRect();
  const drawn = Math.abs(viewBox.width - Math.max(120, chartBox.width)) < 0.5 && Math.abs(viewBox.height - Math.max(80, chartBox.height)) < 0.5;
  return { faults, hours, markers, drawn, width: window.innerWidth, height: window.innerHeight };
})()
)JS";

} // namespace

class TestDailyCyclePageInWebEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<SharedView> shared;

private Q_SLOTS:
    void initTestCase()
    {
        shared = std::make_unique<SharedView>();
        QSignalSpy loaded(&shared->view, &DailyCycleWebView::pageLoaded);
        QVERIFY(loaded.wait(pageTimeoutMs));
    }
    void cleanupTestCase() { shared.reset(); }

    void showsTheStateItWasSent()
    {
        PageBridgeRig rig;
        OpenPage page(*shared, rig);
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
        OpenPage page(*shared, rig);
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
        OpenPage page(*shared, rig);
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
        OpenPage page(*shared, rig);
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
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        QCOMPARE(js(page.view, QStringLiteral("document.getElementById('tonight-active').hidden")), QVariant(false));
        QVERIFY(!visible(page.view, "confirmation")); // no card, not even an empty one, before a correction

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
        QVERIFY(visible(page.view, "confirmation"));
        QCOMPARE(text(page.view, "confirmation-title"), QStringLiteral("Learning quickly"));
        QVERIFY(!rig.cycle.previewLevel());
    }

    void hiddenMeansHiddenForEveryElement()
    {
        PageBridgeRig rig(ComfortMode::automatic, /*learning*/ true);
        rig.state->setLearningEnabled(true, true);
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        // Whatever display its style gives an element, the attribute takes it off the screen.
        const QStringList shown = js(page.view, QStringLiteral(R"JS(
            [...document.querySelectorAll('body *')].filter((e) => {
              const had = e.hasAttribute('hidden');
              e.setAttribute('hidden', '');
              const display = getComputedStyle(e).display;
              if (!had) e.removeAttribute('hidden');
              return display !== 'none';
            }).map((e) => e.id || `${e.tagName}.${e.getAttribute('class')}`)
        )JS")).toStringList();
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QStringLiteral(", "))));
    }

    void tonightOffersCorrectionsOnlyWhileTheyCanBeRecorded_data()
    {
        QTest::addColumn<bool>("learning");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("corrections");
        QTest::addColumn<bool>("turnOnLearning");
        QTest::newRow("Learning and Quenmira on") << true << true << true << false;
        QTest::newRow("Learning off") << false << true << false << true;
        QTest::newRow("Quenmira off") << true << false << false << false;
    }
    void tonightOffersCorrectionsOnlyWhileTheyCanBeRecorded()
    {
        QFETCH(bool, learning);
        QFETCH(bool, enabled);
        QFETCH(bool, corrections);
        QFETCH(bool, turnOnLearning);
        // Automatic mode at 23:00: the evening, when a correction can be recorded.
        PageBridgeRig rig(ComfortMode::automatic, learning);
        if (learning)
            rig.state->setLearningEnabled(true, true);
        rig.state->setEnabled(enabled);
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        QVERIFY(rig.configurationText().contains(QStringLiteral("\"recordingAvailable\":true")));
        for (const char *id : {"tonight-warmth", "tonight-dimming", "save-now", "preview-max"})
            QVERIFY2(visible(page.view, id) == corrections, id);
        QCOMPARE(visible(page.view, "tonight-idle"), !corrections);
        QCOMPARE(visible(page.view, "tonight-learning-on"), turnOnLearning);
    }

    void tonightTurnsLearningOn_data()
    {
        QTest::addColumn<bool>("explained");
        QTest::newRow("the first time, explained first") << false;
        QTest::newRow("explained before") << true;
    }
    void tonightTurnsLearningOn()
    {
        QFETCH(bool, explained);
        PageBridgeRig rig(ComfortMode::automatic, false);
        if (explained)
            rig.state->setLearningEnabled(false, true);
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        js(page.view, QStringLiteral("document.getElementById('tonight-learning-on').click()"));
        QCOMPARE(visible(page.view, "onboarding"), !explained);
        if (!explained) {
            QVERIFY(!rig.state->isLearningEnabled());
            js(page.view, QStringLiteral("document.getElementById('onboarding-start').click()"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.reloadedState()->isLearningEnabled(), pageTimeoutMs);
        QVERIFY(rig.reloadedState()->hasCompletedLearningOnboarding());
        // The state pushed back offers tonight's corrections.
        QTRY_VERIFY_WITH_TIMEOUT(visible(page.view, "tonight-warmth"), pageTimeoutMs);
        QVERIFY(!visible(page.view, "tonight-learning-on"));
    }

    void everyPushRedrawsTheTonightSliders()
    {
        PageBridgeRig rig(ComfortMode::manual, /*learning*/ true);
        rig.state->setLearningEnabled(true, true);
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        QCOMPARE(sliders(page.view), QStringLiteral("40 40"));

        // To Automatic: the page keeps its own mode and hears only the levels of the fade after.
        js(page.view, QStringLiteral("document.getElementById('mode-automatic').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->comfortSettings().mode, ComfortMode::automatic, pageTimeoutMs);
        rig.scheduler.advance(std::chrono::milliseconds(2100));
        const ComfortLevel level = rig.engine.currentLevel();
        const int warmth = qRound(level.warmth * 100), dimming = qRound(level.strength * 100);
        QVERIFY(warmth != 40 || dimming != 40);
        QTRY_COMPARE_WITH_TIMEOUT(sliders(page.view), QStringLiteral("%1 %2").arg(warmth).arg(dimming), pageTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(page.view, "current-warmth"), QStringLiteral("%1%").arg(warmth), pageTimeoutMs);
        QCOMPARE(text(page.view, "current-dimming"), QStringLiteral("%1%").arg(dimming));
    }

    void effectHandlesSitAtTheirTimesAndBothCanBeGrabbed()
    {
        PageBridgeRig rig; // Manual: warmth and dimming both full at 21:00 at 40 %
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        const QVariantMap at = js(page.view, QStringLiteral(R"JS(
            (() => {
              // 04:00 and 28:00 are the first and last hour lines.
              const hourLines = [...document.querySelectorAll('#chart line.grid')].filter((l) => l.getAttribute('x1') === l.getAttribute('x2'));
              const x0 = +hourLines[0].getAttribute('x1'), x1 = +hourLines[hourLines.length - 1].getAttribute('x1');
              const dot = (key) => document.querySelector(`[data-handle="${key}"] circle.dot`);
              const offset = (key) => {
                const hours = +document.querySelector(`[data-handle="${key}"]`).getAttribute('aria-valuenow');
                return +dot(key).getAttribute('cx') - (x0 + (hours - 4) / 24 * (x1 - x0));
              };
              // What a pointer finds at the spot the two share, and just above it.
              const r = dot('dimming').getBoundingClientRect();
              const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
              const under = (x, y) => document.elementFromPoint(x, y)?.closest('[data-handle]')?.dataset.handle ?? '';
              return { warmth: offset('warmth'), dimming: offset('dimming'), centre: under(cx, cy), ring: under(cx, cy - 9) };
            })()
        )JS")).toMap();
        for (const QString &handle : {QStringLiteral("warmth"), QStringLiteral("dimming")})
            QVERIFY2(qAbs(at.value(handle).toDouble()) < 0.5,
                     qPrintable(handle + QStringLiteral(" is off by ") + at.value(handle).toString()));
        QCOMPARE(at.value(QStringLiteral("centre")).toString(), QStringLiteral("dimming"));
        QCOMPARE(at.value(QStringLiteral("ring")).toString(), QStringLiteral("warmth"));
    }

    // At every size the window gives the page, from its full 1000 × 418 at 1× down to what 2×
    // leaves of a 1024 × 768 screen (490 × 343 under a title bar, 490 × 323 above a panel too),
    // on either side of 560 wide, where Tonight moves under the day, the day column's texts stand whole and apart: fewer hour labels where they do not fit, the
    // legend wrapped rather than cut, marker labels ("Off by" at 06:00, "Wake" at 07:00, "Bed",
    // "Sunrise") in rows.
    void theDaysLabelsStandWholeAndApartAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("automatic");
        for (const QSize size : {QSize(1000, 418), QSize(700, 380), QSize(600, 380), QSize(560, 380), QSize(559, 380), QSize(490, 343), QSize(490, 323)})
            for (const bool automatic : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), automatic ? "automatic" : "manual") << size << automatic;
    }
    void theDaysLabelsStandWholeAndApartAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, automatic);
        PageBridgeRig rig(automatic ? ComfortMode::automatic : ComfortMode::manual, automatic);
        if (automatic)
            rig.state->setLearningEnabled(true, true);
        rig.state->setSolarCoordinates({52.52, 13.405}, SolarLocationSource::system, rig.scheduler.wallNow());
        shared->view.resize(size);
        const auto restore = qScopeGuard([this] { shared->view.resize(1000, 418); });
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        // Measured once the page has this size and the chart is drawn for it.
        QVariantMap labels;
        QTRY_VERIFY_WITH_TIMEOUT((labels = js(page.view, QString::fromLatin1(dayLabelsScript)).toMap(),
                                  QSize(labels.value(QStringLiteral("width")).toInt(), labels.value(QStringLiteral("height")).toInt()) == size
                                      && labels.value(QStringLiteral("drawn")).toBool()),
                                 pageTimeoutMs);
        const QStringList faults = labels.value(QStringLiteral("faults")).toStringList();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        // Still a readable day: its start and at least one hour more, the bedtime and the wake time.
        const QStringList hours = labels.value(QStringLiteral("hours")).toStringList();
        QVERIFY2(hours.size() >= 2 && hours.first() == QStringLiteral("04:00"), qPrintable(hours.join(u' ')));
        const QStringList markers = labels.value(QStringLiteral("markers")).toStringList();
        for (const QString &marker : {QStringLiteral("Bed"), QStringLiteral("Wake")})
            QVERIFY2(markers.contains(marker), qPrintable(markers.join(u' ')));
    }

    void roomLightReadsTheSameInBothModesWithoutASensor()
    {
        PageBridgeRig rig; // Manual, room light on
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        const auto roomLight = [&] {
            return js(page.view, QStringLiteral(R"JS(
                [document.getElementById('ambient-switch').getAttribute('aria-checked'),
                 document.getElementById('ambient-switch').disabled,
                 document.getElementById('ambient-status').textContent].join(' | ')
            )JS")).toString();
        };
        const auto pushes = [&] { return js(page.view, QStringLiteral("window.__pushes")).toInt(); };
        js(page.view, QStringLiteral(R"JS(
            window.__pushes = 0;
            const applyState = window.QuenmiraNative.applyState;
            window.QuenmiraNative.applyState = (payload) => { ++window.__pushes; applyState(payload); };
        )JS"));

        // Automatic mode reads the sensor, and finds none.
        js(page.view, QStringLiteral("document.getElementById('mode-automatic').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.ambient->pendingReads() > 0, pageTimeoutMs);
        while (rig.ambient->answer(AmbientLightProviderResult::unsupported())) {
        }
        const QString noSensor = QStringLiteral("true | true | This computer has no light sensor.");
        QTRY_COMPARE_WITH_TIMEOUT(roomLight(), noSensor, pageTimeoutMs);

        // Back in Manual mode the sensor is not read, and the computer still has none.
        const int before = pushes();
        js(page.view, QStringLiteral("document.getElementById('mode-manual').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->comfortSettings().mode, ComfortMode::manual, pageTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(pushes() > before, pageTimeoutMs);
        QVERIFY(rig.configurationText().contains(QStringLiteral("\"status\":\"inactive\"")));
        QCOMPARE(roomLight(), noSensor);
    }

    void readoutsStayWithinTheirRange_data()
    {
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("counting up") << false;
        QTest::newRow("reduced motion") << true;
    }
    void readoutsStayWithinTheirRange()
    {
        QFETCH(bool, reducedMotion);
        PageBridgeRig rig;
        OpenPage page(*shared, rig);
        QVERIFY(page.drawn());
        // Every text the readouts show is recorded. Animation frames are handed a time from before
        // the count-up began, as a frame that started before the push arrived is, and the frames
        // asked for and not yet run are counted: none left means no count-up goes on.
        QString script = QStringLiteral(R"JS(
            window.__shown = [];
            window.__frames = new Set();
            const requestFrame = window.requestAnimationFrame.bind(window);
            const cancelFrame = window.cancelAnimationFrame.bind(window);
            window.requestAnimationFrame = (callback) => {
              const id = requestFrame((t) => { window.__frames.delete(id); callback(t - 100); });
              window.__frames.add(id);
              return id;
            };
            window.cancelAnimationFrame = (id) => { window.__frames.delete(id); cancelFrame(id); };
            document.addEventListener('DOMContentLoaded', () => {
              for (const id of ['current-warmth', 'current-dimming']) {
                const e = document.getElementById(id);
                new MutationObserver(() => window.__shown.push(`${id} ${e.textContent}`))
                  .observe(e, { childList: true, characterData: true, subtree: true });
              }
            });
        )JS");
        if (reducedMotion)
            script += QStringLiteral(R"JS(
                const matchMedia = window.matchMedia.bind(window);
                window.matchMedia = (query) => /prefers-reduced-motion: *reduce/.test(query)
                  ? { matches: true, media: query, onchange: null, addListener() {}, removeListener() {},
                      addEventListener() {}, removeEventListener() {}, dispatchEvent() { return false; } }
                  : matchMedia(query);
            )JS");
        QVERIFY(page.reloadedWith(script));
        const ComfortLevel level = rig.engine.currentLevel();
        const QString warmth = QStringLiteral("current-warmth %1%").arg(qRound(level.warmth * 100));
        const QString dimming = QStringLiteral("current-dimming %1%").arg(qRound(level.strength * 100));
        const auto shown = [&] { return js(page.view, QStringLiteral("window.__shown")).toStringList(); };
        QTRY_VERIFY_WITH_TIMEOUT(shown().contains(warmth) && shown().contains(dimming)
                                     && js(page.view, QStringLiteral("window.__frames.size")).toInt() == 0,
                                 pageTimeoutMs);
        QCOMPARE(text(page.view, "current-warmth"), warmth.section(QLatin1Char(' '), 1));
        QStringList values = shown();
        values.removeDuplicates();
        for (const QString &value : values) {
            const int percent = value.section(QLatin1Char(' '), 1).chopped(1).toInt();
            QVERIFY2(value.endsWith(QLatin1Char('%')) && percent >= 0 && percent <= 100,
                     qPrintable(values.join(QStringLiteral(", "))));
        }
        if (reducedMotion)
            QCOMPARE(values, (QStringList{warmth, dimming}));
    }

    void theFirstFrameShowsTheColumnsInThePalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("column");
        QTest::newRow("light") << false << QColor(0xf3, 0xf5, 0xf8) << QColor(Qt::white);
        QTest::newRow("dark") << true << QColor(3, 14, 28) << QColor(14, 25, 38);
    }
    void theFirstFrameShowsTheColumnsInThePalette()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QColor, column);
        QPalette palette = QApplication::palette();
        if (dark)
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
        const PaletteScope scope(palette);
        // index.html alone, without any other file of the page: what its first frame can show.
        const QTemporaryDir dir;
        QVERIFY(QFile::copy(qEnvironmentVariable("QUENMIRA_SOURCE_DIR") + QStringLiteral("/src/web/index.html"),
                            dir.filePath(QStringLiteral("index.html"))));
        DailyCycleWebView view([](const QUrl &) {}, QUrl::fromLocalFile(dir.filePath(QStringLiteral("index.html"))));
        view.resize(1000, 418);
        view.show();

        // The gap between the columns, and the foot of each column.
        const QList<QPoint> gaps{{5, 5}, {250, 200}}, columns{{30, 400}, {500, 400}, {970, 400}};
        const auto near = [](QRgb pixel, const QColor &colour) {
            const QColor c(pixel);
            return qAbs(c.red() - colour.red()) <= 2 && qAbs(c.green() - colour.green()) <= 2
                && qAbs(c.blue() - colour.blue()) <= 2;
        };
        QElapsedTimer clock;
        clock.start();
        bool painted = false;
        QString seen;
        while (!painted && clock.elapsed() < pageTimeoutMs) {
            const QImage image = view.grab().toImage();
            painted = true;
            seen.clear();
            for (const QPoint &p : gaps + columns) {
                const QRgb pixel = image.pixel(p);
                seen += QColor(pixel).name() + QLatin1Char(' ');
                // Before the page paints, the view shows the page's background: never a light flash.
                if (dark)
                    QVERIFY2(QColor(pixel).lightness() < 64, qPrintable(seen));
                painted = painted && near(pixel, columns.contains(p) ? column : background);
            }
            QTest::qWait(10);
        }
        QVERIFY2(painted, qPrintable(seen));
    }

    void webLinksLeaveAndOtherNavigationsAreRefused()
    {
        PageBridgeRig rig;
        OpenPage page(*shared, rig);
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
        DailyCycleWebView view(rig.coordinator.get(), [](const QUrl &) {}, QUrl(QStringLiteral("qrc:/web/missing.html")));
        view.resize(1000, 418);
        view.show();
        QVERIFY(view.showsFallback());
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isReady(), pageTimeoutMs);
        QCOMPARE(js(view, QStringLiteral("document.body.textContent")).toString(),
                 QStringLiteral("Daily Cycle resource is unavailable."));
        // The pushes find no bridge object and do no harm. A script runs after every script sent
        // to the page before it, so the pushes have run when it answers.
        rig.cycle.setPreviewLevel(ComfortLevel{0.2, 0.2});
        PageBridgeRig::settle();
        QCOMPARE(js(view, QStringLiteral("typeof window.QuenmiraNative")).toString(), QStringLiteral("undefined"));
        QCOMPARE(js(view, QStringLiteral("document.body.textContent")).toString(),
                 QStringLiteral("Daily Cycle resource is unavailable."));
    }

    void theWindowShowsThePageAtAFixedSizeAndSaysWhereItWasWhenItCloses()
    {
        PageBridgeRig rig;
        QuenmiraSettingsWindow window([](const QUrl &) {}, DailyCycleWebView::defaultPageUrl(), std::nullopt,
                                      rig.coordinator.get(), rig.scheduler);
        QSignalSpy closing(&window, &QuenmiraSettingsWindow::closing);
        QSignalSpy moved(&window, &QuenmiraSettingsWindow::moved);
        window.showOnTargetScreen();
        window.showOnTargetScreen(); // again while open: the same window, placed again
        QCOMPARE(window.windowTitle(), QStringLiteral("Quenmira Settings"));
        // At most 1000 × 418 with its frame, but the page never below 700 × 380.
        QVERIFY(window.width() >= 700 && window.height() >= 380);
        QVERIFY(window.frameGeometry().width() <= 1000);
        QVERIFY(window.frameGeometry().height() <= 418 || window.height() == 380);
        QCOMPARE(window.minimumSize(), window.maximumSize()); // not resizable
        // Nothing to maximise: the window manager is asked for no such button.
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isReady(), pageTimeoutMs);
        QVERIFY(rig.coordinator->lastConfigurationSignature()); // the page got its state

        // Where it was put is not news; a move is told once it has come to rest.
        rig.scheduler.advance(QuenmiraSettingsWindow::moveSettleDelay);
        QCOMPARE(moved.size(), 0);
        const QPoint start = window.frameGeometry().topLeft();
        window.move(window.pos() + QPoint(5, 7));
        QTRY_COMPARE(window.frameGeometry().topLeft(), start + QPoint(5, 7));
        rig.scheduler.advance(QuenmiraSettingsWindow::moveSettleDelay / 2);
        window.move(window.pos() + QPoint(5, 7));
        QTRY_COMPARE(window.frameGeometry().topLeft(), start + QPoint(10, 14));
        rig.scheduler.advance(QuenmiraSettingsWindow::moveSettleDelay / 2);
        QCOMPARE(moved.size(), 0); // still moving
        rig.scheduler.advance(QuenmiraSettingsWindow::moveSettleDelay);
        QCOMPARE(moved.size(), 1);
        const SettingsWindowFrame where = moved.first().first().value<SettingsWindowFrame>();
        QCOMPARE(where.frame, window.frameGeometry());
        QCOMPARE(where.screen, window.screen()->name());

        window.close();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(closing.first().first().value<SettingsWindowFrame>(), where);
    }

    // Where the window was counts on its own screen only: there it is kept (clamped into the
    // area), on a screen that is gone it is centred on the one under the pointer. Told what the
    // window manager draws around it before it shows, its frame lands where it was put; told of
    // other decorations later, it keeps its frame and the page gives way.
    void theLastFrameCountsOnItsOwnScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("kept");
        QTest::newRow("its screen") << QGuiApplication::primaryScreen()->name() << true;
        QTest::newRow("a screen that is gone") << QStringLiteral("gone") << false;
        QTest::newRow("screen unknown: by position") << QString() << true;
    }
    void theLastFrameCountsOnItsOwnScreen()
    {
        QFETCH(QString, screen);
        QFETCH(bool, kept);
        PageBridgeRig rig;
        QuenmiraSettingsWindow window([](const QUrl &) {}, DailyCycleWebView::defaultPageUrl(),
                                      SettingsWindowFrame{QRect(-300, 200, 1000, 418), screen}, rig.coordinator.get());
        window.setDecorations(QMargins(2, 2, 2, 2)); // what the offscreen platform draws
        window.showOnTargetScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect inset = QGuiApplication::primaryScreen()->availableGeometry().adjusted(10, 10, -10, -10);
        const QRect frame = window.frameGeometry();
        QCOMPARE(window.currentFrame().frame, frame);
        if (kept) {
            QCOMPARE(frame.topLeft(), QPoint(inset.left(), 200)); // pulled in from the left edge
        } else {
            QVERIFY2(std::abs(frame.center().x() - inset.center().x()) <= 1
                         && std::abs(frame.center().y() - inset.center().y()) <= 1,
                     qPrintable(QStringLiteral("%1 in %2").arg(QVariant(frame).toString(), QVariant(inset).toString())));
        }

        // With a title bar the page still gets its 380 pixels: the frame grows to hold them.
        window.setDecorations(QMargins(1, 20, 1, 1));
        QCOMPARE(window.currentFrame().frame.size(), QSize(frame.width(), 401));
        QCOMPARE(window.size(), QSize(frame.width() - 2, 380));
    }

    // Ctrl+W closes the window, Ctrl+Q asks Quenmira to quit, whatever has the focus in the page.
    void theWindowsKeys()
    {
        PageBridgeRig rig;
        QuenmiraSettingsWindow window([](const QUrl &) {}, DailyCycleWebView::defaultPageUrl(), std::nullopt,
                                      rig.coordinator.get());
        QSignalSpy quit(&window, &QuenmiraSettingsWindow::quitRequested);
        QSignalSpy closing(&window, &QuenmiraSettingsWindow::closing);
        window.showOnTargetScreen();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isReady(), pageTimeoutMs);
        window.webView()->view()->setFocus();
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
        QVERIFY(window.isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(closing.size(), 1);
        QVERIFY(!window.isVisible());
        QCOMPARE(quit.size(), 1);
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
