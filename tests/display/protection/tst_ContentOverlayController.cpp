/*
 * Exercises the overlay controller through the callbacks it is built with: one lists the displays,
 * one creates a window for a display, one tells the time. The fixture's versions log each window
 * request and keep each window made, so a test can compare those logs with the controller's
 * snapshot, records and change signal. Expected log messages are announced with ignoreMessage
 * before the call that emits them, and a test fails if an announced message never comes.
 */
#include "display/protection/ContentOverlayController.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <set>

using namespace quenmira;
using Phase = ContentOverlayDisplaySnapshot::Phase;

namespace {

struct FakeWindow final : ContentOverlayWindow {
    QStringList calls;
    void orderFront() override { calls << QStringLiteral("front"); }
    void orderOut() override { calls << QStringLiteral("out"); }
    void setOverlayOpacity(double o) override { calls << QStringLiteral("opacity %1").arg(o); }
};

QuenmiraDisplay display(uint32_t id, bool isMain = false)
{
    QuenmiraDisplay d;
    d.id = id;
    d.isMain = isMain;
    d.pixelWidth = 2560;
    d.pixelHeight = 1440;
    d.frame = {0, 0, 1280, 720};
    return d;
}

// The clock callback returns this constant, so protectionReadyAt can be compared exactly.
const QDateTime now(QDate(2024, 12, 1), QTime(23, 15), QTimeZone::utc());

struct Fixture {
    // Listed as 5, 2, 9, which lets the tests tell listing order from the ID order (2, 5, 9)
    // expected in the snapshot.
    std::vector<QuenmiraDisplay> displays{display(5, true), display(2), display(9)};
    // Shared ownership keeps a window's call log readable after the controller has let go of it.
    std::map<uint32_t, std::shared_ptr<FakeWindow>> windows;
    std::set<uint32_t> withoutWindow;
    QList<double> requestedOpacities;
    // Has to stay the last member: its callbacks capture the fixture and use the members above,
    // which are therefore built before it and destroyed after it.
    ContentOverlayController controller{
        {0.4},
        [this] { return displays; },
        [this](const QuenmiraDisplay &d, double opacity) -> std::shared_ptr<ContentOverlayWindow> {
            // Logged before the refusal check, so requests that yield no window count too.
            requestedOpacities << opacity;
            if (withoutWindow.count(d.id))
                return nullptr;
            auto w = std::make_shared<FakeWindow>();
            windows[d.id] = w;
            return w;
        },
        [] { return now; }};
};

} // namespace

class TestContentOverlayController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsAnOverlayPerDisplayInDisplayOrder()
    {
        Fixture f;
        f.withoutWindow.insert(9);
        QSignalSpy changed(&f.controller, &ContentOverlayController::snapshotChanged);
        QTest::ignoreMessage(QtCriticalMsg, "Could not create an overlay window for display ID 9.");
        f.controller.showOverlays();

        QCOMPARE(f.controller.connectedDisplays(), f.displays);
        // One signal covers the whole pass, not one per display.
        QCOMPARE(changed.count(), 1);
        const auto &shown = f.controller.snapshot().displays;
        QCOMPARE(shown.size(), size_t(3));
        QCOMPARE(shown[0].id, 2u);
        QCOMPARE(shown[1].id, 5u);
        QCOMPARE(shown[2].id, 9u);
        QCOMPARE(shown[1].phase, Phase::activeUntilDisabled);
        // The size in the text is the pixel size, not the 1280×720 frame.
        QCOMPARE(shown[1].displayDescription, QStringLiteral("External main display · 2560×1440 · ID 5"));
        QCOMPARE(shown[1].opacity, 0.4);
        QCOMPARE(shown[1].protectionReadyAt, now);
        QCOMPARE(shown[2].phase, Phase::failed);
        QVERIFY(shown[2].lastError);
        // The opacity reaches the window through the factory argument, so no separate opacity call
        // appears.
        QCOMPARE(f.windows.at(2)->calls, QStringList{QStringLiteral("front")});
        QCOMPARE(f.requestedOpacities, (QList<double>{0.4, 0.4, 0.4}));

        // Displays already covered keep their panel; the one that failed is tried again.
        f.withoutWindow.clear();
        f.controller.showOverlays();
        // Three requests from the first pass plus one for display 9 make four.
        QCOMPARE(f.requestedOpacities.size(), 4);
        QCOMPARE(f.controller.snapshot().displays[2].phase, Phase::activeUntilDisabled);
    }

    void removalHidesEveryPanelAndForgetsThem()
    {
        Fixture f;
        f.withoutWindow.insert(2);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("overlay window"));
        f.controller.showOverlays();
        // Created after the overlays are shown, so it counts just the changes made by removal.
        QSignalSpy changed(&f.controller, &ContentOverlayController::snapshotChanged);

        QTest::ignoreMessage(QtInfoMsg, "All persistent content overlays removed");
        f.controller.removeImmediately();
        QCOMPARE(f.windows.at(5)->calls, (QStringList{QStringLiteral("front"), QStringLiteral("out")}));
        QCOMPARE(f.windows.at(9)->calls, (QStringList{QStringLiteral("front"), QStringLiteral("out")}));
        QVERIFY(f.controller.records().empty());
        QCOMPARE(f.controller.snapshot(), ContentOverlaySnapshot{});
        QCOMPARE(changed.count(), 1);

        // Again, through the termination handler: nothing left to hide, still logged.
        QTest::ignoreMessage(QtInfoMsg, "All persistent content overlays removed");
        f.controller.applicationWillTerminate();
        // Still one "front" and one "out", and no further signal, because the snapshot was already
        // empty.
        QCOMPARE(f.windows.at(5)->calls.size(), 2);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestContentOverlayController)
#include "tst_ContentOverlayController.moc"
