#include "app/QuenmiraMenuModel.h"
#include "app/ui/MenuBarIcon.h"

#include <QColor>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace quenmira;

namespace {

double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// The tray icon is drawn on whatever panel the desktop has: both states must stand out on dark and
// on light panels, as a template image tinted by the panel would.
class TestMenuBarIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Q_INIT_RESOURCE(quenmira); }

    void bothStatesAreLegibleOnDarkAndLightPanels_data()
    {
        QTest::addColumn<bool>("isEnabled");
        QTest::addColumn<QColor>("panel");
        for (const bool enabled : {false, true}) {
            for (const char *panel : {"#000000", "#2e3436", "#3c3c3c", "#505050", "#ffffff", "#f6f5f4", "#d4d4d4"})
                QTest::addRow("%s on %s", enabled ? "On" : "Off", panel) << enabled << QColor(QLatin1String(panel));
        }
    }

    void bothStatesAreLegibleOnDarkAndLightPanels()
    {
        QFETCH(bool, isEnabled);
        QFETCH(QColor, panel);
        const QuenmiraMenuBarLabel label = QuenmiraMenuBarLabel::forEnabled(isEnabled);
        const QImage icon = renderMenuBarIcon(label, 22);
        QVERIFY(!icon.isNull());
        QImage onPanel(icon.size(), QImage::Format_RGB32);
        onPanel.fill(panel);
        QPainter(&onPanel).drawImage(0, 0, icon);

        // The shape is drawn in pixels that reach 3:1 against the panel; a 22-pixel crescent's
        // outline alone covers well over 24 of them.
        int legible = 0;
        for (int y = 0; y < onPanel.height(); ++y)
            for (int x = 0; x < onPanel.width(); ++x)
                if (contrast(onPanel.pixelColor(x, y), panel) >= 3.0)
                    ++legible;
        QVERIFY2(legible >= 24, qPrintable(QStringLiteral("%1 legible pixels").arg(legible)));
    }

    void theTwoStatesLookDifferent()
    {
        const QImage on = renderMenuBarIcon(QuenmiraMenuBarLabel::forEnabled(true), 22);
        const QImage off = renderMenuBarIcon(QuenmiraMenuBarLabel::forEnabled(false), 22);
        QVERIFY(on != off);
        QCOMPARE(QuenmiraMenuBarLabel::forEnabled(false).opacity, 0.62);
    }
};

QTEST_MAIN(TestMenuBarIcon)
#include "tst_MenuBarIcon.moc"
