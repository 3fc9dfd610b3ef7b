// The widget kit's rules that every page relies on: readable small print, switches that stay
// visible when disabled, and rows of controls that wrap rather than leave the window.

#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/FlowLayout.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <memory>

using namespace quenmira;
using AdvancedSettingsStyle::TextStyle;

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour with alpha as it shows on an opaque background.
QColor over(const QColor &top, const QColor &under)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

QPalette lightPalette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf4));
    p.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    return p;
}

// The palette a disabled widget paints with: its colours are those of the disabled group.
QPalette asDisabled(QPalette palette)
{
    palette.setCurrentColorGroup(QPalette::Disabled);
    return palette;
}

// A control of a given preferred and least width, 30 px high.
class Block : public QWidget
{
public:
    Block(int preferred, int least) : m_preferred(preferred), m_least(least) {}
    QSize sizeHint() const override { return {m_preferred, 30}; }
    QSize minimumSizeHint() const override { return {m_least, 30}; }

private:
    int m_preferred;
    int m_least;
};

// "100" a block of 100 px; "200/120" one of 200 px that gets along with 120; "~" a stretch.
using Items = QStringList;

} // namespace

Q_DECLARE_METATYPE(QList<QRect>)

class TestWidgetKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Controls in a flow keep their order and lie whole inside its width (down to the least width
    // of the widest): side by side where they fit, shrunk toward their least width where that makes
    // them fit, else on the next line.
    void flowWrapsOrShrinksToKeepItsItemsInside_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("placed"); // the blocks, in order (8 px between, 8 between lines)
        QTest::newRow("room for all") << Items{"100", "100"} << 400 << QList<QRect>{{0, 0, 100, 30}, {108, 0, 100, 30}};
        QTest::newRow("the last goes to the next line")
            << Items{"100", "100", "100"} << 250 << QList<QRect>{{0, 0, 100, 30}, {108, 0, 100, 30}, {0, 38, 100, 30}};
        QTest::newRow("one shrinks to stay beside")
            << Items{"100", "200/120"} << 250 << QList<QRect>{{0, 0, 100, 30}, {108, 0, 142, 30}};
        QTest::newRow("too wide to shrink enough: next line, as wide as it likes")
            << Items{"100", "200/150"} << 250 << QList<QRect>{{0, 0, 100, 30}, {0, 38, 200, 30}};
        QTest::newRow("wider than the whole width: as narrow as it gets")
            << Items{"100/90"} << 80 << QList<QRect>{{0, 0, 90, 30}};
        QTest::newRow("a stretch pushes the rest to the trailing edge")
            << Items{"100", "~", "100"} << 400 << QList<QRect>{{0, 0, 100, 30}, {300, 0, 100, 30}};
        QTest::newRow("a stretch left at a line's end")
            << Items{"100", "~", "100", "100"} << 250
            << QList<QRect>{{0, 0, 100, 30}, {150, 0, 100, 30}, {0, 38, 100, 30}};
    }
    void flowWrapsOrShrinksToKeepItsItemsInside()
    {
        QFETCH(Items, items);
        QFETCH(int, width);
        QFETCH(QList<QRect>, placed);
        QWidget holder;
        auto *flow = new FlowLayout(&holder, 8, 8);
        QList<QWidget *> blocks;
        for (const QString &item : std::as_const(items)) {
            if (item == u'~') {
                flow->addStretch();
                continue;
            }
            const QStringList widths = item.split(u'/');
            blocks << new Block(widths.front().toInt(), widths.back().toInt());
            flow->addWidget(blocks.back());
        }
        const int height = flow->heightForWidth(width);
        holder.resize(width, height);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QList<QRect> shown;
        for (QWidget *block : std::as_const(blocks))
            shown << block->geometry();
        QCOMPARE(shown, placed);
        QCOMPARE(height, placed.back().bottom() + 1);
    }


    void smallPrintStaysReadable_data()
    {
        QTest::addColumn<double>("desktop");
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("expected");
        // A 13-point desktop keeps the drawn proportions.
        QTest::newRow("13 pt caption") << 13.0 << int(TextStyle::caption) << 10.0;
        QTest::newRow("13 pt title") << 13.0 << int(TextStyle::title2) << 17.0;
        // The common 9-point font would give 6.9-point captions: they stop at 8.
        QTest::newRow("9 pt caption") << 9.0 << int(TextStyle::caption) << 8.0;
        QTest::newRow("9 pt caption2") << 9.0 << int(TextStyle::caption2) << 8.0;
        QTest::newRow("9 pt subheadline") << 9.0 << int(TextStyle::subheadline) << 8.0;
        QTest::newRow("9 pt callout") << 9.0 << int(TextStyle::callout) << 9.0 * 12 / 13;
        QTest::newRow("9 pt body") << 9.0 << int(TextStyle::body) << 9.0;
        // A desktop font below 8 points is the floor itself.
        QTest::newRow("7 pt caption") << 7.0 << int(TextStyle::caption) << 7.0;
    }
    void smallPrintStaysReadable()
    {
        QFETCH(double, desktop);
        QFETCH(int, style);
        QFETCH(double, expected);
        const QFont before = QApplication::font();
        QFont f = before;
        f.setPointSizeF(desktop);
        QApplication::setFont(f);
        const double size = AdvancedSettingsStyle::font(TextStyle(style)).pointSizeF();
        QApplication::setFont(before);
        QVERIFY2(std::abs(size - expected) < 0.01, qPrintable(QString::number(size)));
    }

    void disabledSwitchKeepsItsShape_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("checked");
        QTest::newRow("light, off") << lightPalette() << false;
        QTest::newRow("light, on") << lightPalette() << true;
        QTest::newRow("dark, off") << darkPalette() << false;
        QTest::newRow("dark, on") << darkPalette() << true;
    }
    void disabledSwitchKeepsItsShape()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, checked);
        const QColor window = palette.color(QPalette::Window);
        const ToggleSwitch::Look look = ToggleSwitch::look(asDisabled(palette), checked, false);
        // The track's edge and the knob's edge read against the window (3:1, as for any control).
        QVERIFY(look.trackOutline.isValid());
        QVERIFY2(contrast(over(look.trackOutline, window), window) >= 3.0,
                 qPrintable(QString::number(contrast(over(look.trackOutline, window), window))));
        const QColor trackFill = over(look.track, window);
        QVERIFY(contrast(over(look.knob, trackFill), trackFill) >= 3.0);
        // It still looks disabled: fainter than the enabled track, without the enabled knob.
        const ToggleSwitch::Look enabled = ToggleSwitch::look(palette, checked, true);
        QVERIFY(contrast(trackFill, window) < contrast(over(enabled.track, window), window));
        QVERIFY(look.knob != enabled.knob);
    }

    void switchStatesDifferWhenDisabled()
    {
        for (const QPalette &palette : {lightPalette(), darkPalette()}) {
            const QColor window = palette.color(QPalette::Window);
            const QColor off = over(ToggleSwitch::look(asDisabled(palette), false, false).track, window);
            const QColor on = over(ToggleSwitch::look(asDisabled(palette), true, false).track, window);
            QVERIFY(contrast(on, off) > 1.2);
        }
    }
};

QTEST_MAIN(TestWidgetKit)
#include "tst_WidgetKit.moc"
