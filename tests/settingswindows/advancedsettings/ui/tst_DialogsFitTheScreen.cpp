// Sheets and dialogs on a small screen: at scale 2 a 1024 x 768 screen leaves 512 x 384. Each one
// opens within the screen's available area, frame included, and every control Tab reaches, its
// last button included, comes fully into view.

#include "app/ui/AboutQuenmiraView.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"
#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdatePromptWindowController.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace quenmira;

namespace {

enum class Dialog { calibrationSheet, applicationChooser, about, updatePermission, updateNotice };

struct Rig {
    test::CycleOnFakeEngine cycle{ComfortMode::automatic};
    std::unique_ptr<AdvancedSettingsView> window;
    test::Rig updates;
    std::unique_ptr<QWidget> own;

    // Opens the dialog as the user does and returns it once active, or null.
    QWidget *open(Dialog which)
    {
        auto activate = [](QWidget *w) -> QWidget * {
            w->show();
            w->activateWindow();
            return QTest::qWaitForWindowActive(w) ? w : nullptr;
        };
        auto settings = [&](AdvancedSettingsSection section) -> QWidget * {
            AdvancedSettingsObjects objects;
            objects.state = &cycle.state;
            objects.dailyCycleController = &cycle.cycle;
            objects.settingsFlow = &cycle.flow;
            objects.scheduler = &cycle.scheduler;
            objects.clock = cycle.scheduler.clock();
            objects.timeZone = [] { return QTimeZone::utc(); };
            objects.openUrl = [](const QUrl &) {};
            window = std::make_unique<AdvancedSettingsView>(objects);
            // As the application fits it to the screen.
            const QSize room = window->screen()->availableSize();
            window->setMinimumSize(window->minimumSize().boundedTo(room));
            window->resize(room);
            window->select(section);
            return activate(window.get());
        };
        switch (which) {
        case Dialog::calibrationSheet: {
            if (!settings(AdvancedSettingsSection::ambientLight))
                return nullptr;
            auto *page = window->findChild<AmbientLightSettingsView *>();
            page->showCalibration();
            return activate(page->calibrationSheet());
        }
        case Dialog::applicationChooser: {
            if (!settings(AdvancedSettingsSection::other))
                return nullptr;
            window->findChild<OtherSettingsView *>()->addButton()->click();
            return activate(window->findChild<ApplicationChooserDialog *>());
        }
        case Dialog::about:
            own = std::make_unique<AboutQuenmiraView>();
            return activate(own.get());
        case Dialog::updatePermission:
        case Dialog::updateNotice:
            updates.make();
            own.reset(UpdatePromptWindowController::makeWindow(
                which == Dialog::updatePermission ? UpdateController::Prompt{UpdateController::Prompt::permission, std::nullopt}
                                                  : UpdateController::Prompt{UpdateController::Prompt::update, test::offer()},
                updates.controller.get()));
            return activate(own.get());
        }
        return nullptr;
    }
};

QString nameOf(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u' '
        + (w->accessibleName().isEmpty() ? w->property("text").toString() : w->accessibleName());
}

} // namespace

Q_DECLARE_METATYPE(Dialog)

class TestDialogsFitTheScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableSize(), QSize(512, 384));
    }

    void fitsAndEveryControlComesIntoView_data()
    {
        QTest::addColumn<Dialog>("which");
        QTest::addColumn<QString>("lastButton");
        QTest::newRow("calibration sheet") << Dialog::calibrationSheet << QStringLiteral("Done");
        QTest::newRow("application chooser") << Dialog::applicationChooser << QString(); // Add waits for a choice
        QTest::newRow("About") << Dialog::about << QString();
        QTest::newRow("update question") << Dialog::updatePermission << QString();
        QTest::newRow("update offer") << Dialog::updateNotice << QString();
    }
    void fitsAndEveryControlComesIntoView()
    {
        QFETCH(Dialog, which);
        QFETCH(QString, lastButton);
        Rig rig;
        QWidget *dialog = rig.open(which);
        QVERIFY(dialog);
        QCoreApplication::processEvents();
        const QRect area = dialog->screen()->availableGeometry();
        QVERIFY2(area.contains(dialog->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(dialog->frameGeometry().x())
                                .arg(dialog->frameGeometry().y())
                                .arg(dialog->frameGeometry().width())
                                .arg(dialog->frameGeometry().height())));

        // Tab through the whole dialog: each control it reaches lies wholly in view.
        QWidget *start = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QList<QWidget *> reached;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (reached.contains(focused))
                break;
            reached << focused;
            QCOMPARE(focused->window(), dialog);
            QCOMPARE(focused->visibleRegion().boundingRect(), focused->rect());
            const QRect inDialog(focused->mapTo(dialog, QPoint(0, 0)), focused->size());
            QVERIFY2(dialog->rect().contains(inDialog), qPrintable(nameOf(focused)));
        }
        QVERIFY(!reached.isEmpty() || start == dialog);

        // The last button: reached, and it does what it says.
        QList<QPushButton *> buttons;
        for (QWidget *w : std::as_const(reached))
            if (auto *button = qobject_cast<QPushButton *>(w))
                buttons << button;
        if (!lastButton.isEmpty()) {
            QVERIFY(!buttons.isEmpty());
            QPushButton *last = buttons.back();
            QVERIFY2(last->objectName() == lastButton || last->text() == lastButton, qPrintable(nameOf(last)));
        }
    }
};

int main(int argc, char **argv)
{
    // One screen of 1024 x 768 at scale 2.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestDialogsFitTheScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DialogsFitTheScreen.moc"
