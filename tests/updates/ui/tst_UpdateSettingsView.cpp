// The Updates tab at the window's default size: the status card is as tall as what it shows, and
// the release notes are never cut inside their scroll area.

#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "support/NamedChild.h"
#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdateViews.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace quenmira;
using namespace quenmira::test;
using quenmira::testing::child;

namespace {

struct Tab {
    Rig rig;
    std::unique_ptr<AdvancedSettingsView> window;
    UpdateSettingsView *page = nullptr;

    Tab() { rig.make(); }

    void show()
    {
        AdvancedSettingsObjects objects;
        objects.updateController = rig.controller.get();
        objects.openUrl = [](const QUrl &) {};
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->select(AdvancedSettingsSection::updates);
        window->resize(AdvancedSettingsView::defaultSize());
        window->show();
        page = qobject_cast<UpdateSettingsView *>(window->currentPage());
        settle();
    }
    // Layouts with wrapped text settle over a few passes.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QRect inPage(const QWidget *w) const { return {w->mapTo(page, QPoint(0, 0)), w->size()}; }
};

// A release with lines summary lines, each a short sentence or, long, the most a feed may carry.
UpdateRelease withSummary(int lines, bool longLines)
{
    UpdateRelease r = offer();
    r.summary.clear();
    for (int i = 0; i < lines; ++i) {
        QString line = QStringLiteral("Change number %1, described in a sentence that fits on one line.").arg(i + 1);
        if (longLines)
            line = line.repeated(4).left(290);
        r.summary << line;
    }
    return r;
}

} // namespace

class TestUpdateSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Before any check and after a failed one the card holds a few lines: it keeps to them, and
    // the action row follows right under it.
    void aStatusWithoutReleaseKeepsTheCardToItsLines_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("not checked yet") << false;
        QTest::newRow("check failed") << true;
    }
    void aStatusWithoutReleaseKeepsTheCardToItsLines()
    {
        QFETCH(bool, failed);
        Tab tab;
        if (failed) {
            tab.rig.controller->checkForUpdates(true);
            tab.rig.answerFeed(UpdateCheckError::connection);
        }
        tab.show();
        AdvancedSettingsCard *card = child<AdvancedSettingsCard>(tab.page, "statusCard");
        QVERIFY(card->height() <= card->sizeHint().height() + 2);
        const int gap = tab.inPage(child<QPushButton>(tab.page, "checkButton")).top() - tab.inPage(card).bottom();
        QVERIFY2(gap > 0 && gap <= 24, qPrintable(QString::number(gap)));
        QCOMPARE(child<AdvancedSettingsScrollPage>(tab.page, "updatesScrollPage")->verticalScrollBar()->maximum(), 0);
    }

    // A release's notes show whole: nothing is left to scroll inside them, the page scrolls
    // instead when the window is too low. Very long notes stop growing and scroll inside.
    void releaseNotesAreNotCut_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("longLines");
        QTest::addColumn<bool>("scrollsInside");
        QTest::newRow("4 lines") << 4 << false << false;
        QTest::newRow("8 lines") << 8 << false << false;
        QTest::newRow("8 long lines") << 8 << true << true;
    }
    void releaseNotesAreNotCut()
    {
        QFETCH(int, lines);
        QFETCH(bool, longLines);
        QFETCH(bool, scrollsInside);
        Tab tab;
        tab.rig.controller->checkForUpdates(true);
        tab.rig.answerFeed(feedOf({withSummary(lines, longLines)}));
        tab.show();
        auto *notes = tab.page->findChild<UpdateReleaseNotes *>();
        QVERIFY(notes);
        QScrollBar *inside = child<QScrollArea>(notes, "releaseNotesScroll")->verticalScrollBar();
        if (scrollsInside) {
            QVERIFY(inside->maximum() > 0);
            QVERIFY(child<QScrollArea>(notes, "releaseNotesScroll")->height() <= UpdateSettingsView::wholeNotesHeight);
        } else {
            QCOMPARE(inside->maximum(), 0);
        }
        // Scrolled to its end, the page shows the download row and the action row whole.
        QScrollBar *page = child<AdvancedSettingsScrollPage>(tab.page, "updatesScrollPage")->verticalScrollBar();
        page->setValue(page->maximum());
        Tab::settle();
        const QRect check = tab.inPage(child<QPushButton>(tab.page, "checkButton"));
        QVERIFY(tab.page->rect().contains(check));
    }
};

QTEST_MAIN(TestUpdateSettingsView)
#include "tst_UpdateSettingsView.moc"
