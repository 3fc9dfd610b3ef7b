#include "settingswindows/dailycyclebridge/SettingsWindowPlacement.h"

#include <QTest>

using namespace quenmira;

class TestSettingsWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frame_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("current");
        QTest::addColumn<bool>("onTargetScreen");
        QTest::addColumn<QMargins>("decorations");
        QTest::addColumn<QRect>("expected");
        const QRect laptop(0, 0, 1440, 875);
        // Sizes: never above 1000 × 418, scaled by the tighter side of the inset area.
        QTest::newRow("1440 × 875: full size, centred") << laptop << QRect() << false << QMargins() << QRect(220, 228, 1000, 418);
        QTest::newRow("1000 × 600: s = 0.98") << QRect(0, 0, 1000, 600) << QRect() << false << QMargins() << QRect(10, 95, 980, 409);
        QTest::newRow("1024 × 768 with a title bar: the frame is 1000 × 418, the page less")
            << QRect(0, 0, 1024, 768) << QRect() << false << QMargins(1, 20, 1, 1) << QRect(12, 175, 1000, 418);
        // The page gets at least 700 × 380 where the area has room for it; where it has not, the
        // frame fills the inset area and never outgrows it.
        QTest::newRow("800 × 300: the minimum width, the area's height")
            << QRect(0, 0, 800, 300) << QRect() << false << QMargins() << QRect(50, 10, 700, 280);
        QTest::newRow("640 × 400 with decorations: the whole inset area")
            << QRect(0, 0, 640, 400) << QRect() << false << QMargins(1, 20, 1, 1) << QRect(10, 10, 620, 380);
        QTest::newRow("small screen, where it was: the whole inset area")
            << QRect(0, 0, 640, 400) << QRect(100, 100, 702, 401) << true << QMargins(1, 20, 1, 1) << QRect(10, 10, 620, 380);
        QTest::newRow("1024 × 768 at 2×, under a panel: the whole inset area")
            << QRect(0, 0, 512, 364) << QRect() << false << QMargins(1, 20, 1, 1) << QRect(10, 10, 492, 344);
        // Position on the same screen: kept, clamped into the inset area.
        QTest::newRow("kept where it was") << laptop << QRect(100, 200, 1000, 418) << true << QMargins() << QRect(100, 200, 1000, 418);
        QTest::newRow("partly off the right edge: clamped")
            << laptop << QRect(900, 600, 1000, 418) << true << QMargins() << QRect(430, 447, 1000, 418);
        QTest::newRow("new window at the origin: top-left of the inset area")
            << laptop << QRect(0, 0, 1260, 620) << true << QMargins() << QRect(10, 10, 1000, 418);
        // The pointer on another screen: centred in that screen's area, wherever the window was.
        QTest::newRow("other screen: centred") << QRect(1440, 0, 1920, 1050) << QRect(100, 200, 1000, 418) << false
                                               << QMargins() << QRect(1900, 316, 1000, 418);
        QTest::newRow("same screen but entirely outside its area: centred")
            << laptop << QRect(-3000, 0, 1000, 418) << true << QMargins() << QRect(220, 228, 1000, 418);
    }
    void frame()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, current);
        QFETCH(bool, onTargetScreen);
        QFETCH(QMargins, decorations);
        QFETCH(QRect, expected);
        QCOMPARE(SettingsWindowPlacement::frame(available, current, onTargetScreen, decorations), expected);
    }

    // A resizable window opens at its wanted size where the area has room for it, else no larger
    // than leaves its frame inside the inset area.
    void firstContentSize_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("decorations");
        QTest::addColumn<QSize>("expected");
        const QMargins titleBar(1, 20, 1, 1);
        QTest::newRow("room for it") << QSize(820, 640) << QRect(0, 0, 1440, 875) << titleBar << QSize(820, 640);
        QTest::newRow("just room for it") << QSize(820, 640) << QRect(0, 0, 842, 681) << titleBar << QSize(820, 640);
        QTest::newRow("1024 × 768 at 2×") << QSize(820, 640) << QRect(0, 0, 512, 384) << titleBar << QSize(490, 343);
        QTest::newRow("narrow only") << QSize(820, 640) << QRect(100, 0, 800, 900) << QMargins() << QSize(780, 640);
        QTest::newRow("low only, under a panel") << QSize(820, 640) << QRect(0, 40, 1280, 600) << titleBar << QSize(820, 559);
    }
    void firstContentSize()
    {
        QFETCH(QSize, wanted);
        QFETCH(QRect, available);
        QFETCH(QMargins, decorations);
        QFETCH(QSize, expected);
        QCOMPARE(SettingsWindowPlacement::firstContentSize(wanted, available, decorations), expected);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWindowPlacement)
#include "tst_SettingsWindowPlacement.moc"
