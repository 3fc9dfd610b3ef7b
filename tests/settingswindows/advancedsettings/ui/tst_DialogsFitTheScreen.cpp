// Sheets and dialogs on a small screen: at scale 2 a 1024 x 768 screen leaves 512 x 384. Each one
// opens within the screen's available area, frame included, and every control Tab reaches, its
// last button included, comes fully into view.

#include "app/ui/AboutQuenmiraView.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"
#include "settingswindows/advancedsettings/ui/WindowObjects.h"
#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdatePromptWindowController.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace quenmira;

namespace {

enum class Dialog { calibrationSheet, applicationChooser, about, updatePermission, updateNotice };

// The Advanced Settings window over the daily cycle, fitted to the screen as the application fits it.
std::unique_ptr<AdvancedSettingsView> fittedWindow(test::CycleOnFakeEngine &cycle, UpdateController *updates = nullptr)
{
    AdvancedSettingsObjects objects = test::windowObjects(cycle);
    objects.updateController = updates;
    auto window = std::make_unique<AdvancedSettingsView>(objects);
    const QSize room = window->screen()->availableSize();
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(room);
    return window;
}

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
            window = fittedWindow(cycle);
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

// Advanced Settings on the small screen, without a tray (its header holds the tray's controls).
struct SmallWindow {
    test::CycleOnFakeEngine cycle{ComfortMode::automatic};
    test::Rig updates;
    std::unique_ptr<AdvancedSettingsView> window;

    SmallWindow()
    {
        updates.make();
        window = fittedWindow(cycle, updates.controller.get());
        window->addStandaloneControls({[] {}, [] {}, [] {}});
    }
};

// The scroll bars of the window that are shown, of one orientation.
QList<QScrollBar *> shownScrollBars(QWidget *window, Qt::Orientation orientation)
{
    QList<QScrollBar *> shown;
    for (QScrollBar *bar : window->findChildren<QScrollBar *>())
        if (bar->orientation() == orientation && bar->isVisible())
            shown << bar;
    return shown;
}

// Whether w lies wholly inside the window's area with no scroll area around it to move it.
QString outOfView(QWidget *w, QWidget *window)
{
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea *>(p))
            return nameOf(w) + QStringLiteral(" scrolls");
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(inWindow) || w->visibleRegion().boundingRect() != w->rect())
        return nameOf(w) + QStringLiteral(" lies outside");
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Dialog)
Q_DECLARE_METATYPE(AdvancedSettingsSection)

class TestDialogsFitTheScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableSize(), QSize(512, 384));
    }

    // Every row of the calibration sheet reads whole without scrolling sideways: its title, its
    // explanation, its slider, its value and "Use current"; nothing scrolls sideways at all.
    void calibrationRowsReadWhole()
    {
        Rig rig;
        QWidget *sheet = rig.open(Dialog::calibrationSheet);
        QVERIFY(sheet);
        QCoreApplication::processEvents();
        QVERIFY(shownScrollBars(sheet, Qt::Horizontal).isEmpty());
        auto *scroll = sheet->findChild<QScrollArea *>();
        const QList<QSlider *> sliders = sheet->findChildren<QSlider *>();
        QCOMPARE(sliders.size(), 4);
        for (QSlider *slider : sliders) {
            QWidget *row = slider->parentWidget()->parentWidget();
            QList<QWidget *> parts = row->findChildren<QWidget *>();
            QVERIFY(parts.size() >= 5);
            for (QWidget *part : std::as_const(parts)) {
                if (part->isHidden() || part->width() <= 1)
                    continue;
                const QRect shown(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
                QVERIFY2(shown.left() >= 0 && shown.right() < scroll->viewport()->width(),
                         qPrintable(slider->accessibleName() + QStringLiteral(": ") + nameOf(part)));
            }
        }
    }

    // On every tab: the header's controls and every tab in view without scrolling sideways, one
    // scroll bar per direction at most, the page's; and the page has most of the window.
    void advancedSettingsKeepsItsControlsInView_data()
    {
        QTest::addColumn<AdvancedSettingsSection>("section");
        QTest::addColumn<int>("moreControls"); // added to the header, as it may hold more one day
        for (AdvancedSettingsSection section : AdvancedSettingsSections::all())
            QTest::newRow(qPrintable(AdvancedSettingsSections::title(section))) << section << 0;
        QTest::newRow("Automatic, a header with three more controls") << AdvancedSettingsSection::automatic << 3;
    }
    void advancedSettingsKeepsItsControlsInView()
    {
        QFETCH(AdvancedSettingsSection, section);
        QFETCH(int, moreControls);
        SmallWindow small;
        AdvancedSettingsView *window = small.window.get();
        QWidget *header = window->findChild<QWidget *>(QStringLiteral("standaloneControls"));
        for (int i = 0; i < moreControls; ++i)
            header->layout()->addWidget(new QPushButton(QStringLiteral("Another Control %1").arg(i)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->select(section);
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), QSize(512, 384));

        QList<QWidget *> controls;
        for (QWidget *w : header->findChildren<QWidget *>())
            if (w->focusPolicy() & Qt::TabFocus)
                controls << w;
        QCOMPARE(controls.size(), 4 + moreControls); // Daily Cycle…, About Quenmira, On, Quit Quenmira
        for (AdvancedSettingsTabRowWidget *row : window->tabRows())
            for (AdvancedSettingsTabButton *tab : row->buttons()) {
                controls << tab;
                QVERIFY2(tab->wholeTitleWidth() <= tab->width(), qPrintable(tab->text() + QStringLiteral(" is cut")));
            }
        for (QWidget *control : std::as_const(controls)) {
            const QString out = outOfView(control, window);
            QVERIFY2(out.isEmpty(), qPrintable(out));
        }

        // The page's own bars, or the window's around a page that does not scroll itself; the bars
        // of a list or a text box inside a page are that control's.
        QWidget *page = window->currentPage();
        for (Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            int pageBars = 0;
            for (QScrollBar *bar : shownScrollBars(window, orientation)) {
                const QString out = outOfView(bar, window);
                QVERIFY2(out.isEmpty() || out.endsWith(QStringLiteral("scrolls")), qPrintable(out));
                if (!page->isAncestorOf(bar) || bar->parentWidget()->parentWidget() == page)
                    ++pageBars;
            }
            QVERIFY2(pageBars <= 1, qPrintable(QString::number(pageBars)));
        }
        // Most of the window is the page's.
        QWidget *area = page;
        while (area->parentWidget() != window)
            area = area->parentWidget();
        if (moreControls == 0)
            QVERIFY2(area->height() >= window->height() * 2 / 3, qPrintable(QString::number(area->height())));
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
