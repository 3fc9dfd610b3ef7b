#include "settingswindows/advancedsettings/ui/DisplaySettingsView.h"
#include "settingswindows/advancedsettings/ui/EffectRangeSettingsView.h"

#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "support/NamedChild.h"
#include "support/VirtualTime.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "widgets/AccessibleValue.h"
#include "widgets/ToggleSwitch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <map>

using namespace quenmira;
using quenmira::testing::child;
using namespace std::chrono_literals;
using Effect = DisplaySettingsModel::Effect;

namespace {

QuenmiraDisplay display(uint32_t id, const QString &name, bool builtIn, uint32_t serial, bool isMain)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = name;
    d.isBuiltIn = builtIn;
    d.isMain = isMain;
    d.vendorNumber = 4242;
    d.modelNumber = builtIn ? 7 : 9;
    d.serialNumber = serial;
    d.pixelWidth = 1920;
    d.pixelHeight = 1080;
    return d;
}

DisplayTransferTable identity()
{
    std::vector<float> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = i / 255.0f;
    return DisplayTransferTable(ramp, ramp, ramp);
}

// The real engine on two fake displays, its store remembering a third display seen on an
// earlier day with a saved offset; the Advanced Settings window on the Displays tab.
struct Rig {
    VirtualScheduler scheduler;
    UserDefaults defaults; // in memory
    std::vector<QuenmiraDisplay> connected{display(11, QStringLiteral("Laptop Panel"), true, 0, true),
                                           display(12, QStringLiteral("Studio 27"), false, 5001, false)};
    std::map<uint32_t, DisplayTransferTable> tables;
    std::unique_ptr<UniformDisplayDimmingController> engine;
    std::unique_ptr<AdvancedSettingsView> window;

    Rig()
    {
        const QJsonObject remembered{{QStringLiteral("id"), QStringLiteral("serial:4242:9:7000")},
                                     {QStringLiteral("name"), QStringLiteral("Office Screen")},
                                     {QStringLiteral("isBuiltIn"), false},
                                     {QStringLiteral("adjustment"),
                                      QJsonObject{{QStringLiteral("warmth"), 0.2}, {QStringLiteral("dimming"), 0.0}}}};
        defaults.setData(DisplayAdjustmentStore::kDefaultsKey,
                         QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                   {QStringLiteral("isEnabled"), false},
                                                   {QStringLiteral("profiles"), QJsonArray{remembered}},
                                                   {QStringLiteral("ambiguousIdentities"), QJsonArray{}}})
                             .toJson(QJsonDocument::Compact));
        for (const auto &d : connected)
            tables.insert_or_assign(d.id, identity());
        engine = std::make_unique<UniformDisplayDimmingController>(
            UniformDisplayDimmingConfiguration{}, [this] { return connected; },
            [this](uint32_t id) -> DisplayTransferTableReadResult { return {tables.at(id), std::nullopt}; },
            [this](const DisplayTransferTable &table, uint32_t id) -> DisplayTransferTableWriteResult {
                tables.insert_or_assign(id, table);
                return std::nullopt;
            },
            scheduler, scheduler.clock(), &defaults);
        engine->activateComfort(0.4, 0.5);
        scheduler.advance(3s); // the ramp-in of both displays

        AdvancedSettingsObjects objects;
        objects.displayDimmingController = engine.get();
        objects.scheduler = &scheduler;
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->select(AdvancedSettingsSection::displays);
        window->show();
    }
    DisplaySettingsView *page() const { return qobject_cast<DisplaySettingsView *>(window->currentPage()); }
    // The green value at the top of a display's written table.
    float greenTop(uint32_t id) const { return tables.at(id).green().back(); }
};

} // namespace

class TestDisplaySettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsShowTheRememberedDisplaysAndTheSelection()
    {
        Rig rig;
        DisplaySettingsView *page = rig.page();
        QVERIFY(page);
        QCOMPARE(page->rows().size(), 3);
        QStringList names, statuses;
        for (DisplayListRow *row : page->rows()) {
            names << row->text();
            statuses << row->status();
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Laptop Panel"), QStringLiteral("Studio 27"),
                                     QStringLiteral("Office Screen")}));
        QCOMPARE(statuses, (QStringList{QStringLiteral("Connected · Built-in"), QStringLiteral("Connected · External"),
                                        QStringLiteral("Disconnected")}));
        QPushButton *reset = child<QPushButton>(page, "resetAdjustments");
        // Before any click the first display is shown and highlighted.
        QVERIFY(page->rows()[0]->isSelected());
        QCOMPARE(accessibleValue(page->rows()[0]), QStringLiteral("Selected"));
        QCOMPARE(child<QLabel>(page, "displayName")->text(), QStringLiteral("Laptop Panel"));
        QCOMPARE(child<QLabel>(page, "displayHeader")->text(), QStringLiteral("Connected · Built-in display"));
        QVERIFY(!child<ToggleSwitch>(page, "individualAdjustmentsSwitch")->isChecked());
        QCOMPARE(child<QLabel>(page, "displayNote")->text(), QStringLiteral("Enable individual adjustments to change this display."));
        QVERIFY(!page->slider(Effect::warmth)->isEnabled());
        QVERIFY(!reset->isEnabled());

        // The remembered display: saved offset, sliders off, Reset available with the switch off.
        QTest::mouseClick(page->rows()[2], Qt::LeftButton);
        QVERIFY(page->rows()[2]->isSelected());
        QVERIFY(!page->rows()[0]->isSelected());
        QCOMPARE(child<QLabel>(page, "displayHeader")->text(), QStringLiteral("Disconnected · Saved display"));
        QCOMPARE(page->valueLabel(Effect::warmth)->text(), QStringLiteral("20% more"));
        QCOMPARE(page->slider(Effect::warmth)->value(), 4);
        QVERIFY(!page->slider(Effect::warmth)->isEnabled());
        QVERIFY(reset->isEnabled());
        QCOMPARE(reset->accessibleName(), QStringLiteral("Reset adjustments for Office Screen"));
        reset->click();
        QCOMPARE(page->valueLabel(Effect::warmth)->text(), QStringLiteral("Same"));
        QVERIFY(!reset->isEnabled());
    }

    // With the switch on, a slider of the selected display reaches that display's table within
    // the same action; the other display keeps the shared level.
    void aSliderReachesOnlyItsDisplay()
    {
        Rig rig;
        DisplaySettingsView *page = rig.page();
        const float panelBefore = rig.greenTop(11);
        const float studioBefore = rig.greenTop(12);
        ToggleSwitch *individual = child<ToggleSwitch>(page, "individualAdjustmentsSwitch");

        individual->click();
        QVERIFY(rig.engine->displayAdjustments().isEnabled());
        QCOMPARE(child<QLabel>(page, "stateLine")->text(),
                 QStringLiteral("On — each display follows the shared settings with its own adjustments."));
        QTest::mouseClick(page->rows()[1], Qt::LeftButton);
        QCOMPARE(child<QLabel>(page, "displayName")->text(), QStringLiteral("Studio 27"));
        QVERIFY(page->slider(Effect::warmth)->isEnabled());
        QCOMPARE(child<QLabel>(page, "displayNote")->text(), QStringLiteral("Relative to your shared settings. “Same” adds no adjustment."));

        QSlider *warmth = page->slider(Effect::warmth);
        warmth->setFocus();
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(warmth, Qt::Key_Right);
        QCOMPARE(rig.engine->displayAdjustments().profiles()[1].adjustment, DisplayAdjustment(0.3, 0));
        QCOMPARE(page->valueLabel(Effect::warmth)->text(), QStringLiteral("30% more"));
        QCOMPARE(warmth->accessibleName(), QStringLiteral("Warmth for Studio 27"));
        QCOMPARE(warmth->accessibleDescription(), QStringLiteral("30% more than the shared effect"));
        QVERIFY(rig.greenTop(12) < studioBefore); // warmer: less green
        QCOMPARE(rig.greenTop(11), panelBefore);

        child<QPushButton>(page, "resetAdjustments")->click();
        QCOMPARE(rig.greenTop(12), studioBefore);

        // Off again: the sliders refuse, the offsets are kept.
        page->slider(Effect::dimming)->setValue(-4);
        QCOMPARE(rig.engine->displayAdjustments().profiles()[1].adjustment, DisplayAdjustment(0, -0.2));
        individual->click();
        QVERIFY(!page->slider(Effect::dimming)->isEnabled());
        QCOMPARE(page->valueLabel(Effect::dimming)->text(), QStringLiteral("20% less"));
    }

    // A row that cannot be changed greys as a whole: its slider's track loses the effect's colour
    // along with the labels, and takes it back once the row is enabled.
    void aDisabledRowGreysItsTrack()
    {
        Rig rig;
        DisplaySettingsView *page = rig.page();
        QTest::mouseClick(page->rows()[2], Qt::LeftButton); // the remembered display: 20% more, disabled
        QSlider *warmth = page->slider(Effect::warmth);
        QVERIFY(!warmth->isEnabled());
        const QColor orange = EffectRangeSettingsView::orange();
        auto tinted = [&orange](QSlider *slider) {
            const QImage image = slider->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - orange.red()) + std::abs(c.green() - orange.green())
                            + std::abs(c.blue() - orange.blue()) < 60)
                        ++count;
                }
            return count;
        };
        QCOMPARE(tinted(warmth), 0);
        QTest::mouseClick(page->rows()[1], Qt::LeftButton);
        child<ToggleSwitch>(page, "individualAdjustmentsSwitch")->click();
        QVERIFY(warmth->isEnabled());
        warmth->setValue(4);
        QVERIFY(tinted(warmth) > 20);
    }

    void noDisplaysShowsThePlaceholder()
    {
        VirtualScheduler scheduler;
        DisplayAdjustmentStore store(nullptr);
        DisplaySettingsView page(store);
        page.show();
        QVERIFY(page.rows().isEmpty());
        QVERIFY(child<QLabel>(&page, "noDisplayPlaceholder")->isVisible());
        QVERIFY(!child<QWidget>(&page, "displayDetail")->isVisible());
        QCOMPARE(child<QLabel>(&page, "noDisplayPlaceholder")->text(), QStringLiteral("Connect a display to see its adjustments here."));
    }
};

QTEST_MAIN(TestDisplaySettingsView)
#include "tst_DisplaySettingsView.moc"
