#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdatePromptWindowController.h"
#include "updates/ui/UpdateViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace quenmira::test;

namespace {

const QString remindAfterKey = QStringLiteral("updates.remindAfter");

bool shows(QWidget *window, const QString &text)
{
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->text() == text)
            return true;
    return false;
}

// A controller whose offer of 1.5 is on screen (automatic checks allowed, first check found it).
void offerOnScreen(Rig &rig)
{
    rig.allowAutomaticChecks();
    rig.make();
    rig.automaticCheckFinds(offer());
}

} // namespace

class TestUpdatePromptWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void permissionOpensWithoutFocusAndAnswerCloses()
    {
        Rig rig;
        UpdateController &c = rig.make();
        UpdatePromptWindowController prompts(&c);
        QVERIFY(!prompts.window());
        c.start();
        QPointer<UpdatePromptWindow> window = prompts.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(440, 208));
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(shows(window, QStringLiteral("Check for updates automatically?")));

        window->findChild<QPushButton *>(QStringLiteral("allowButton"))->click();
        QVERIFY(c.automaticallyChecks());
        QVERIFY(!prompts.window());
        QTRY_VERIFY(!window); // released
    }

    // Escape and the window's close both answer the question with no.
    void permissionEscapeOrCloseSaysNo_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close") << false;
    }
    void permissionEscapeOrCloseSaysNo()
    {
        QFETCH(bool, escape);
        Rig rig;
        UpdateController &c = rig.make();
        UpdatePromptWindowController prompts(&c);
        c.start();
        QSignalSpy changes(&c, &UpdateController::promptChanged);
        if (escape)
            QTest::keyClick(prompts.window(), Qt::Key_Escape);
        else
            prompts.window()->close();
        QVERIFY(!prompts.window());
        QVERIFY(!c.prompt());
        QVERIFY(!c.automaticallyChecks());
        QVERIFY(rig.defaults.boolValue(QStringLiteral("updates.permissionAnswered")));
        QCOMPARE(changes.count(), 1);
    }

    void newPromptReplacesTheWindow()
    {
        Rig rig;
        UpdateController &c = rig.make();
        UpdatePromptWindowController prompts(&c);
        c.start();
        QPointer<UpdatePromptWindow> permission = prompts.window();
        c.setAutomaticChecks(true);
        QVERIFY(!prompts.window());
        rig.answerFeed(feedOf({offer()})); // switching checks on started one
        QVERIFY(prompts.window());
        QVERIFY(prompts.window() != permission);
        QCOMPARE(prompts.window()->size(), QSize(528, 384));
        QVERIFY(shows(prompts.window(), QStringLiteral("Quenmira 1.5 is available")));
        QVERIFY(shows(prompts.window(), QStringLiteral("You have 1.4")));
    }

    // Skipping from elsewhere clears the prompt: the window closes and nothing is postponed.
    void promptGoingAwayClosesWithoutDismissing()
    {
        Rig rig;
        offerOnScreen(rig);
        UpdatePromptWindowController prompts(rig.controller.get());
        QPointer<UpdatePromptWindow> window = prompts.window();
        QVERIFY(window && window->isVisible());
        const auto shownUntil = rig.defaults.dateValue(remindAfterKey);
        rig.pass(60);
        rig.controller->skipRelease();
        QVERIFY(!prompts.window());
        QVERIFY(!window || !window->isVisible());
        QCOMPARE(rig.defaults.dateValue(remindAfterKey), shownUntil); // not postponed anew
    }

    // The user's close, Escape and "Later" each postpone the offer exactly once.
    void userCloseDismissesOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("close") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("Later") << 2;
    }
    void userCloseDismissesOnce()
    {
        QFETCH(int, how);
        Rig rig;
        offerOnScreen(rig);
        UpdateController &c = *rig.controller;
        UpdatePromptWindowController prompts(&c);
        QPointer<UpdatePromptWindow> window = prompts.window();
        QSignalSpy changes(&c, &UpdateController::promptChanged);
        rig.pass(60);
        if (how == 0) {
            window->close();
            window->close(); // a repeated close is no second dismissal
        } else if (how == 1) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            window->findChild<QPushButton *>(QStringLiteral("laterButton"))->click();
        }
        QCOMPARE(changes.count(), 1);
        QVERIFY(!c.prompt());
        QVERIFY(!prompts.window());
        QCOMPARE(rig.defaults.dateValue(remindAfterKey), rig.now().addSecs(UpdateController::reminderInterval));
    }

    // Return answers the download button of the offer.
    void returnDownloads()
    {
        Rig rig;
        offerOnScreen(rig);
        UpdatePromptWindowController prompts(rig.controller.get());
        auto *buttons = prompts.window()->findChild<UpdateDownloadButtons *>();
        QVERIFY(buttons->downloadButton()->isDefault());
        QCOMPARE(buttons->downloadButton()->text(), QStringLiteral("Download 1.5"));
        QTest::keyClick(prompts.window(), Qt::Key_Return);
        QCOMPARE(rig.downloads.size(), std::size_t(1));
        QVERIFY(buttons->cancelButton()->isVisibleTo(prompts.window()));
        QVERIFY(!buttons->downloadButton()->isVisibleTo(prompts.window()));
    }
};

QTEST_MAIN(TestUpdatePromptWindow)
#include "tst_UpdatePromptWindow.moc"
