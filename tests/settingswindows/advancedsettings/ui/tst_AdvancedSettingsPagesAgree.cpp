// What every tab of the Advanced Settings window has in common at the window's default size: the
// content 22 px from the window's side, and no scroll bar where there is nothing to scroll.

#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/SolarLocationController.h"
#include "display/TemporalDitheringController.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "support/UpdateControllerRig.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace quenmira;
using Section = AdvancedSettingsSection;

Q_DECLARE_METATYPE(quenmira::AdvancedSettingsSection)

namespace {

// A new user's objects: nothing learned, no update check, no light sensor answered yet.
struct Objects {
    test::CycleOnFakeEngine rig{ComfortMode::automatic};
    test::Rig updates;
    SolarLocationController location{nullptr, [] { return LocationAuthorizationStatus::notDetermined; }, [] {},
                                     [] {}, [](std::function<void()>) {}};
    TemporalDitheringController dithering{false, &TemporalDitheringController::unsupportedWriter, rig.scheduler};

    Objects() { updates.make(); }

    AdvancedSettingsObjects objects()
    {
        AdvancedSettingsObjects o;
        o.state = &rig.state;
        o.dailyCycleController = &rig.cycle;
        o.scheduler = &rig.scheduler;
        o.updateController = updates.controller.get();
        o.solarLocationController = &location;
        o.temporalDitheringController = &dithering;
        o.openUrl = [](const QUrl &) {};
        o.clock = rig.scheduler.clock();
        o.timeZone = [] { return QTimeZone::utc(); };
        return o;
    }
};

} // namespace

class TestAdvancedSettingsPagesAgree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAgree_data()
    {
        QTest::addColumn<Section>("section");
        for (Section s : AdvancedSettingsSections::all())
            QTest::newRow(qPrintable(AdvancedSettingsSections::title(s))) << s;
    }
    void pagesAgree()
    {
        QFETCH(Section, section);
        Objects objects;
        AdvancedSettingsView view(objects.objects());
        view.select(section);
        view.resize(AdvancedSettingsView::defaultSize());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 3; ++i) // wrapped text settles over a few layout passes
            QCoreApplication::processEvents();
        QWidget *page = view.currentPage();

        // The leftmost text of the page (its title) stands 22 px in.
        int left = page->width();
        for (QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                left = std::min(left, label->mapTo(&view, QPoint(label->contentsRect().left(), 0)).x());
        QCOMPARE(left, 22);

        // A scroll bar shows only with something to scroll.
        QList<QScrollArea *> areas = page->findChildren<QScrollArea *>();
        if (auto *scrolling = qobject_cast<QScrollArea *>(page))
            areas << scrolling;
        for (QScrollArea *area : areas) {
            if (area->isVisible() && area->verticalScrollBar()->isVisible())
                QVERIFY2(area->verticalScrollBar()->maximum() > 0, qPrintable(area->objectName()));
        }
    }
};

QTEST_MAIN(TestAdvancedSettingsPagesAgree)
#include "tst_AdvancedSettingsPagesAgree.moc"
