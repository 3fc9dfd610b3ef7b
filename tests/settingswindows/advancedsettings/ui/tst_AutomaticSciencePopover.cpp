// Where the research popover opens: inside the window next to its button, with the arrow on the
// button's centre, also near the window's and the screen's edges.

#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"

#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace quenmira;
using Placement = AutomaticSciencePopover::Placement;

Q_DECLARE_METATYPE(quenmira::AutomaticSciencePopover::Placement)

class TestAutomaticSciencePopover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A 390 × 300 popover for a 20 × 20 button; the window spans x 100…919 on a 1920 × 1080 screen.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<Placement>("expected");
        const QRect window(100, 50, 820, 640), screen(0, 0, 1920, 1080);
        // Room all round: centred under the button (centre 510), the arrow in the middle.
        QTest::newRow("centred") << QRect(500, 100, 20, 20) << window << screen << Placement{{315, 122}, 195, true};
        // Near the window's left edge (the Automatic tab's "?" button): moved right to stay 8 px
        // inside the window, the arrow still on the button's centre (x 230).
        QTest::newRow("window's left edge") << QRect(220, 100, 20, 20) << window << screen
                                            << Placement{{108, 122}, 122, true};
        // Near its right edge: moved left to end 8 px inside.
        QTest::newRow("window's right edge") << QRect(870, 100, 20, 20) << window << screen
                                             << Placement{{522, 122}, 358, true};
        // A button over the very corner of the popover: the arrow stops where the corner rounds.
        QTest::newRow("arrow at the corner") << QRect(100, 100, 10, 20) << window << screen
                                             << Placement{{108, 122}, 19, true};
        // A window narrower than the popover: kept on the screen instead.
        QTest::newRow("narrow window") << QRect(20, 100, 20, 20) << QRect(0, 50, 300, 400) << screen
                                       << Placement{{0, 122}, 30, true};
        // A window partly off the screen's left: the screen's edge counts.
        QTest::newRow("window off screen") << QRect(20, 100, 20, 20) << QRect(-200, 50, 820, 640) << screen
                                           << Placement{{0, 122}, 30, true};
        // No room below on the screen: above the button, the arrow on its lower edge.
        QTest::newRow("above") << QRect(500, 900, 20, 20) << QRect(100, 400, 820, 640) << screen
                               << Placement{{315, 598}, 195, false};
        // Room neither below nor above: on the roomier side, kept on the screen.
        QTest::newRow("low screen") << QRect(500, 100, 20, 20) << window << QRect(0, 0, 1920, 350)
                                    << Placement{{315, 50}, 195, true};
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QRect, window);
        QFETCH(QRect, screen);
        QFETCH(Placement, expected);
        const Placement got = AutomaticSciencePopover::place(QSize(390, 300), anchor, window, screen);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("(%1, %2) arrow %3 %4")
                                                 .arg(got.topLeft.x())
                                                 .arg(got.topLeft.y())
                                                 .arg(got.arrowX)
                                                 .arg(got.arrowOnTop ? "top" : "bottom")));
    }

    // Opened from a button near the window's left edge, the popover stays inside the window and
    // its arrow's tip is over the button's centre; expanding it keeps it there.
    void opensInsideTheWindowPointingAtItsButton()
    {
        QWidget window;
        window.resize(820, 640);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(120, 60, 0, 0);
        auto *button = new QWidget;
        button->setFixedSize(20, 20);
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        AutomaticSciencePopover popover([](const QUrl &) {}, &window);
        popover.popUp(button);
        for (bool expanded : {false, true}) {
            popover.setShowsResearch(expanded);
            const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
            const QRect shown(popover.pos(), popover.size());
            QVERIFY(shown.left() >= frame.left() && shown.right() <= frame.right());
            const int tip = popover.pos().x() + popover.placement().arrowX;
            QCOMPARE(tip, button->mapToGlobal(QPoint(10, 0)).x());
        }
    }
};

QTEST_MAIN(TestAutomaticSciencePopover)
#include "tst_AutomaticSciencePopover.moc"
