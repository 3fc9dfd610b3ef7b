#include "support/NamedChild.h"
#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdatePromptWindowController.h"
#include "updates/ui/UpdateViews.h"
#include "widgets/WindowShortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

using namespace quenmira;
using namespace quenmira::test;
using quenmira::testing::child;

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

// Closes the window the way the window system does when the user clicks its close button: a
// spontaneous close event to its native window.
void closeAsTheUser(QWidget *window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

// Runs the event loop, lets `quit` end it and returns the loop's exit code (1 when nothing ended
// it within 5 s).
int runUntilQuit(const std::function<void()> &quit)
{
    QTimer::singleShot(0, qApp, quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    return QCoreApplication::exec();
}

// Every stored update setting.
QVariantMap updateSettings(const UserDefaults &defaults)
{
    QVariantMap settings;
    for (const QString &key : defaults.keys())
        if (key.startsWith(QLatin1String("updates.")))
            settings.insert(key, defaults.object(key));
    return settings;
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
        QCOMPARE(window->width(), 440);
        // The buttons follow the text, with no empty band between, and nothing is cut.
        const QWidget *hint = window->findChild<QLabel *>(QStringLiteral("permissionHint"));
        const QWidget *allow = window->findChild<QPushButton *>(QStringLiteral("allowButton"));
        const int gap = allow->mapTo(window, QPoint(0, 0)).y() - hint->mapTo(window, QPoint(0, hint->height())).y();
        QVERIFY2(gap >= 8 && gap <= 24, qPrintable(QString::number(gap)));
        QCOMPARE(window->height() - allow->mapTo(window, QPoint(0, allow->height())).y(), 20);
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
        // An ordinary dialog window: never kept above other applications' windows.
        QCOMPARE(window->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!window->windowHandle()->transientParent());
        QVERIFY(shows(window, QStringLiteral("Check for updates automatically?")));

        window->findChild<QPushButton *>(QStringLiteral("allowButton"))->click();
        QVERIFY(c.automaticallyChecks());
        QVERIFY(!prompts.window());
        QTRY_VERIFY(!window); // released
    }

    // Escape and the user's close both answer the question with no.
    void permissionEscapeOrCloseSaysNo_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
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
            closeAsTheUser(prompts.window());
        QVERIFY(!prompts.window());
        QVERIFY(!c.prompt());
        QVERIFY(!c.automaticallyChecks());
        QVERIFY(rig.defaults.boolValue(QStringLiteral("updates.permissionAnswered")));
        QCOMPARE(changes.count(), 1);
    }

    // Held (a start waiting for a tray), no prompt is on screen and none is answered for the user:
    // released, the prompt of that moment opens; one that came and went meanwhile opens nothing.
    void aHeldPromptOpensWhenReleased()
    {
        Rig rig;
        UpdateController &c = rig.make();
        UpdatePromptWindowController prompts(&c);
        prompts.setHeld(true);
        c.start();
        QVERIFY(c.prompt());
        QVERIFY(!prompts.window());
        prompts.setHeld(false);
        QPointer<UpdatePromptWindow> permission = prompts.window();
        QVERIFY(permission && permission->isVisible());
        QVERIFY(shows(permission, QStringLiteral("Check for updates automatically?")));
        prompts.setHeld(false); // released again: the same window stays
        QCOMPARE(prompts.window(), permission.data());

        // Held with the window open: it closes without answering, and comes back when released.
        prompts.setHeld(true);
        QVERIFY(!prompts.window());
        QTRY_VERIFY(!permission);
        QVERIFY(c.prompt());
        QVERIFY(!rig.defaults.boolValue(QStringLiteral("updates.permissionAnswered")));
        prompts.setHeld(false);
        QVERIFY(prompts.window());

        // Answered elsewhere (the Updates page) while held: nothing opens on release.
        prompts.setHeld(true);
        c.setAutomaticChecks(false);
        prompts.setHeld(false);
        QVERIFY(!prompts.window());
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

    // The prompt belongs to the Advanced Settings window while that is open, whichever opened
    // first, so the window manager keeps it above that window (which window has the keyboard is
    // the window manager's to tell: the system test on X sees it).
    void staysAboveTheWindowItIsGiven_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("window open when the prompt comes") << true;
        QTest::newRow("window opens after the prompt") << false;
    }
    void staysAboveTheWindowItIsGiven()
    {
        QFETCH(bool, windowFirst);
        Rig rig;
        UpdateController &c = rig.make();
        UpdatePromptWindowController prompts(&c);
        QList<QWindow *> released;
        prompts.releaseFromOwner = [&released](QWindow *prompt) { released << prompt; };
        QWidget settings;
        settings.setWindowTitle(QStringLiteral("Advanced Settings"));
        auto openSettings = [&] {
            settings.show();
            prompts.keepAbove(&settings);
        };
        if (windowFirst)
            openSettings();
        c.start();
        if (!windowFirst)
            openSettings();
        QPointer<UpdatePromptWindow> window = prompts.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowHandle()->transientParent(), settings.windowHandle());

        QVERIFY(released.isEmpty());

        // The window closes: the prompt stands alone, the window system is told at once, and a
        // later prompt opens on its own.
        settings.close();
        QVERIFY(!window->windowHandle()->transientParent());
        QCOMPARE(released, QList<QWindow *>{window->windowHandle()});
        QVERIFY(window->isVisible());
        c.setAutomaticChecks(true);
        rig.answerFeed(feedOf({offer()}));
        QVERIFY(prompts.window());
        QVERIFY(!prompts.window()->windowHandle()->transientParent());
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

    // The user's close (the close button, Ctrl+W), Escape and "Later" each postpone the offer
    // exactly once.
    void userCloseDismissesOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("close button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("Later") << 2;
        QTest::newRow("Ctrl+W") << 3;
    }
    void userCloseDismissesOnce()
    {
        QFETCH(int, how);
        Rig rig;
        offerOnScreen(rig);
        UpdateController &c = *rig.controller;
        ApplicationWindowShortcuts shortcuts({[] { QCoreApplication::quit(); }, {}});
        UpdatePromptWindowController prompts(&c);
        QPointer<UpdatePromptWindow> window = prompts.window();
        QSignalSpy changes(&c, &UpdateController::promptChanged);
        rig.pass(60);
        if (how == 0) {
            closeAsTheUser(window);
            closeAsTheUser(window); // a repeated close is no second dismissal
        } else if (how == 1) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (how == 3) {
            // Shown without taking the focus: the user clicks into it first.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        } else {
            window->findChild<QPushButton *>(QStringLiteral("laterButton"))->click();
        }
        QCOMPARE(changes.count(), 1);
        QVERIFY(!c.prompt());
        QVERIFY(!prompts.window());
        QCOMPARE(rig.defaults.dateValue(remindAfterKey), rig.now().addSecs(UpdateController::reminderInterval));
    }

    // On the way out the application closes its windows itself (the Quit command and the
    // termination signals quit the event loop; a session manager ending the session sends the quit
    // event). That is no answer: the prompt stays up in the controller and no update setting is
    // written, so the next launch asks or offers again.
    void quittingLeavesThePromptUnanswered_data()
    {
        QTest::addColumn<bool>("offerShown");
        QTest::addColumn<int>("how");
        for (const bool offerShown : {false, true}) {
            const char *prompt = offerShown ? "offer" : "permission";
            QTest::addRow("%s, quit", prompt) << offerShown << 0;
            QTest::addRow("%s, session manager's quit event", prompt) << offerShown << 1;
            QTest::addRow("%s, Ctrl+Q in the prompt", prompt) << offerShown << 2;
        }
    }
    void quittingLeavesThePromptUnanswered()
    {
        QFETCH(bool, offerShown);
        QFETCH(int, how);
        Rig rig;
        if (offerShown)
            offerOnScreen(rig);
        else
            rig.make().start();
        UpdateController &c = *rig.controller;
        ApplicationWindowShortcuts shortcuts({[] { QCoreApplication::quit(); }, {}});
        UpdatePromptWindowController prompts(&c);
        QPointer<UpdatePromptWindow> window = prompts.window();
        QVERIFY(window && window->isVisible());
        const std::optional<UpdateController::Prompt> prompt = c.prompt();
        const QVariantMap settings = updateSettings(rig.defaults);
        QSignalSpy changes(&c, &UpdateController::promptChanged);
        rig.pass(60);

        const int exitCode = runUntilQuit([how, window] {
            if (how == 1) {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            } else if (how == 2) {
                window->activateWindow();
                if (!QTest::qWaitForWindowActive(window))
                    QCoreApplication::exit(2);
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                QCoreApplication::quit();
            }
        });
        QCOMPARE(exitCode, 0);
        QCOMPARE(updateSettings(rig.defaults), settings);
        QCOMPARE(changes.count(), 0);
        QVERIFY(c.prompt() == prompt);
        QVERIFY(window);
        QVERIFY(!window->isVisible()); // the application did close it
    }

    // Return answers the download button of the offer.
    void returnDownloads()
    {
        Rig rig;
        offerOnScreen(rig);
        UpdatePromptWindowController prompts(rig.controller.get());
        auto *buttons = prompts.window()->findChild<UpdateDownloadButtons *>();
        QPushButton *download = child<QPushButton>(buttons, "downloadButton");
        QVERIFY(download->isDefault());
        QCOMPARE(download->text(), QStringLiteral("Download 1.5"));
        QTest::keyClick(prompts.window(), Qt::Key_Return);
        QCOMPARE(rig.downloads.size(), std::size_t(1));
        QVERIFY(child<QPushButton>(buttons, "cancelDownloadButton")->isVisibleTo(prompts.window()));
        QVERIFY(!download->isVisibleTo(prompts.window()));
    }
};

QTEST_MAIN(TestUpdatePromptWindow)
#include "tst_UpdatePromptWindow.moc"
