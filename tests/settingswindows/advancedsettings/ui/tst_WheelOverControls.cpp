// The mouse wheel over the controls of the Advanced Settings pages and the calibration sheet: over a
// control the user has not clicked or tabbed into it scrolls the page and changes nothing, even
// over the control a window focused by itself on opening; a control the user has clicked or tabbed
// into takes it. The control a window focuses on opening shows its focus mark.

#include "dailycycle/CycleOnFakeEngine.h"
#include "display/UniformDisplayDimmingController.h"
#include "app/ui/AboutQuenmiraView.h"
#include "foundation/UserDefaults.h"
#include "learningviews/ui/LearningHistoryView.h"
#include "learningviews/ui/LearningModelSettingsView.h"
#include "learningviews/ui/ValidatedLearningNumberStepper.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "settingswindows/advancedsettings/ui/ApplicationChooserDialog.h"
#include "settingswindows/advancedsettings/ui/OtherSettingsView.h"
#include "settingswindows/advancedsettings/ui/WindowObjects.h"
#include "support/UpdateControllerRig.h"
#include "updates/ui/UpdatePromptWindowController.h"
#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/SettingsControls.h"
#include "support/NamedChild.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <chrono>

using namespace quenmira;
using quenmira::testing::child;
using namespace std::chrono_literals;

namespace {

enum class Place { automatic, learningHistory, learningModelSettings, ambientLight, calibrationSheet, effectRange, displays };

QuenmiraDisplay display(uint32_t id, const QString &name, bool builtIn)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = name;
    d.isBuiltIn = builtIn;
    d.isMain = builtIn;
    d.vendorNumber = 4242;
    d.modelNumber = builtIn ? 7 : 9;
    d.serialNumber = builtIn ? 0 : 5001;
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

LearningExample example(const QDateTime &at)
{
    LearningExample e;
    e.id = QUuid::createUuid();
    e.recordedAt = at;
    e.minuteOfDay = at.time().hour() * 60 + at.time().minute();
    e.warmth = 0.7;
    e.dimming = 0.1;
    e.recommendedWarmth = 0.55;
    e.recommendedDimming = 0.1;
    e.changedDimming = false;
    return e;
}

QVariantMap everythingIn(const UserDefaults &defaults)
{
    QVariantMap all;
    for (const QString &key : defaults.keys())
        all.insert(key, defaults.object(key));
    return all;
}

// Every setting of the window in one in-memory store (the daily cycle's and the displays'), a
// learning history long enough to scroll, two connected displays, and the window at its smallest.
struct Rig {
    UserDefaults defaults;
    test::CycleOnFakeEngine cycle{ComfortMode::automatic, true, &defaults};
    std::vector<QuenmiraDisplay> connected{display(11, QStringLiteral("Laptop Panel"), true),
                                           display(12, QStringLiteral("Studio 27"), false)};
    std::map<uint32_t, DisplayTransferTable> tables;
    std::unique_ptr<UniformDisplayDimmingController> engine;
    std::unique_ptr<AdvancedSettingsView> window;

    Rig()
    {
        for (const auto &d : connected)
            tables.insert_or_assign(d.id, identity());
        engine = std::make_unique<UniformDisplayDimmingController>(
            UniformDisplayDimmingConfiguration{}, [this] { return connected; },
            [this](uint32_t id) -> DisplayTransferTableReadResult { return {tables.at(id), std::nullopt}; },
            [this](const DisplayTransferTable &table, uint32_t id) -> DisplayTransferTableWriteResult {
                tables.insert_or_assign(id, table);
                return std::nullopt;
            },
            cycle.scheduler, cycle.scheduler.clock(), &defaults);
        const QDateTime now = cycle.scheduler.clock()();
        for (int i = 1; i <= 12; ++i)
            cycle.state.appendLearningExample(example(now.addSecs(-600 * i)));

        AdvancedSettingsObjects objects = test::windowObjects(cycle);
        objects.displayDimmingController = engine.get();
        window = std::make_unique<AdvancedSettingsView>(objects);
        window->resize(AdvancedSettingsView::minimumContentSize());
    }

    // Shows the place and returns the widget that holds its controls.
    QWidget *open(Place place)
    {
        using Section = AdvancedSettingsSection;
        static const std::map<Place, Section> sections{
            {Place::automatic, Section::automatic},       {Place::learningHistory, Section::learning},
            {Place::learningModelSettings, Section::learning}, {Place::ambientLight, Section::ambientLight},
            {Place::calibrationSheet, Section::ambientLight}, {Place::effectRange, Section::effectRange},
            {Place::displays, Section::displays}};
        window->select(sections.at(place));
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        QWidget *page = window->currentPage();
        switch (place) {
        case Place::learningHistory: {
            auto *history = qobject_cast<LearningHistoryView *>(page);
            history->dayButtons().front()->click(); // today's records, each with its importance
            break;
        }
        case Place::learningModelSettings:
            child<QPushButton>(page, "modelSettingsButton")->click();
            for (auto *settings : page->findChildren<LearningModelSettingsView *>())
                if (!settings->isHidden())
                    page = settings;
            break;
        case Place::calibrationSheet: {
            auto *ambient = qobject_cast<AmbientLightSettingsView *>(page);
            ambient->showCalibration();
            page = ambient->calibrationSheet();
            page->activateWindow();
            if (!QTest::qWaitForWindowActive(page))
                return nullptr;
            break;
        }
        case Place::displays:
            child<ToggleSwitch>(page, "individualAdjustmentsSwitch")->click(); // the sliders take part
            break;
        default:
            break;
        }
        QCoreApplication::processEvents();
        return page;
    }

    // Everything stored, to see whether anything changed.
    QVariantMap stored() const { return everythingIn(defaults); }
};

// The windows, sheets and dialogs, as they open.
enum class Opened { advancedSettings, advancedSettingsWithoutTray, calibrationSheet, applicationChooser, learningHistory, learningModelSettings,
                    about, updatePermission, updateNotice, ownershipConfirmation, learningResetConfirmation };

// Opens the window (on the Advanced Settings tab given) as the user does, and waits until it is
// active; the window, or null. Windows of their own are kept in held.
QWidget *openWindow(Rig &rig, Opened which, AdvancedSettingsSection section, test::Rig &updates,
                    std::vector<std::unique_ptr<QWidget>> &held)
{
    auto activate = [](QWidget *window) -> QWidget * {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        QCoreApplication::processEvents();
        return window;
    };
    // A dialog that a control of the Other tab opens, found once opened.
    auto fromOtherTab = [&](const std::function<void(OtherSettingsView *)> &press,
                            const std::function<QWidget *()> &opened) -> QWidget * {
        rig.window->select(AdvancedSettingsSection::other);
        if (!activate(rig.window.get()))
            return nullptr;
        press(rig.window->findChild<OtherSettingsView *>());
        QWidget *dialog = opened();
        return dialog ? activate(dialog) : nullptr;
    };
    switch (which) {
    case Opened::advancedSettingsWithoutTray:
        rig.window->addStandaloneControls({[] {}, [] {}, [] {}});
        [[fallthrough]];
    case Opened::advancedSettings:
        rig.window->select(section);
        return activate(rig.window.get());
    case Opened::calibrationSheet:
        return rig.open(Place::calibrationSheet) ? rig.window->findChild<AmbientLightCalibrationView *>() : nullptr;
    case Opened::learningHistory:
        return rig.open(Place::learningHistory) ? rig.window.get() : nullptr;
    case Opened::learningModelSettings:
        return rig.open(Place::learningModelSettings) ? rig.window.get() : nullptr;
    case Opened::applicationChooser:
        return fromOtherTab([](OtherSettingsView *other) { other->addButton()->click(); },
                            [&rig] { return rig.window->findChild<ApplicationChooserDialog *>(); });
    case Opened::about:
        held.push_back(std::make_unique<AboutQuenmiraView>());
        return activate(held.back().get());
    case Opened::updatePermission:
    case Opened::updateNotice: {
        if (!updates.controller && which == Opened::updateNotice) {
            // The offer of a release a check found.
            updates.allowAutomaticChecks();
            updates.make();
            updates.automaticCheckFinds(test::offer());
        }
        if (!updates.controller)
            updates.make();
        const UpdateController::Prompt prompt =
            which == Opened::updatePermission ? UpdateController::Prompt{UpdateController::Prompt::permission, std::nullopt}
                                              : UpdateController::Prompt{UpdateController::Prompt::update, test::offer()};
        held.emplace_back(UpdatePromptWindowController::makeWindow(prompt, updates.controller.get()));
        return activate(held.back().get());
    }
    case Opened::ownershipConfirmation:
        // Turning cooperative ownership off asks first.
        return fromOtherTab([](OtherSettingsView *other) { other->cooperativeSwitch()->click(); },
                            [&rig] { return rig.window->findChild<QMessageBox *>(); });
    case Opened::learningResetConfirmation:
        return nullptr; // a modal loop of its own: see whileOpen
    }
    return nullptr;
}

// Runs check with the window open as the user opens it; false when it did not open. A dialog that
// runs a modal loop of its own is checked inside that loop, and closed after.
bool whileOpen(Opened which, const std::function<void(QWidget *)> &check)
{
    Rig rig;
    test::Rig updates;
    std::vector<std::unique_ptr<QWidget>> held;
    if (which != Opened::learningResetConfirmation) {
        QWidget *window = openWindow(rig, which, AdvancedSettingsSection::automatic, updates, held);
        if (window)
            check(window);
        return window;
    }
    if (!rig.open(Place::learningHistory))
        return false;
    bool opened = false;
    QTimer::singleShot(0, rig.window.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        const auto closed = qScopeGuard([box] {
            if (box && box->isVisible())
                box->reject();
        });
        if (!box)
            return;
        box->activateWindow();
        if (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }))
            return;
        opened = true;
        check(box);
    });
    child<QPushButton>(rig.window->currentPage(), "resetHistoryButton")->click();
    return opened;
}

// The controls the wheel could change: spin boxes and time fields, steppers, sliders, pop-up lists,
// and the number fields of the learning model.
QList<QWidget *> wheelControls(QWidget *place)
{
    QList<QWidget *> controls;
    for (QWidget *w : place->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
            || (qobject_cast<QAbstractSlider *>(w) && !qobject_cast<QScrollBar *>(w)))
            controls << w;
        else if (auto *stepper = qobject_cast<ValidatedLearningNumberStepper *>(w))
            controls << child<QLineEdit>(stepper, "valueField");
    }
    return controls;
}

QString nameOf(QWidget *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    return QString::fromLatin1(control->metaObject()->className()) + u' '
        + (accessible ? accessible->text(QAccessible::Name) : control->accessibleName());
}

// What the control shows.
QString shown(QWidget *control)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        return spin->text();
    if (auto *slider = qobject_cast<QAbstractSlider *>(control))
        return QString::number(slider->value());
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->text();
    return {};
}

// The scroll bars of the scroll areas around the control that have something to scroll.
QList<QScrollBar *> scrollBarsAround(QWidget *control)
{
    QList<QScrollBar *> bars;
    for (QWidget *w = control->parentWidget(); w && w != control->window(); w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && area->verticalScrollBar()->maximum() > 0)
            bars << area->verticalScrollBar();
    return bars;
}

// Scrolls the areas around the control so that it is in view.
void showInPage(QWidget *control)
{
    for (QWidget *w = control->parentWidget(); w && w != control->window(); w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(control);
}

// One notch of the wheel over the middle of the control, as the window system delivers it: to the
// window, spontaneous, found by the pointer's position. Positive notches turn it away from the
// user (up).
void turnWheel(QWidget *control, int notches)
{
    QWidget *window = control->window();
    const QPoint local = control->rect().center();
    QWheelEvent wheel(control->mapTo(window, QPointF(local)), control->mapToGlobal(QPointF(local)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);

    QApplication::instance()->notify(window->windowHandle(), &wheel);
}

// How a window comes to focus its wheel control by itself: as it opens (a dialog also sends the
// control a Tab focus event of its own making then), or once it is open.
enum class SelfFocus { onOpening, onceOpen, asDialog };

// A small window of its own: a scrolling page with a spin box that leaves the wheel to the page,
// and a button before it, focused as the row says.
struct SpinBoxWindow {
    std::unique_ptr<QWidget> window;
    QSpinBox *spinBox = new QSpinBox;

    explicit SpinBoxWindow(SelfFocus how)
    {
        if (how == SelfFocus::asDialog)
            window = std::make_unique<QDialog>();
        else
            window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QPushButton(QStringLiteral("Before")));
        spinBox->setRange(0, 100);
        spinBox->setValue(50);
        leaveWheelToPage(spinBox);
        column->addWidget(spinBox);
        column->addSpacing(2000);
        area->setWidget(content);
        layout->addWidget(area);
        window->resize(300, 200);
        if (how != SelfFocus::onceOpen)
            spinBox->setFocus();
        window->show();
        window->activateWindow();
    }
};

QList<int> values(const QList<QScrollBar *> &bars)
{
    QList<int> v;
    for (QScrollBar *bar : bars)
        v << bar->value();
    return v;
}

} // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(SelfFocus)
Q_DECLARE_METATYPE(Opened)
Q_DECLARE_METATYPE(AdvancedSettingsSection)

class TestWheelOverControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A window opens with the focus on the button Return presses, or on a field to type in (from
    // which Return presses it too); a button that shows the focus is the one Return presses.
    void openingFocusIsTheButtonReturnPresses_data()
    {
        QTest::addColumn<Opened>("which");
        QTest::addColumn<QString>("returnPresses"); // the button's text; empty: none
        QTest::newRow("Advanced Settings: the selected tab") << Opened::advancedSettings << "Automatic";
        QTest::newRow("Advanced Settings without a tray") << Opened::advancedSettingsWithoutTray << "Automatic";
        QTest::newRow("calibration sheet") << Opened::calibrationSheet << "Done";
        QTest::newRow("application chooser") << Opened::applicationChooser << QString(); // Add: no application chosen
        QTest::newRow("About") << Opened::about << QString();
        QTest::newRow("update question") << Opened::updatePermission << "Allow Checks";
        QTest::newRow("update offer") << Opened::updateNotice << "Download 1.5";
        QTest::newRow("LUT ownership confirmation") << Opened::ownershipConfirmation << "Keep Cooperative";
        QTest::newRow("learning reset confirmation") << Opened::learningResetConfirmation << "Reset History";
    }
    void openingFocusIsTheButtonReturnPresses()
    {
        QFETCH(Opened, which);
        QFETCH(QString, returnPresses);
        QString focusedName;
        QString pressed;
        const bool opened = whileOpen(which, [&](QWidget *window) {
            QWidget *focused = QApplication::focusWidget();
            focusedName = focused ? nameOf(focused) : QString();
            if (auto *button = qobject_cast<QAbstractButton *>(focused))
                QVERIFY2(AdvancedSettingsStyle::showsFocusRing(button) || button->hasFocus(), qPrintable(focusedName));
            QList<QMetaObject::Connection> spies;
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
                spies << connect(button, &QAbstractButton::clicked, window,
                                 [&pressed, text = button->text()] { pressed += text; });
            const QString focusedText = focused ? focused->property("text").toString() : QString();
            QTest::keyClick(focused ? focused : window, Qt::Key_Return);
            for (const auto &spy : std::as_const(spies))
                disconnect(spy);
            // What Return pressed is what shows the focus, unless that is a field to type in.
            if (!returnPresses.isEmpty() && !qobject_cast<QLineEdit *>(focused))
                QVERIFY2(qobject_cast<QAbstractButton *>(focused) && focusedText == returnPresses, qPrintable(focusedName));
            if (qobject_cast<QAbstractButton *>(focused))
                QCOMPARE(pressed, focusedText);
        });
        QVERIFY(opened);
        QVERIFY2(pressed == returnPresses, qPrintable(focusedName + QStringLiteral(" focused; pressed: ") + pressed));
    }

    void wheelOverAWindowJustOpenedChangesNothing_data()
    {
        QTest::addColumn<Opened>("which");
        QTest::addColumn<AdvancedSettingsSection>("section");
        for (AdvancedSettingsSection section : AdvancedSettingsSections::all())
            QTest::addRow("Advanced Settings: %s", qPrintable(AdvancedSettingsSections::title(section)))
                << Opened::advancedSettings << section;
        const AdvancedSettingsSection any = AdvancedSettingsSection::automatic;
        QTest::newRow("calibration sheet") << Opened::calibrationSheet << any;
        QTest::newRow("application chooser") << Opened::applicationChooser << any;
        QTest::newRow("learning history of a day") << Opened::learningHistory << any;
        QTest::newRow("learning model settings") << Opened::learningModelSettings << any;
        QTest::newRow("About") << Opened::about << any;
        QTest::newRow("update question") << Opened::updatePermission << any;
        QTest::newRow("update offer") << Opened::updateNotice << any;
    }
    // Nothing clicked or tabbed yet: the wheel over every control, the one the window focused
    // included, changes no setting and nothing shown, and leaves the focus where it was; that
    // focus, on a control, shows.
    void wheelOverAWindowJustOpenedChangesNothing()
    {
        QFETCH(Opened, which);
        QFETCH(AdvancedSettingsSection, section);
        Rig rig;
        test::Rig updates;
        std::vector<std::unique_ptr<QWidget>> held;
        QWidget *window = openWindow(rig, which, section, updates, held);
        QVERIFY(window);
        QWidget *focused = QApplication::focusWidget();
        if (focused && focused != window)
            QVERIFY2(AdvancedSettingsStyle::showsFocusRing(focused), qPrintable(nameOf(focused)));

        const QVariantMap stored = rig.stored();
        const QVariantMap storedForUpdates = everythingIn(updates.defaults);
        for (QWidget *control : wheelControls(window)) {
            const QString name = nameOf(control);
            showInPage(control);
            const QString text = shown(control);
            for (int notches : {3, -3}) {
                turnWheel(control, notches);
                QVERIFY2(shown(control) == text, qPrintable(name + QStringLiteral(": ") + shown(control)));
                QVERIFY2(rig.stored() == stored, qPrintable(name));
                QCOMPARE(QApplication::focusWidget(), focused);
            }
        }
        QCOMPARE(everythingIn(updates.defaults), storedForUpdates);
    }

    // A window that focuses a wheel control by itself, on opening or once open, has not given it to
    // the user: three notches leave its value alone and scroll the page. A click into it, already
    // focused, gives it the wheel.
    void focusTheWindowGaveIsNotTheUsers_data()
    {
        QTest::addColumn<SelfFocus>("how");
        QTest::newRow("a window focusing it on opening") << SelfFocus::onOpening;
        QTest::newRow("a window focusing it once open") << SelfFocus::onceOpen;
        QTest::newRow("a dialog focusing it on opening") << SelfFocus::asDialog; // with a Tab focus event of its own
    }
    void focusTheWindowGaveIsNotTheUsers()
    {
        QFETCH(SelfFocus, how);
        SpinBoxWindow w(how);
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        if (how == SelfFocus::onceOpen)
            w.spinBox->setFocus();
        QVERIFY(w.spinBox->hasFocus());
        const QList<QScrollBar *> bars = scrollBarsAround(w.spinBox);
        QCOMPARE(bars.size(), 1);
        turnWheel(w.spinBox, -3);
        QCOMPARE(w.spinBox->value(), 50);
        QVERIFY(bars.front()->value() > 0);
        showInPage(w.spinBox);
        turnWheel(w.spinBox, 3);
        QCOMPARE(w.spinBox->value(), 50);

        QTest::mouseClick(w.spinBox->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(w.spinBox->hasFocus());
        turnWheel(w.spinBox, 3);
        QCOMPARE(w.spinBox->value(), 53);
    }

    void wheelScrollsPastUnfocusedControls_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<int>("controls");         // how many there are
        QTest::addColumn<bool>("scrolls");         // whether the place scrolls at the window's smallest size
        QTest::addColumn<bool>("focusedTakesIt");  // whether a focused one changes with the wheel
        QTest::newRow("Automatic: time fields and steppers") << Place::automatic << 7 << true << true;
        QTest::newRow("Learning: importance lists") << Place::learningHistory << 12 << true << true;
        QTest::newRow("Learning model: number fields") << Place::learningModelSettings << 25 << true << false;
        QTest::newRow("Ambient Light: stepper") << Place::ambientLight << 1 << true << true;
        QTest::newRow("calibration sheet: sliders") << Place::calibrationSheet << 4 << false << true;
        QTest::newRow("Effect Range: sliders") << Place::effectRange << 3 << true << true;
        QTest::newRow("Displays: sliders") << Place::displays << 2 << true << true;
    }
    void wheelScrollsPastUnfocusedControls()
    {
        QFETCH(Place, place);
        QFETCH(int, controls);
        QFETCH(bool, scrolls);
        QFETCH(bool, focusedTakesIt);
        Rig rig;
        QWidget *holder = rig.open(place);
        QVERIFY(holder);
        const QList<QWidget *> found = wheelControls(holder);
        QStringList names;
        for (QWidget *control : found)
            names << nameOf(control);
        QVERIFY2(found.size() == controls, qPrintable(names.join(QStringLiteral(", "))));

        for (int i = 0; i < controls; ++i) {
            // Found again each time: a change may build a page's rows anew.
            const QList<QWidget *> current = wheelControls(holder);
            QCOMPARE(current.size(), controls);
            QWidget *control = current.at(i);
            const QString name = nameOf(control);
            // The pointer over the control, shown inside its page; the keyboard elsewhere.
            showInPage(control);
            control->clearFocus();
            QVERIFY2(!control->hasFocus(), qPrintable(name));
            const QList<QScrollBar *> bars = scrollBarsAround(control);
            QVERIFY2(bars.isEmpty() != scrolls, qPrintable(name));
            // Towards the end the page can still move to.
            const int notches = !bars.isEmpty() && bars.front()->value() == bars.front()->maximum() ? 3 : -3;
            const QList<int> before = values(bars);
            const QVariantMap stored = rig.stored();
            const QString text = shown(control);

            turnWheel(control, notches);
            QVERIFY2(rig.stored() == stored, qPrintable(name));
            QVERIFY2(shown(control) == text, qPrintable(name + QStringLiteral(": ") + shown(control)));
            QVERIFY2(!control->hasFocus(), qPrintable(name));
            if (scrolls)
                QVERIFY2(values(bars) != before, qPrintable(name));

            // Clicked or tabbed into, it takes the wheel (up, or down where it is at its top).
            showInPage(control);
            control->setFocus(Qt::TabFocusReason);
            QVERIFY2(control->hasFocus(), qPrintable(name));
            turnWheel(control, 1);
            if (shown(control) == text)
                turnWheel(control, -1);
            if (focusedTakesIt) {
                QVERIFY2(shown(control) != text, qPrintable(name));
                QVERIFY2(rig.stored() != stored, qPrintable(name));
            } else {
                QVERIFY2(rig.stored() == stored, qPrintable(name));
            }
            control->clearFocus();
        }
    }
};

QTEST_MAIN(TestWheelOverControls)
#include "tst_WheelOverControls.moc"
