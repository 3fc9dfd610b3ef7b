/*
 * Checks that an overlay window built for one display takes that display's frame and the given
 * opacity, stays on top, lets input through and asks for neither focus nor activation. The panel
 * is then shown, made opaque and hidden through the window object that owns these calls.
 */
#include "display/protection/ui/ContentOverlayPanel.h"

#include <QTest>

using namespace quenmira;

class TestContentOverlayPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coversTheDisplayWithoutTakingFocus()
    {
        QuenmiraDisplay display;
        display.id = 3;
        display.frame = {10, 20, 300, 200};
        SystemContentOverlayWindow window(display, 0.6);
        ContentOverlayPanel &panel = window.panel();

        QCOMPARE(panel.geometry(), QRect(10, 20, 300, 200));
        QCOMPARE(panel.windowOpacity(), 0.6);
        const auto flags = panel.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
        // The offscreen platform activates every window it shows, so only the request is checked.
        QVERIFY(panel.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(panel.focusPolicy(), Qt::NoFocus);

        window.orderFront();
        QVERIFY(panel.isVisible());

        // Opacity is capped, not refused: a request for 2.0 reads back as 1.0.
        window.setOverlayOpacity(2.0);
        QCOMPARE(panel.windowOpacity(), 1.0);
        window.orderOut();
        QVERIFY(!panel.isVisible());
    }
};

QTEST_MAIN(TestContentOverlayPanel)
#include "tst_ContentOverlayPanel.moc"
