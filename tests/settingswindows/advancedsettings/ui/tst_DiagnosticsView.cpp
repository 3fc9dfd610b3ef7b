#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/DiagnosticsView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace quenmira;

namespace {

// The Advanced Settings window on the Diagnostics tab, over a daily cycle on virtual time and the
// system clipboard of the offscreen platform.
struct Rig {
    test::CycleOnFakeEngine cycle{ComfortMode::automatic};
    std::unique_ptr<AdvancedSettingsView> window;

    Rig()
    {
        QLocale::setDefault(QLocale::c());
        AdvancedSettingsObjects objects;
        objects.state = &cycle.state;
        objects.dailyCycleController = &cycle.cycle;
        objects.scheduler = &cycle.scheduler;
        objects.clock = cycle.scheduler.clock();
        objects.timeZone = [] { return QTimeZone::utc(); };
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->select(AdvancedSettingsSection::diagnostics);
        window->show();
    }
    DiagnosticsView &page() { return *qobject_cast<DiagnosticsView *>(window->currentPage()); }
};

} // namespace

class TestDiagnosticsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ctrl+Shift+C replaces whatever the clipboard held with exactly the report of that moment.
    void shortcutCopiesExactlyTheReport()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        auto *earlier = new QMimeData;
        earlier->setHtml(QStringLiteral("<b>earlier</b>"));
        earlier->setData(QStringLiteral("application/x-earlier"), "x");
        QGuiApplication::clipboard()->setMimeData(earlier);

        rig.cycle.scheduler.advance(std::chrono::seconds(7)); // the shown text is older than the copy
        QTest::keyClick(rig.window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The button's shortcut presses it visibly: the click follows a moment later.
        QTRY_COMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), rig.page().model().report());
        QVERIFY(copied->text().contains(QStringLiteral("\nSystem clock: Wed, 1 May 2024 23:00:09\n")));
        QCOMPARE(copied->text().count(QLatin1Char('\n')), 51);
        QCOMPARE(rig.page().captionLabel()->text(), QStringLiteral("Copied"));
    }

    // "Copied" lasts two seconds of virtual time, then the caption returns.
    void copiedCaptionClearsAfterTwoSeconds()
    {
        Rig rig;
        DiagnosticsView &page = rig.page();
        QCOMPARE(page.captionLabel()->text(), QStringLiteral("No screen content is captured"));
        page.copyButton()->click();
        QCOMPARE(page.captionLabel()->text(), QStringLiteral("Copied"));
        rig.cycle.scheduler.advance(std::chrono::milliseconds(1999));
        QCOMPARE(page.captionLabel()->text(), QStringLiteral("Copied"));
        rig.cycle.scheduler.advance(std::chrono::milliseconds(1));
        QCOMPARE(page.captionLabel()->text(), QStringLiteral("No screen content is captured"));
    }

    // The shown text follows what the observed objects publish.
    void reportFollowsTheObjects()
    {
        Rig rig;
        DiagnosticsView &page = rig.page();
        QCOMPARE(page.reportText()->toPlainText(), page.model().report());
        QVERIFY(page.reportText()->toPlainText().startsWith(QStringLiteral("Enabled: On\nMode: Automatic\n")));
        rig.cycle.state.setComfortMode(ComfortMode::manual);
        QVERIFY(page.reportText()->toPlainText().startsWith(QStringLiteral("Enabled: On\nMode: Manual\n")));
        QVERIFY(page.reportText()->isReadOnly());
        QVERIFY(page.reportText()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    }
};

QTEST_MAIN(TestDiagnosticsView)
#include "tst_DiagnosticsView.moc"
