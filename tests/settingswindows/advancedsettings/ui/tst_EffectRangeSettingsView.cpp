/*
 * Drives the Effect Range page through a real AdvancedSettingsView and checks the result at three
 * places: the widgets, the stored state and the fake engine or cycle behind it. Each test builds
 * its own Rig, so stored values, the running preview and the virtual clock start fresh. Input goes
 * in as clicks and key presses on the widgets, or as direct writes to the state when the page has
 * to follow a change from elsewhere. Time-dependent text is tested by advancing the scheduler, not
 * by waiting.
 */
#include "settingswindows/advancedsettings/ui/EffectRangeSettingsView.h"

#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "support/NamedChild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>

using namespace quenmira;
using quenmira::testing::child;
using namespace std::chrono_literals;
using Limit = EffectRangeSettingsModel::Limit;
using Scope = EffectRangeSettingsModel::PreviewScope;

namespace {

// The window receives raw pointers into app, so app is declared first: members are destroyed in
// reverse order, and the window goes while those objects still exist.
struct Rig {
    test::CycleOnFakeEngine app;
    std::unique_ptr<AdvancedSettingsView> window;

    Rig()
    {
        AdvancedSettingsObjects objects;
        objects.state = &app.state;
        objects.dailyCycleController = &app.cycle;
        objects.scheduler = &app.scheduler;
        objects.openUrl = [](const QUrl &) {};
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->select(AdvancedSettingsSection::effectRange);
        window->show();
        window->activateWindow();
        // Keyboard focus takes effect only in an active window, so the tests that call setFocus()
        // need this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Asks the window for its current page on each call. The cast gives null while a different
    // kind of page is selected, and after window.reset() there is no window left to ask.
    EffectRangeSettingsView *page() const { return qobject_cast<EffectRangeSettingsView *>(window->currentPage()); }
};

} // namespace

class TestEffectRangeSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The sliders move in whole percent, by keyboard too, and the row reads what the store holds.
    // The end of each track says what it stands for: the output's stops at its maximum of 50%, so
    // the default sitting there reads as the top of the range, not as a control pushed too far.
    void eachTrackEndNamesItsValue_data()
    {
        // The column names and types must match the QFETCH calls in the test function, which runs
        // once per row.
        QTest::addColumn<Limit>("limit");
        QTest::addColumn<QString>("end");
        QTest::newRow("green") << Limit::greenRemaining << QStringLiteral("100%");
        QTest::newRow("blue") << Limit::blueRemaining << QStringLiteral("100%");
        QTest::newRow("output") << Limit::outputRemaining << QStringLiteral("Maximum 50%");
    }
    void eachTrackEndNamesItsValue()
    {
        QFETCH(Limit, limit);
        QFETCH(QString, end);
        Rig rig;
        EffectRangeSettingsView *page = rig.page();
        QLabel *caption = page->trackEndLabel(limit);
        QCOMPARE(caption->text(), end);
        QVERIFY(caption->isVisible());
        // Right under the end of the slider.
        QSlider *slider = page->slider(limit);
        // Both rectangles are mapped into the same ancestor, since positions relative to different
        // parents could not be compared.
        const QRect track(slider->mapTo(page->widget(), QPoint(0, 0)), slider->size());
        const QRect text(caption->mapTo(page->widget(), QPoint(0, 0)), caption->size());
        QVERIFY2(std::abs(text.right() - track.right()) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(text.right()).arg(track.right())));
        // QRect::bottom() is top + height - 1. A track at y 100 with height 20 has its bottom at
        // 119, so the caption may start anywhere from 117 to 130.
        QVERIFY(text.top() >= track.bottom() - 2 && text.top() - track.bottom() < 12);
    }

    void slidersStoreWholePercentAndShowTheStoredValue()
    {
        Rig rig;
        EffectRangeSettingsView *page = rig.page();
        QVERIFY(page);
        QSlider *green = page->slider(Limit::greenRemaining);
        QSlider *output = page->slider(Limit::outputRemaining);
        QCOMPARE(green->value(), 30);
        QCOMPARE(page->valueLabel(Limit::outputRemaining)->text(), QStringLiteral("50%"));
        QCOMPARE(output->maximum(), 50);

        green->setFocus();
        // One key press is one step: 30 becomes 31, stored as the fraction 0.31.
        QTest::keyClick(green, Qt::Key_Right);
        QCOMPARE(rig.app.state.effectRangeSettings().greenRemainingAtFullWarmth, 0.31);
        QCOMPARE(rig.app.engine.range.greenRemainingAtFullWarmth, 0.31);
        QCOMPARE(page->valueLabel(Limit::greenRemaining)->text(), QStringLiteral("31%"));
        QTest::keyClick(green, Qt::Key_Home);
        // QCOMPARE compares doubles with a relative tolerance, so against 0.0 it accepts nothing
        // but zero.
        QCOMPARE(rig.app.state.effectRangeSettings().greenRemainingAtFullWarmth, 0.0);
        QCOMPARE(page->valueLabel(Limit::greenRemaining)->text(), QStringLiteral("0%"));

        // A change from elsewhere redraws the row.
        rig.app.state.setEffectRangeBlueRemaining(0.64);
        QCOMPARE(page->slider(Limit::blueRemaining)->value(), 64);
        QCOMPARE(page->valueLabel(Limit::blueRemaining)->text(), QStringLiteral("64%"));

        // Green stands at 0% and blue at 64% by now, so both must move for the 30% checks to pass.
        child<QPushButton>(page, "restoreEffectDefaults")->click();
        QCOMPARE(green->value(), 30);
        QCOMPARE(page->valueLabel(Limit::blueRemaining)->text(), QStringLiteral("30%"));
    }

    void escapeAndLeavingThePageEndThePreview()
    {
        Rig rig;
        EffectRangeSettingsView *page = rig.page();
        QPushButton *preview = child<QPushButton>(page, "previewButton");
        page->scopeButton(Scope::together)->click();
        // Choosing a scope selects what will be previewed but does not start it.
        QVERIFY(!rig.app.cycle.previewLevel());
        preview->click();
        QCOMPARE(rig.app.cycle.previewLevel(), std::optional<ComfortLevel>(ComfortLevel{0.8, 1}));
        QCOMPARE(preview->text(), QStringLiteral("Stop Preview"));
        // The countdown runs on the scheduler shared with the window: 30 s less 3 s leaves 0:27.
        rig.app.scheduler.advance(3s);
        QCOMPARE(child<QLabel>(page, "previewStatus")->text(),
                 QStringLiteral("Previewing on all displays · Stops in 0:27 · Press Esc to stop"));

        // The focus is moved off the preview button to show that Escape also works from a slider.
        page->slider(Limit::greenRemaining)->setFocus();
        QTest::keyClick(page->slider(Limit::greenRemaining), Qt::Key_Escape);
        QVERIFY(!rig.app.cycle.previewLevel());
        QCOMPARE(preview->text(), QStringLiteral("Preview on All Displays"));

        // Another tab during a preview clears it; coming back shows the idle page with Warmth.
        preview->click();
        QVERIFY(rig.app.cycle.previewLevel());
        rig.window->select(AdvancedSettingsSection::displays);
        QVERIFY(!rig.app.cycle.previewLevel());
        rig.window->select(AdvancedSettingsSection::effectRange);
        // The page is fetched again rather than reused across the tab change. Together was chosen
        // before, so a checked Warmth shows that the scope was reset.
        QVERIFY(rig.page()->scopeButton(Scope::warmth)->isChecked());
        QCOMPARE(child<QLabel>(rig.page(), "previewStatus")->text(),
                 QStringLiteral("Shows Warmth 100% without dimming. Preview stops automatically after 30 seconds."));

        // Closing the window ends it too.
        child<QPushButton>(rig.page(), "previewButton")->click();
        QVERIFY(rig.app.cycle.previewLevel());
        // Destroys the window while the cycle lives on in rig.app, where the cleared level can
        // still be read.
        rig.window.reset();
        QVERIFY(!rig.app.cycle.previewLevel());
    }

    // The preview button and the selected segment are filled with the accent and carry the
    // highlighted-text colour, whatever palette the desktop gives; the others are plain buttons.
    void prominentButtonsAreFilledWithTheAccent()
    {
        Rig rig;
        EffectRangeSettingsView *page = rig.page();
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, QColor(0x20, 0x50, 0xa0));
        palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xf0, 0x20));
        rig.window->setPalette(palette);

        // Collects every distinct colour in the rendered button. The mask drops the alpha byte, so
        // a pixel compares directly with a 0xRRGGBB value.
        const auto colours = [](QAbstractButton *button) {
            const QImage image = button->grab().toImage();
            QSet<QRgb> seen;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    seen.insert(image.pixel(x, y) & 0xffffff);
            return seen;
        };
        // The two palette colours set above, packed: (0x20, 0x50, 0xa0) gives 0x2050a0.
        const QRgb accent = 0x2050a0, text = 0xfff020;
        for (QAbstractButton *button : {child<QAbstractButton>(page, "previewButton"),
                                        page->scopeButton(Scope::warmth)}) {
            const QSet<QRgb> seen = colours(button);
            QVERIFY2(seen.contains(accent), qPrintable(button->text()));
            // The match is exact, so at least one pixel of the label must be drawn in the pure
            // text colour, not blended with the fill.
            QVERIFY2(seen.contains(text), qPrintable(button->text()));
        }
        // Relies on Warmth being the selected scope on a new page.
        QVERIFY(!colours(page->scopeButton(Scope::dimming)).contains(accent));

        // Choosing another segment moves the fill.
        page->scopeButton(Scope::dimming)->click();
        QVERIFY(colours(page->scopeButton(Scope::dimming)).contains(accent));
        QVERIFY(!colours(page->scopeButton(Scope::warmth)).contains(accent));
    }
};

QTEST_MAIN(TestEffectRangeSettingsView)
#include "tst_EffectRangeSettingsView.moc"
